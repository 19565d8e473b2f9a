#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "cli/Commands.h"
#include "cli/ExtractName.h"
#include "support/FakeConsole.h"
#include "support/PackBuilder.h"
#include "support/TempDir.h"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;
using test::BuildPackage;
using test::ReadAll;

const std::u16string kHostileNames[] = {
    u"", u"\\abs.txt", u"/abs.txt", u"\\\\server\\share\\x", u"C:\\x.txt", u"c:x.txt", u"C:",
    u"..", u"..\\outside.txt", u"../outside.txt", u"a\\..\\..\\outside.txt", u"a/./b", u".",
    u"a\\\\b", u"a\\", u"a/", u"x.txt:stream", u"a.txt:ads:$DATA", u"CON", u"con.txt", u"sub\\NUL",
    u"nul .txt", u"COM1", u"lpt9.log", u"COM\u00B9", u"CONIN$", u"AuX.tar.gz", u"a\x01" u"b", u"a<b",
    u"a|b", u"a?b", u"a*b", u"a\"b", u"trailing.", u"trailing ", u"sub.\\x", u"x\xD800y",
};

TEST(ExtractName, HostileNamesAreRefused) {
  for (const std::u16string& name : kHostileNames) {
    const ExtractName checked = CheckExtractName(name);
    EXPECT_FALSE(checked.refusal.empty()) << std::string(name.begin(), name.end());
    EXPECT_TRUE(checked.parts.empty());
  }
}

TEST(ExtractName, RefusalsSayWhatTheColonIs) {
  const struct {
    std::u16string name;
    const char* refusal;
  } cases[] = {
      {u"a:b", "it contains ':', which names a drive or an alternate data stream"},
      {u"sub\\x.txt:stream", "it contains ':', which names a drive or an alternate data stream"},
      {u"C:\\x.txt", "it starts with a drive letter"},
      {u"C:", "it starts with a drive letter"},
  };
  for (const auto& c : cases) EXPECT_EQ(CheckExtractName(c.name).refusal, c.refusal);
}

TEST(ExtractName, SafeNamesSplitIntoParts) {
  const struct {
    std::u16string name;
    std::vector<std::u16string> parts;
  } cases[] = {
      {u"a.txt", {u"a.txt"}},
      {u"sub\\deep\\x.bin", {u"sub", u"deep", u"x.bin"}},
      {u"sub/x", {u"sub", u"x"}},
      {u"资源\\图片.png", {u"资源", u"图片.png"}},
      {u".hidden", {u".hidden"}},
      {u"a..b", {u"a..b"}},
      {u"..a", {u"..a"}},
      {u"COM10", {u"COM10"}},
      {u"CONSOLE.txt", {u"CONSOLE.txt"}},
      {u"\U0001F600.png", {u"\U0001F600.png"}},
  };
  for (const auto& c : cases) {
    const ExtractName checked = CheckExtractName(c.name);
    EXPECT_EQ(checked.refusal, "") << std::string(c.name.begin(), c.name.end());
    EXPECT_EQ(checked.parts, c.parts);
  }
}

std::set<fs::path> Tree(const fs::path& root) {
  std::set<fs::path> all;
  for (const auto& entry : fs::recursive_directory_iterator(root)) all.insert(entry.path());
  return all;
}

struct ExtractFixture : ::testing::Test {
  test::TempDir dir;
  fs::path package = dir.Path() / "in.pak";
  fs::path out = dir.Path() / "out";
  test::FakeConsole console;

  void WritePackage(const std::vector<test::BuiltRecord>& records, const fs::path& at) {
    const std::vector<uint8_t> bytes = BuildPackage(records, 0x1234);
    std::ofstream(at, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
  }
  int Extract(std::vector<std::u16string> extra = {}) {
    std::vector<std::u16string> args = {u"extract", test::FromPath(package), u"-C", test::FromPath(out)};
    args.insert(args.end(), extra.begin(), extra.end());
    console = test::FakeConsole();
    return RunCli(args, console);
  }
  std::string Content(const fs::path& path) {
    const std::vector<uint8_t> bytes = ReadAll(path);
    return std::string(bytes.begin(), bytes.end());
  }
};

TEST_F(ExtractFixture, WritesUnscrambledFilesInTheirFolders) {
  WritePackage({{u"a.txt", "alpha"}, {u"sub\\deep\\b.bin", std::string("\0\xFF\x34", 3)}, {u"empty", ""}},
               package);
  ASSERT_EQ(Extract(), 0) << console.err;
  EXPECT_EQ(Content(out / "a.txt"), "alpha");
  EXPECT_EQ(Content(out / "sub" / "deep" / "b.bin"), std::string("\0\xFF\x34", 3));
  EXPECT_TRUE(fs::is_regular_file(out / "empty"));
  EXPECT_EQ(fs::file_size(out / "empty"), 0u);
  EXPECT_EQ(Tree(out).size(), 5u) << "no temporary file is left";
}

#ifndef _WIN32
// The temporary name adds 13 units, more than a 250-unit name has room for.
TEST_F(ExtractFixture, ANameNearTheLimitForOneNameExtracts) {
  const std::u16string name(250, u'n');
  WritePackage({{name, "long"}}, package);
  ASSERT_EQ(Extract(), 0) << console.err;
  EXPECT_EQ(Content(out / test::ToPath(name)), "long");
  EXPECT_EQ(Tree(out).size(), 1u) << "no temporary file is left";
}
#endif

TEST_F(ExtractFixture, AHostileNameStopsTheWholeExtractionBeforeAnyWrite) {
  std::ofstream(dir.Path() / "outside.txt") << "keep";
  for (const std::u16string& hostile : kHostileNames) {
    WritePackage({{u"fine.txt", "fine"}, {hostile, "evil"}}, package);
    const std::set<fs::path> before = Tree(dir.Path());
    EXPECT_EQ(Extract(), 1) << std::string(hostile.begin(), hostile.end());
    EXPECT_NE(console.err.find("refusing"), std::string::npos) << console.err;
    EXPECT_EQ(Tree(dir.Path()), before);
    EXPECT_EQ(Content(dir.Path() / "outside.txt"), "keep");
  }
}

TEST_F(ExtractFixture, NamesThatLandOnOneFileAreRefused) {
  const std::vector<std::vector<test::BuiltRecord>> cases = {
      {{u"a\\b", "1"}, {u"a/b", "2"}},
      {{u"same", "1"}, {u"same", "2"}},
      {{u"a", "file"}, {u"a\\b", "inside"}},
      {{u"a\\b", "inside"}, {u"a", "file"}},
  };
  for (const auto& records : cases) {
    WritePackage(records, package);
    EXPECT_EQ(Extract(), 1);
    EXPECT_FALSE(fs::exists(out)) << console.err;
  }
  // One file on Windows, two elsewhere.
  WritePackage({{u"Tex\\A.png", "1"}, {u"tex\\a.png", "2"}}, package);
#ifdef _WIN32
  EXPECT_EQ(Extract(), 1);
  EXPECT_FALSE(fs::exists(out)) << console.err;
#else
  EXPECT_EQ(Extract(), 0) << console.err;
  EXPECT_EQ(Content(out / "tex" / "a.png"), "2");
#endif
}

TEST_F(ExtractFixture, ExistingFilesNeedForceAndThePackageIsNeverOverwritten) {
  fs::create_directories(out);
  std::ofstream(out / "a.txt") << "old";
  WritePackage({{u"a.txt", "new"}, {u"b.txt", "b"}}, package);
  EXPECT_EQ(Extract(), 1);
  EXPECT_EQ(Content(out / "a.txt"), "old");
  EXPECT_FALSE(fs::exists(out / "b.txt")) << "nothing is written when one file is refused";
  ASSERT_EQ(Extract({u"--force"}), 0) << console.err;
  EXPECT_EQ(Content(out / "a.txt"), "new");

  // The package inside the folder, holding an entry of its own name.
  package = out / "self.pak";
  WritePackage({{u"self.pak", "would clobber"}}, package);
  const std::vector<uint8_t> packageBytes = ReadAll(package);
  EXPECT_EQ(Extract({u"--force"}), 1);
  EXPECT_NE(console.err.find("package itself"), std::string::npos) << console.err;
  EXPECT_EQ(ReadAll(package), packageBytes);
}

TEST_F(ExtractFixture, ChosenNamesAloneAndUnknownNamesRefused) {
  WritePackage({{u"a.txt", "a"}, {u"sub\\b.txt", "b"}, {u"c.txt", "c"}}, package);
  ASSERT_EQ(Extract({u"sub/b.txt", u"c.txt"}), 0) << console.err;
  EXPECT_FALSE(fs::exists(out / "a.txt"));
  EXPECT_EQ(Content(out / "sub" / "b.txt"), "b");
  EXPECT_EQ(Extract({u"missing.txt"}), 1);
  EXPECT_NE(console.err.find("missing.txt is not in the package"), std::string::npos);
}

TEST_F(ExtractFixture, DamagedPackageWritesNothing) {
  WritePackage({{u"a.txt", "alpha"}}, package);
  fs::resize_file(package, fs::file_size(package) - 1);
  EXPECT_EQ(Extract(), 1);
  EXPECT_NE(console.err.find("runs past the end"), std::string::npos) << console.err;
  EXPECT_FALSE(fs::exists(out));
}

#ifndef _WIN32
TEST_F(ExtractFixture, LinksAreNotFollowedOutOfTheFolder) {
  const fs::path elsewhere = dir.Path() / "elsewhere";
  fs::create_directories(elsewhere);
  fs::create_directories(out);
  fs::create_directory_symlink(elsewhere, out / "link");
  WritePackage({{u"link\\x.txt", "escaped"}}, package);
  EXPECT_EQ(Extract({u"--force"}), 1);
  EXPECT_TRUE(fs::is_empty(elsewhere));

  // A link at the file's own place is replaced, and what it pointed to kept.
  std::ofstream(elsewhere / "target.txt") << "keep";
  fs::create_symlink(elsewhere / "target.txt", out / "y.txt");
  WritePackage({{u"y.txt", "new"}}, package);
  ASSERT_EQ(Extract({u"--force"}), 0) << console.err;
  EXPECT_FALSE(fs::is_symlink(out / "y.txt"));
  EXPECT_EQ(Content(out / "y.txt"), "new");
  EXPECT_EQ(Content(elsewhere / "target.txt"), "keep");
}
#endif

}  // namespace
}  // namespace tarnwick
