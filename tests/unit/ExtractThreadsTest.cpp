// Small files written on worker threads: whatever the disk does meanwhile,
// the outcome, the messages and their order are those of one thread.
#ifndef _WIN32
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "cli/extract/ExtractWrite.h"
#include "reader/PakReader.h"
#include "support/CaseTrace.h"
#include "support/ExtractFixture.h"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;

std::string Bytes(size_t size, uint32_t seed) {
  std::string data(size, '\0');
  for (char& c : data) {
    seed = seed * 1103515245 + 12345;
    c = static_cast<char>(seed >> 16);
  }
  return data;
}

// The names in "refusing NAME: ..." lines, in the order said.
std::vector<std::string> Refused(const std::string& err) {
  std::vector<std::string> names;
  for (size_t at = err.find("refusing '"); at != std::string::npos; at = err.find("refusing '", at + 1)) {
    const size_t from = at + 10;
    names.push_back(err.substr(from, err.find('\'', from) - from));
  }
  return names;
}

struct ExtractThreads : test::ExtractFixture {
  std::vector<test::BuiltRecord> records;
  fs::path elsewhere = dir.Path() / "elsewhere";

  struct Outcome {
    std::string err;
    ExtractCounts counts;
    std::map<fs::path, std::string> files;
  };

  // Writes each record to its name (or to the parts given for it, as a file
  // system that folds case would see them) as RunExtract does, with the
  // changes made just before the entries they are keyed by.
  Outcome Drive(bool secondThread, const std::map<size_t, std::vector<std::u16string>>& parts,
                const std::map<size_t, std::function<void()>>& changes) {
    fs::remove_all(out);
    fs::remove_all(elsewhere);
    fs::create_directories(elsewhere);
    const std::vector<uint8_t> bytes = test::ReadAll(package);
    pak::MemorySource source(bytes.data(), bytes.size());
    pak::Directory directory;
    EXPECT_EQ(pak::ReadAndVerify(source, directory).defect, pak::Defect::None);
    std::vector<ExtractTarget> targets;
    for (size_t k = 0; k < directory.entries.size(); ++k) {
      ExtractTarget target{&directory.entries[k], {}, false, FileIdentity()};
      if (parts.count(k)) {
        target.parts = parts.at(k);
      } else {
        std::u16string part;
        for (char16_t c : directory.entries[k].name) {
          if (c == u'\\') {
            target.parts.push_back(part);
            part.clear();
          } else {
            part += c;
          }
        }
        target.parts.push_back(part);
      }
      targets.push_back(std::move(target));
    }
    console = test::FakeConsole();
    ExtractWriter writer(out, test::FromPath(out), 255, source, directory, console);
    if (secondThread) {
      writer.UseWorkerThreads(targets);
      EXPECT_TRUE(writer.WorkerThreads()) << "the case is not run on the workers";
    }
    for (size_t k = 0; k < targets.size(); ++k) {
      if (changes.count(k)) changes.at(k)();
      writer.Write(targets[k]);
    }
    writer.Finish();
    Outcome outcome{console.err, writer.Counts(), {}};
    for (const fs::path& path : test::Tree(out)) {
      if (fs::is_regular_file(fs::symlink_status(path))) outcome.files[path.lexically_relative(out)] = Content(path);
    }
    return outcome;
  }
};

// Names taken by another program ahead of entries still to be handed, a
// large entry (written on the main thread) among them, a folder replaced by
// a link, and two entries that land on one name as a folding file system
// sees them: each said once, in entry order, and the same as on one thread.
TEST_F(ExtractThreads, WhatTheDiskDidIsSaidInEntryOrderAsOnOneThread) {
  for (int k = 0; k < 210; ++k) {
    const std::string folder = k < 100 ? "a" : k < 200 ? "b" : "c";
    const std::string name = folder + "\\f" + std::to_string(1000 + k);
    records.push_back({std::u16string(name.begin(), name.end()), Bytes(k % 7 == 0 ? 0 : 1 + k * 37 % 3000, k)});
    if (k == 20) records.push_back({u"a\\F1020", "the second spelling"});
    if (k == 150) records.push_back({u"b\\big", Bytes(300 * 1024, 7)});
  }
  WritePackage(records);
  // Entry 21 is "a\\F1020", entry 152 "b\\big".
  const std::map<size_t, std::vector<std::u16string>> parts = {{21, {u"a", u"f1020"}}};
  const auto theirs = [&](const char* folder, const char* name) { WriteText(out / folder / name, "theirs"); };
  const std::map<size_t, std::function<void()>> changes = {
      {5, [&] { theirs("a", "f1050"), theirs("a", "f1051"); }},
      {140, [&] { theirs("b", "big"), theirs("b", "f1170"); }},
      {180, [&] { fs::create_directory_symlink(elsewhere, out / "c"); }},
  };
  const Outcome one = Drive(false, parts, changes);
  const Outcome two = Drive(true, parts, changes);

  // As list shows them.
  const std::vector<std::string> expected = {
      R"(a\F1020)", R"(a\f1050)", R"(a\f1051)", R"(b\big)",   R"(b\f1170)",
      R"(c\f1200)", R"(c\f1201)", R"(c\f1202)", R"(c\f1203)", R"(c\f1204)",
      R"(c\f1205)", R"(c\f1206)", R"(c\f1207)", R"(c\f1208)", R"(c\f1209)"};
  EXPECT_EQ(Refused(two.err), expected) << two.err;
  EXPECT_EQ(two.err, one.err);
  EXPECT_EQ(two.counts.refused, expected.size());
  EXPECT_EQ(two.counts.extracted, records.size() - expected.size());
  EXPECT_EQ(two.counts.failed, 0u);
  EXPECT_TRUE(two.files == one.files) << "the files differ from those of one thread";
  EXPECT_TRUE(fs::is_empty(elsewhere));
  for (const test::BuiltRecord& record : records) {
    std::string name(record.name.begin(), record.name.end());
    CASE_TRACE(name);
    for (char& c : name) c = c == '\\' ? '/' : c;
    const auto file = two.files.find(fs::path(name));
    if (name == "a/F1020" || name.rfind("c/", 0) == 0) {
      EXPECT_EQ(file, two.files.end());
    } else if (name == "a/f1050" || name == "a/f1051" || name == "b/big" || name == "b/f1170") {
      ASSERT_NE(file, two.files.end());
      EXPECT_EQ(file->second, "theirs");
    } else {
      ASSERT_NE(file, two.files.end());
      EXPECT_TRUE(file->second == record.data) << "not byte for byte what was packed";
    }
  }
}

// Folders left and come back to (each run of a folder goes to one worker,
// the next run to the other), files at the top between them, a folder made
// inside one whose files are still being written, and sizes from empty to
// the largest a worker takes: every file whole, nothing said.
TEST_F(ExtractThreads, FoldersLeftAndComeBackToGetEveryFileWhole) {
  const char* const folders[] = {"a", "b", "a", "", "a\\deep", "a", "c", "b", "", "a\\deep\\er", "c"};
  const size_t sizes[] = {0, 1, 4096, 256 * 1024, 256 * 1024 + 1, 100000, 7};
  int n = 0;
  for (const char* folder : folders) {
    for (int k = 0; k < 12; ++k, ++n) {
      const std::string name = (*folder ? std::string(folder) + "\\" : "") + "f" + std::to_string(1000 + n);
      records.push_back({std::u16string(name.begin(), name.end()), Bytes(sizes[n % 7], n)});
    }
  }
  WritePackage(records);
  const Outcome one = Drive(false, {}, {});
  const Outcome two = Drive(true, {}, {});
  EXPECT_EQ(two.err, "");
  EXPECT_EQ(two.counts.extracted, records.size());
  EXPECT_EQ(two.files.size(), records.size()) << "no file missing, none left over";
  EXPECT_TRUE(two.files == one.files) << "the files differ from those of one thread";
  for (const test::BuiltRecord& record : records) {
    std::string name(record.name.begin(), record.name.end());
    for (char& c : name) c = c == '\\' ? '/' : c;
    const auto file = two.files.find(fs::path(name));
    EXPECT_TRUE(file != two.files.end() && file->second == record.data) << name;
  }
}

// A folder that takes no new file (immutable): a worker finds that
// such files cannot be made, and that entry and every later one go the named
// way on the main thread, with its messages, counts and exit code.
TEST_F(ExtractThreads, AFolderThatRefusesFilesEndsTheWorkersShareAsOnOneThread) {
  for (int k = 0; k < 300; ++k) {
    const std::string name = std::string(1, static_cast<char>('a' + k / 100)) + "\\f" + std::to_string(1000 + k);
    records.push_back({std::u16string(name.begin(), name.end()), Bytes(1 + k * 53 % 5000, k)});
  }
  WritePackage(records);
  const auto run = [&](bool oneThread, int& code) {
    fs::remove_all(out);
    fs::create_directories(out / "b");
    if (std::system(("chattr +i '" + (out / "b").string() + "' 2>/dev/null").c_str()) != 0) return false;
    {
      test::BeforeWriteHook hook(oneThread ? BeforeExtractWrite([](const std::u16string&) {}) : BeforeExtractWrite());
      code = Extract();
    }
    std::system(("chattr -i '" + (out / "b").string() + "'").c_str());
    return true;
  };
  int oneCode = 0, twoCode = 0;
  if (!run(true, oneCode)) GTEST_SKIP() << "chattr refused here, not checked";
  const test::FakeConsole one = console;
  const std::map<fs::path, std::string> oneFiles = [&] {
    std::map<fs::path, std::string> files;
    for (const fs::path& path : test::Tree(out)) {
      if (fs::is_regular_file(path)) files[path.lexically_relative(out)] = Content(path);
    }
    return files;
  }();
  ASSERT_TRUE(run(false, twoCode));
  EXPECT_EQ(twoCode, 2) << console.err;
  EXPECT_EQ(twoCode, oneCode);
  EXPECT_EQ(console.err, one.err);
  EXPECT_EQ(console.out, one.out);
  EXPECT_NE(console.err.find("cannot create a file beside"), std::string::npos) << console.err;
  EXPECT_NE(console.err.find("100 of 300 entries were not extracted: 100 could not be written"), std::string::npos)
      << console.err;
  size_t files = 0;
  for (const fs::path& path : test::Tree(out)) {
    if (!fs::is_regular_file(path)) continue;
    ++files;
    EXPECT_TRUE(oneFiles.count(path.lexically_relative(out))) << path;
  }
  EXPECT_EQ(files, 200u) << "a and c whole, nothing in b, no temporary file";
}

}  // namespace
}  // namespace tarnwick
#endif
