/*
 * Gives a test a temporary folder, a package built from records and a run of the extract command
 * through RunCli. A test calls WritePackage, then Extract, and then checks the exit code, the
 * console and the files below out with Tree or Content.
 */
#pragma once
// A package written from records and extracted into a fresh folder by the
// CLI in-process, for the extraction tests of every system.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "cli/Commands.h"
#include "cli/extract/ExtractCommand.h"
#include "support/FakeConsole.h"
#include "support/PackBuilder.h"
#include "support/TempDir.h"

namespace tarnwick::test {

inline std::set<std::filesystem::path> Tree(const std::filesystem::path& root) {
  // Holds full paths of files and folders alike; the iterator throws when root does not exist.
  std::set<std::filesystem::path> all;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) all.insert(entry.path());
  return all;
}

// Runs a hook before each entry is written, for as long as it lives.
class BeforeWriteHook {
 public:
  // Keeps what SetBeforeExtractWrite returns and hands it back at the end, so nested hooks must
  // end in reverse order.
  explicit BeforeWriteHook(BeforeExtractWrite hook) : m_previous(SetBeforeExtractWrite(std::move(hook))) {}
  ~BeforeWriteHook() { SetBeforeExtractWrite(std::move(m_previous)); }

 private:
  BeforeExtractWrite m_previous;
};

struct ExtractFixture : ::testing::Test {
  // Declared first because package and out are built from its path, and members are initialized in
  // declaration order.
  TempDir dir;
  std::filesystem::path package = dir.Path() / "in.pak";
  std::filesystem::path out = dir.Path() / "out";
  FakeConsole console;

  void WritePackage(const std::vector<BuiltRecord>& records, const std::filesystem::path& at) {
    const std::vector<uint8_t> bytes = BuildPackage(records, 0x1234);
    // The temporary stream closes at the end of the statement, so the bytes are in the file before
    // Extract reads it.
    std::ofstream(at, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  void WritePackage(const std::vector<BuiltRecord>& records) { WritePackage(records, package); }
  int Extract(std::vector<std::u16string> extra = {}) {
    std::vector<std::u16string> args = {u"extract", FromPath(package), u"-C", FromPath(out)};
    args.insert(args.end(), extra.begin(), extra.end());
    // Drops the output of an earlier run, and also any input or answers scripted before this call.
    console = FakeConsole();
    return RunCli(args, console);
  }
  std::string Content(const std::filesystem::path& path) {
    const std::vector<uint8_t> bytes = ReadAll(path);
    return std::string(bytes.begin(), bytes.end());
  }
  void WriteText(const std::filesystem::path& path, const std::string& text) { std::ofstream(path) << text; }
};

}  // namespace tarnwick::test
