// The CLI with Windows spellings that the C++ library misreads: "\\?\" and
// "\\.\" paths, UNC shares, and device names given as the package.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cli/Commands.h"
#include "cli/common/PathText.h"
#include "support/CaseTrace.h"
#include "support/FakeConsole.h"
#include "support/PackReader.h"
#include "support/TempDir.h"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;
using test::FromPath;

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Cuts each UTF-16 unit to one char, so only ASCII comes through unchanged. That is enough for the
// path cases below and for failure messages.
std::string Narrow(const std::u16string& text) { return std::string(text.begin(), text.end()); }

std::u16string FullPathName(const fs::path& path) {
  wchar_t buffer[1024];
  const DWORD length = GetFullPathNameW(path.c_str(), 1024, buffer, nullptr);
  return std::u16string(buffer, buffer + length);
}

// A closing backslash is dropped unless it ends a root: "C:\a\b\" loses it, while "C:\", "\\?\C:\"
// and "\\?\UNC\server\share\" keep it. Outside the "\\?\" form ".." is resolved, but never above
// the share: "\\server\share\..\.." stops at "\\server\share\". A bare NUL becomes "\\.\NUL", the
// spelling the commands' messages show.
TEST(AbsoluteLexicalWin32, KeepsLiteralAndDeviceFormsAndResolvesShares) {
  const struct {
    std::u16string given, expected;
  } cases[] = {
      {u"\\\\?\\C:\\game", u"\\\\?\\C:\\game"},
      {u"\\\\?\\C:\\game\\", u"\\\\?\\C:\\game"},
      {u"\\\\?\\C:\\", u"\\\\?\\C:\\"},
      // Literal: ".." is a name there.
      {u"\\\\?\\C:\\a\\..\\b", u"\\\\?\\C:\\a\\..\\b"},
      {u"\\\\?\\UNC\\server\\share\\", u"\\\\?\\UNC\\server\\share\\"},
      {u"\\\\?\\UNC\\server\\share\\a\\", u"\\\\?\\UNC\\server\\share\\a"},
      {u"\\\\.\\NUL", u"\\\\.\\NUL"},
      {u"NUL", u"\\\\.\\NUL"},
      {u"\\\\server\\share\\a\\..\\b\\", u"\\\\server\\share\\b"},
      {u"//server/share/a", u"\\\\server\\share\\a"},
      {u"\\\\server\\share\\..\\..", u"\\\\server\\share\\"},
      {u"C:\\a\\.\\b\\..\\c\\", u"C:\\a\\c"},
      {u"C:/a/b/", u"C:\\a\\b"},
      {u"C:\\", u"C:\\"},
  };
  for (const auto& c : cases) {
    CASE_TRACE(Narrow(c.given));
    EXPECT_EQ(Narrow(FromPath(AbsoluteLexical(ToFsPath(c.given)))), Narrow(c.expected));
  }
}

struct CliWindowsPaths : ::testing::Test {
  test::TempDir dir;
  // Has to stand before literal, which is built from it while the members initialise.
  std::u16string full = FullPathName(dir.Path());
  // The same folder in the form that takes every name as it stands.
  std::u16string literal = u"\\\\?\\" + full;
  test::FakeConsole console;

  // The folder out starts empty and lies beside game. Packages written there don't become input
  // for a later pack or diff, and the refusal test can tell from its emptiness that nothing was
  // written.
  CliWindowsPaths() {
    dir.Write(u"game\\a.txt", "alpha");
    dir.Write(u"game\\sub\\b.txt", "beta");
    fs::create_directory(dir.Path() / "out");
  }

  // Runs one command in-process and returns its exit code. The console is replaced each time, so
  // out and err hold the text of the last run alone, and the same line "pw" is ready for every
  // command.
  int Run(std::vector<std::u16string> args) {
    console = test::FakeConsole();
    console.hasInput = true;
    console.inputLine = "pw";
    return RunCli(args, console);
  }
};

TEST_F(CliWindowsPaths, EveryCommandTakesExtendedLengthPaths) {
  // literal is valid only if full begins with a drive: "\\?\" can go straight before "C:\",
  // whereas a share would need "\\?\UNC\".
  ASSERT_EQ(full.substr(1, 2), u":\\") << Narrow(full);
  const std::u16string pak = literal + u"\\out\\data.pak";
  ASSERT_EQ(Run({u"pack", literal + u"\\game", u"-o", pak, u"--password-stdin"}), 0) << console.err;
  // Read back through the ordinary path, which shows that the "\\?\" spelling led to the same
  // file. The record names must carry no trace of the prefix.
  const test::ReadPackage read = test::ParsePackage(test::ReadAll(dir.Path() / "out" / "data.pak"));
  ASSERT_EQ(read.defect, "");
  ASSERT_EQ(read.records.size(), 2u);
  EXPECT_EQ(read.records[0].name, u"a.txt");
  EXPECT_EQ(read.records[1].name, u"sub\\b.txt");
  EXPECT_EQ(read.records[1].data, test::Bytes("beta"));

  // Named paths below the root, relative or absolute, in either form.
  for (const std::u16string& root : {literal, full}) {
    // Four pairings of root and named path. Where the two forms differ, the texts share no common
    // beginning, yet a.txt must still be recognised as lying below the root. "sub" is relative to
    // the root and brings in sub\b.txt, which makes two records each time.
    for (const std::u16string& named : {literal, full}) {
      CASE_TRACE(Narrow(root) + " with " + Narrow(named));
      ASSERT_EQ(Run({u"pack", root + u"\\game\\", u"-o", literal + u"\\out\\some.pak", u"--password-stdin", u"sub",
                     named + u"\\game\\a.txt"}),
                0)
          << console.err;
      EXPECT_EQ(test::ParsePackage(test::ReadAll(dir.Path() / "out" / "some.pak")).records.size(), 2u);
    }
  }

  // Nothing under game has changed since pak was written, so this run has to report that and still
  // exit with 0. It must stay ahead of the write to a.txt below.
  EXPECT_EQ(Run({u"pack", literal + u"\\game", u"-o", pak, u"--password-stdin", u"--if-changed"}), 0)
      << console.err;
  EXPECT_TRUE(Has(console.out, "up to date")) << console.out;

  ASSERT_EQ(Run({u"list", pak}), 0) << console.err;
  EXPECT_TRUE(Has(console.out, "sub\\b.txt")) << console.out;
  EXPECT_EQ(Run({u"verify", pak}), 0) << console.err;
  // The exit code of diff is the result: 0 when package and folder agree, 1 once a.txt differs.
  // The second call also ends the folder with a backslash, which must make no difference.
  EXPECT_EQ(Run({u"diff", pak, literal + u"\\game"}), 0) << console.err << console.out;
  dir.Write(u"game\\a.txt", "changed");
  EXPECT_EQ(Run({u"diff", pak, literal + u"\\game\\"}), 1) << console.err;
  EXPECT_TRUE(Has(console.out, "changed a.txt")) << console.out;

  ASSERT_EQ(Run({u"extract", pak, u"-C", literal + u"\\unpacked\\"}), 0) << console.err;
  EXPECT_EQ(test::ReadAll(dir.Path() / "unpacked" / "sub" / "b.txt"), test::Bytes("beta"));
  // The package still holds the first text, so "alpha" comes out although game\a.txt now reads
  // "changed".
  EXPECT_EQ(test::ReadAll(dir.Path() / "unpacked" / "a.txt"), test::Bytes("alpha"));
}

TEST_F(CliWindowsPaths, ADeviceAsPackageDependencyFileOrFolderIsRefusedBeforeAnyWrite) {
  const std::u16string pak = full + u"\\out\\data.pak";
  // more is added to a common pack command, and says is a part of the expected error. Two cases
  // check only the end of the message and leave the device's spelling open. In the --depfile case
  // the package path itself is fine, so that refusal must come before the package is written.
  const struct {
    std::vector<std::u16string> more;
    const char* says;
  } cases[] = {
      {{u"-o", u"NUL"}, "the destination '\\\\.\\NUL' is not a regular file"},
      {{u"-o", u"NUL", u"--if-changed"}, "the destination '\\\\.\\NUL' is not a regular file"},
      {{u"-o", u"nul", u"--dry-run"}, "is not a regular file"},
      {{u"-o", u"\\\\.\\NUL", u"--if-changed"}, "the destination '\\\\.\\NUL' is not a regular file"},
      {{u"-o", full + u"\\out\\con.pak"}, "is not a regular file"},
      {{u"-o", pak, u"--depfile", u"NUL"}, "the dependency file '\\\\.\\NUL' is not a regular file"},
  };
  for (const auto& c : cases) {
    // more[1] is the path after -o. more[2] exists only in the cases with a further option, hence
    // the size test.
    CASE_TRACE(Narrow(c.more[1]) + (c.more.size() > 2 ? " " + Narrow(c.more[2]) : std::string()));
    std::vector<std::u16string> args = {u"pack", full + u"\\game", u"--password-stdin"};
    args.insert(args.end(), c.more.begin(), c.more.end());
    EXPECT_EQ(Run(args), 1) << console.err;
    EXPECT_TRUE(Has(console.err, c.says)) << console.err;
    // Checked after every case, since they share the folder: not even a partial file may remain
    // from a refused run.
    EXPECT_TRUE(fs::is_empty(dir.Path() / "out"));
  }

  // A good package has to exist first, so that the failure of extract is down to the folder NUL
  // and not to its input.
  ASSERT_EQ(Run({u"pack", full + u"\\game", u"-o", pak, u"--password-stdin"}), 0) << console.err;
  EXPECT_EQ(Run({u"extract", pak, u"-C", u"NUL"}), 1);
  EXPECT_TRUE(Has(console.err, "'\\\\.\\NUL' is not a folder")) << console.err;
}

}  // namespace
}  // namespace tarnwick
