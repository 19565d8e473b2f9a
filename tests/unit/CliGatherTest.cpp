/*
 * Checks glob matching and the gathering of files below a root folder. The glob test calls the
 * matchers directly; the rest put a root, paths and exclusions into a GatherRequest, hand it to
 * Gather and compare stored names, order, exit code and error text. The fixture builds a fresh
 * tree on disk for each of its tests, and the expected lists depend on exactly that tree plus
 * whatever the test adds before gathering. Tests that need POSIX names, links or a FIFO are left
 * out on Windows.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "cli/common/Gather.h"
#include "cli/common/Glob.h"
#include "cli/common/PathText.h"
#include "platform/Text.h"
#include "support/CaseTrace.h"
#include "support/TempDir.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace tarnwick {
namespace {

namespace fs = std::filesystem;

TEST(Glob, PatternsMatchWithinAndAcrossParts) {
  const struct {
    const char16_t* pattern;
    const char16_t* text;
    bool matches;
  } cases[] = {
      {u"*.tmp", u"a.tmp", true},          {u"*.tmp", u"a.tmpx", false},
      {u"*.tmp", u"sub/a.tmp", false},     {u"sub/*.tmp", u"sub/a.tmp", true},
      {u"sub\\*.tmp", u"sub/a.tmp", true}, {u"sub/*", u"sub/deep/a", false},
      {u"sub/**", u"sub/deep/a", true},    {u"**/a", u"a", true},
      {u"**/a", u"x/y/a", true},           {u"**/a", u"xa", false},
      {u"?.txt", u"a.txt", true},          {u"?.txt", u"ab.txt", false},
      {u"a?b", u"a/b", false},             {u"", u"", true},
      {u"*", u"", true},                   {u"资源*", u"资源.txt", true},
      {u"***", u"a/b", true},              {u"a*b*c*d", u"aXbXcXdX", false},
  };
  for (const auto& c : cases) {
    // The pattern is narrowed unit by unit for the failure message alone, so a non-ASCII one
    // prints garbled there.
    EXPECT_EQ(GlobMatches(c.pattern, c.text, false), c.matches)
        << std::string(c.pattern, c.pattern + std::char_traits<char16_t>::length(c.pattern));
  }
  // Within a name every character is its own, a Linux backslash included.
  EXPECT_TRUE(GlobMatchesName(u"*.tmp", u"a\\b.tmp", false));
  EXPECT_TRUE(GlobMatchesName(u"a?b", u"a\\b", false));
  // Only the text's backslash is an ordinary character; in a pattern it would separate folders, as
  // in the table above.
  EXPECT_TRUE(GlobMatches(u"ui/*.psd", u"ui/a\\b.psd", false));
  // The last argument turns on case folding; these two calls differ in nothing else.
  EXPECT_FALSE(GlobMatches(u"*.TMP", u"a.tmp", false));
  EXPECT_TRUE(GlobMatches(u"*.TMP", u"a.tmp", true));
}

struct GatherFixture : ::testing::Test {
  test::TempDir dir;
  // Initialised from dir, so it must stay declared after it.
  fs::path root = dir.Path() / "root";

  GatherFixture() {
    for (const char16_t* name : {u"root/b.txt", u"root/a/z.txt", u"root/a/m/deep.bin", u"root/a/c.txt",
                                 u"root/c/x.tmp", u"root/c/keep.txt", u"root/Z.txt", u"root/资源/图.png",
                                 u"root/empty.dat"}) {
      dir.Write(name, "abc");
    }
    // Holds no file, so it shows in no expected list: the result lists files, not folders.
    fs::create_directories(root / "hollow");
  }

  GatherResult Run(std::vector<std::u16string> paths = {}, std::vector<std::u16string> excludes = {}) {
    GatherRequest request;
    request.root = test::FromPath(root);
    request.paths = std::move(paths);
    request.excludes = std::move(excludes);
    request.measure = true;
    return Gather(request);
  }

  // Keeps the order of the result, so comparing the list checks order and repeats as well as
  // content.
  static std::vector<std::u16string> Names(const GatherResult& result) {
    std::vector<std::u16string> names;
    for (const GatheredFile& file : result.files) names.push_back(file.storedName);
    return names;
  }
};

// Siblings sort by code unit, and a folder is walked at its own place among them: Z (0x5A) comes
// before a (0x61), everything in a before b.txt, and the non-ASCII folder last. Index 2 is
// therefore a\m\deep.bin, with the three bytes the fixture wrote.
TEST_F(GatherFixture, WholeRootDepthFirstSortedWithBackslashNames) {
  const GatherResult result = Run();
  ASSERT_EQ(result.code, kExitOk) << result.error;
  const std::vector<std::u16string> expected = {u"Z.txt",       u"a\\c.txt", u"a\\m\\deep.bin", u"a\\z.txt",
                                                u"b.txt",       u"c\\keep.txt", u"c\\x.tmp", u"empty.dat",
                                                u"资源\\图.png"};
  EXPECT_EQ(Names(result), expected);
  EXPECT_EQ(result.files[2].fullPath, test::FromPath(root / "a" / "m" / "deep.bin"));
  EXPECT_EQ(result.files[2].size, 3);
  EXPECT_EQ(result.rootPath, test::FromPath(root));
}

TEST_F(GatherFixture, NamedPathsRelativeOrAbsoluteInTheirOrderOnce) {
  // c gives its two files, then comes b.txt by absolute path. ./a/../c/keep.txt resolves to a file
  // already taken and adds nothing, and a/m gives deep.bin. The root itself, with a trailing
  // slash, then adds only the five files not yet listed, in walk order.
  const GatherResult result =
      Run({u"c", test::FromPath(root / "b.txt"), u"./a/../c/keep.txt", u"a/m", test::FromPath(root) + u"/"});
  ASSERT_EQ(result.code, kExitOk) << result.error;
  const std::vector<std::u16string> expected = {u"c\\keep.txt", u"c\\x.tmp",   u"b.txt",    u"a\\m\\deep.bin",
                                                u"Z.txt",       u"a\\c.txt",   u"a\\z.txt", u"empty.dat",
                                                u"资源\\图.png"};
  EXPECT_EQ(Names(result), expected);
}

TEST_F(GatherFixture, ExcludesDropFilesAndWholeFolders) {
  EXPECT_EQ(Names(Run({}, {u"*.tmp", u"a", u"资源/*"})),
            (std::vector<std::u16string>{u"Z.txt", u"b.txt", u"c\\keep.txt", u"empty.dat"}));
  // Naming a file outright does not shield it: deep.bin goes because its parent folder m is
  // excluded.
  EXPECT_EQ(Names(Run({u"a/m/deep.bin", u"c"}, {u"m", u"keep*"})), (std::vector<std::u16string>{u"c\\x.tmp"}));
}

TEST_F(GatherFixture, BadPathsAreErrorsNamingThem) {
  // The name begins with the text of the root's own path, so a bare prefix comparison would
  // wrongly take rootx/f as lying inside root.
  fs::create_directories(dir.Path() / "rootx");
  std::ofstream(dir.Path() / "rootx" / "f") << "f";
  const struct {
    std::u16string path;
    const char* says;
  } cases[] = {
      {u"../outside", "outside the root"},
      {test::FromPath(dir.Path() / "rootx" / "f"), "outside the root"},
      {test::FromPath(dir.Path()), "outside the root"},
      {u"a/../../root/../x", "outside the root"},
      {u"nothing-here", "does not exist"},
  };
  // The fourth path leaves the root, comes back in and leaves again, so where it ends up is what
  // counts. A failed run must also hand back no partial list.
  for (const auto& c : cases) {
    const GatherResult result = Run({c.path});
    EXPECT_EQ(result.code, kExitBadInput);
    EXPECT_NE(result.error.find(c.says), std::string::npos) << result.error;
    EXPECT_TRUE(result.files.empty());
  }
  GatherRequest missingRoot;
  missingRoot.root = test::FromPath(dir.Path() / "no-root");
  EXPECT_EQ(Gather(missingRoot).code, kExitBadInput);
}

#ifndef _WIN32
// Platform-neutral logic over ten thousand files, which Wine makes slow.
TEST(GatherLimit, MoreThan9999FilesIsAnErrorNamingTheCount) {
  test::TempDir dir;
  // Opening the stream is enough to create an empty file; nothing is written.
  for (int i = 0; i < 10001; ++i) std::ofstream(dir.Path() / ("f" + std::to_string(i)));
  GatherRequest request;
  request.root = dir.Text();
  GatherResult result = Gather(request);
  EXPECT_EQ(result.code, kExitBadInput);
  EXPECT_NE(result.error.find("10001 files"), std::string::npos) << result.error;
  EXPECT_NE(result.error.find("9999"), std::string::npos);
  // 10001 less 2 is 9999, the largest count still accepted, so this pins the limit from both
  // sides.
  fs::remove(dir.Path() / "f0");
  fs::remove(dir.Path() / "f1");
  result = Gather(request);
  EXPECT_EQ(result.code, kExitOk) << result.error;
  EXPECT_EQ(result.files.size(), 9999u);
}
#endif

#ifndef _WIN32
// Names that cannot become stored names as they are: not UTF-8, or holding
// the backslash that separates the folders of a stored name ("a\\b" and
// "a/b" would both be stored as a\\b). Each stops a pack, naming the file,
// unless an exclusion drops it first; exclusions match the raw bytes.
TEST_F(GatherFixture, UnstorableNamesStopThePackUnlessExcluded) {
  // In these patterns ? takes one raw byte, so bad?\xC0* matches with ? standing for \xFF. A
  // backslash in a pattern is a separator: *\* asks for a folder and a name, so it does not
  // exclude the single name a\b, while a?b does.
  const struct {
    const char* name;  // made below the root, as bytes
    std::vector<std::u16string> excludes;
    std::vector<std::u16string> given;
    const char* says;  // empty when the pack goes on
  } cases[] = {
      {"bad\xFF\xC0\xAF.tmp", {}, {}, "bad\\xFF\\xC0\\xAF.tmp' is not UTF-8"},
      {"bad\xFF\xC0\xAF.tmp", {u"*.tmp"}, {}, ""},
      {"bad\xFF\xC0\xAF.tmp", {Utf8ToUtf16KeepingBytes("bad\xFF*")}, {}, ""},
      {"bad\xFF\xC0\xAF.tmp", {Utf8ToUtf16KeepingBytes("bad?\xC0*")}, {}, ""},
      {"bad\xFF\xC0\xAF.tmp", {u"bad/*"}, {}, "is not UTF-8"},
      {"c/\xFE", {}, {u"c"}, "c/\\xFE' is not UTF-8"},
      {"c/\xFE", {Utf8ToUtf16KeepingBytes("\xFE")}, {u"c"}, ""},
      {"\xFE\xFE/inner.txt", {}, {}, "is not UTF-8"},
      {"\xFE\xFE/inner.txt", {Utf8ToUtf16KeepingBytes("\xFE\xFE")}, {}, ""},
      {"a\\b", {}, {}, "a\\b' holds a backslash"},
      {"a\\b", {}, {u"a\\b"}, "a\\b' holds a backslash"},
      {"a\\b", {u"a?b"}, {}, ""},
      {"a\\b", {u"*\\*"}, {}, "holds a backslash"},
      {"c/x\\y.tmp", {u"*.tmp"}, {}, ""},
      {"c/x\\y.tmp", {u"c/*"}, {u"c"}, ""},
  };
  for (const auto& c : cases) {
    CASE_TRACE(c.name);
    const fs::path made = root / fs::path(c.name);
    fs::create_directories(made.parent_path());
    std::ofstream(made) << "x";
    const GatherResult result = Run(c.given, c.excludes);
    if (*c.says) {
      EXPECT_EQ(result.code, kExitBadInput);
      EXPECT_NE(result.error.find(c.says), std::string::npos) << result.error;
      EXPECT_TRUE(result.files.empty());
    } else {
      EXPECT_EQ(result.code, kExitOk) << result.error;
      for (const GatheredFile& file : result.files) {
        EXPECT_TRUE(IsWellFormedText(file.storedName));
      }
    }
    fs::remove(made);
    // A folder made for a case goes once it is empty, while c stays because it still holds the
    // fixture's files. Left behind, the folder with the non-UTF-8 name would fail the later cases
    // that expect success.
    if (made.parent_path() != root && fs::is_empty(made.parent_path())) fs::remove(made.parent_path());
  }

  // With a\\b excluded, a/b is the only entry under that name.
  dir.Write(u"root/a/b", "real");
  std::ofstream(root / "a\\b") << "lookalike";
  const GatherResult result = Run({}, {u"a?b"});
  ASSERT_EQ(result.code, kExitOk) << result.error;
  const std::vector<std::u16string> names = Names(result);
  EXPECT_EQ(std::count(names.begin(), names.end(), u"a\\b"), 1);
  // The count alone cannot tell which of the two files was stored; the full path shows it is the
  // one inside folder a.
  for (const GatheredFile& file : result.files) {
    if (file.storedName == u"a\\b") {
      EXPECT_EQ(file.fullPath, test::FromPath(root / "a" / "b"));
    }
  }
}

TEST_F(GatherFixture, LinkLoopsAndSpecialFilesAreErrors) {
  // The link sits inside the folder it points to, so following it would never end. It is removed
  // again before the next part, which expects a different error.
  fs::create_directory_symlink(root / "a", root / "a" / "m" / "loop");
  GatherResult result = Run();
  EXPECT_EQ(result.code, kExitBadInput);
  EXPECT_NE(result.error.find("leads back"), std::string::npos) << result.error;
  fs::remove(root / "a" / "m" / "loop");

  // Opening a FIFO for reading can wait for a writer without end, so it has to be refused by its
  // kind.
  ASSERT_EQ(mkfifo((root / "fifo").c_str(), 0600), 0);
  result = Run();
  EXPECT_EQ(result.code, kExitBadInput);
  EXPECT_NE(result.error.find("not a file or a folder"), std::string::npos) << result.error;
  fs::remove(root / "fifo");

  // A link to a folder elsewhere is walked under its name below the root.
  fs::create_directories(dir.Path() / "shared");
  std::ofstream(dir.Path() / "shared" / "s.txt") << "s";
  fs::create_directory_symlink(dir.Path() / "shared", root / "linked");
  result = Run({u"linked"});
  ASSERT_EQ(result.code, kExitOk) << result.error;
  EXPECT_EQ(Names(result), std::vector<std::u16string>{u"linked\\s.txt"});
}

// The listing tells a link only as a link: what it leads to decides.
TEST_F(GatherFixture, LinksInAWalkAreWhatTheyLeadTo) {
  fs::create_symlink(root / "b.txt", root / "to-b");
  fs::create_directory_symlink(root / "a" / "m", root / "to-m");
  GatherResult result = Run();
  ASSERT_EQ(result.code, kExitOk) << result.error;
  const std::vector<std::u16string> expected = {u"Z.txt",       u"a\\c.txt",  u"a\\m\\deep.bin", u"a\\z.txt",
                                                u"b.txt",       u"c\\keep.txt", u"c\\x.tmp",      u"empty.dat",
                                                u"to-b",        u"to-m\\deep.bin", u"资源\\图.png"};
  EXPECT_EQ(Names(result), expected);
  // Must be fatal, since index 8 is read next.
  ASSERT_EQ(result.files.size(), expected.size());
  // The link keeps its own path, yet the size is the 3 bytes of b.txt that it leads to.
  EXPECT_EQ(result.files[8].fullPath, test::FromPath(root / "to-b"));
  EXPECT_EQ(result.files[8].size, 3);

  // The target does not exist, which counts as a read failure rather than bad input. Excluding the
  // link by name lets the run succeed.
  fs::create_symlink(root / "gone", root / "dangling");
  result = Run();
  EXPECT_EQ(result.code, kExitIoFailure);
  EXPECT_NE(result.error.find("cannot read " + QuotedPath(root / "dangling")), std::string::npos) << result.error;
  EXPECT_EQ(Run({}, {u"dangling"}).code, kExitOk);
}
#endif

}  // namespace
}  // namespace tarnwick
