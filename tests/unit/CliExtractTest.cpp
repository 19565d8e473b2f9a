#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "cli/Commands.h"
#include "cli/common/PathText.h"
#include "cli/extract/ExtractName.h"
#include "cli/extract/ExtractWrite.h"
#include "support/CaseTrace.h"
#include "support/ExtractFixture.h"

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
    EXPECT_EQ(ExtractNameRefusal(name), checked.refusal);  // what pack asks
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
    EXPECT_EQ(ExtractNameRefusal(c.name), "");
  }
}

// Windows reaches a file through its short name too; only there is a part of
// that shape refused.
TEST(ExtractName, ShortNameShapesAreRefusedUnderWindowsRules) {
  ExtractNameRules windows;
  windows.refuseShortNames = true;
  const struct {
    std::u16string name;
    bool shortShape;
  } cases[] = {
      {u"PROGRA~1", true},         {u"progra~1\\x.txt", true}, {u"sub\\DATA~12.BIN", true},
      {u"~1", true},               {u"AB12C~1.TX", true},      {u"report~2023.txt", false},
      {u"a~b.txt", false},         {u"x~1.long", false},       {u"abc~", false},
      {u"~", false},               {u"a.b.~1", false},         {u"TOOLONGNA~1", false},
  };
  for (const auto& c : cases) {
    const std::string shown(c.name.begin(), c.name.end());
    EXPECT_EQ(CheckExtractName(c.name, windows).refusal.empty(), !c.shortShape) << shown;
    EXPECT_EQ(CheckExtractName(c.name, ExtractNameRules{}).refusal, "") << shown;
  }
}

using test::ExtractFixture;
using test::Tree;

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

// Entries of one folder share the checks of its folders; an entry refused
// between them, or a file that takes a folder's name, must still be met.
TEST_F(ExtractFixture, EachClashIsNamedWhateverCameBetween) {
  const struct {
    std::vector<test::BuiltRecord> records;
    std::vector<std::string> refusals;  // in order; nothing else refused
  } cases[] = {
      {{{u"d\\a", "1"}, {u"d\\b", "2"}, {u"d\\b", "3"}},
       {R"(refusing 'd\b': it lands on the same file as 'd\b')"}},
      {{{u"d\\a", "1"}, {u"d", "2"}, {u"d\\b", "3"}},
       {R"(refusing 'd': it lands on a folder that 'd\a' needs)"}},
      {{{u"x", "1"}, {u"x\\y\\a", "2"}, {u"x\\y\\b", "3"}},
       {R"(refusing 'x\y\a': it needs a folder where 'x' lands)",
        R"(refusing 'x\y\b': it needs a folder where 'x' lands)"}},
      {{{u"a\\b\\c", "1"}, {u"a\\b", "2"}, {u"a\\b\\d", "3"}, {u"a", "4"}},
       {R"(refusing 'a\b': it lands on a folder that 'a\b\c' needs)",
        R"(refusing 'a': it lands on a folder that 'a\b\c' needs)"}},
      {{{u"p\\q", "1"}, {u"p\\r\\s", "2"}, {u"p\\q\\t", "3"}, {u"p\\r\\u", "4"}},
       {R"(refusing 'p\q\t': it needs a folder where 'p\q' lands)"}},
      {{{u"ab\\c", "1"}, {u"a\\bc", "2"}, {u"a\\bc\\d", "3"}},
       {R"(refusing 'a\bc\d': it needs a folder where 'a\bc' lands)"}},
  };
  for (const auto& c : cases) {
    CASE_TRACE(c.refusals.front());
    WritePackage(c.records);
    EXPECT_EQ(Extract(), 1);
    EXPECT_FALSE(fs::exists(out));
    size_t from = 0;
    for (const std::string& refusal : c.refusals) {
      const size_t at = console.err.find(refusal, from);
      ASSERT_NE(at, std::string::npos) << refusal << "\nin\n" << console.err;
      from = at + refusal.size();
    }
    size_t count = 0;
    for (size_t at = console.err.find("refusing"); at != std::string::npos; at = console.err.find("refusing", at + 1)) {
      ++count;
    }
    EXPECT_EQ(count, c.refusals.size()) << console.err;
  }
}

TEST_F(ExtractFixture, ExistingFilesNeedForceAndThePackageIsNeverOverwritten) {
  fs::create_directories(out);
  std::ofstream(out / "a.txt") << "old";
  WritePackage({{u"a.txt", "new"}, {u"b.txt", "b"}}, package);
  EXPECT_EQ(Extract(), 1);
  EXPECT_EQ(console.err, "tarnwick-cli: refusing 'a.txt': " + QuotedPath(out / "a.txt") +
                             " exists\n"
                             "tarnwick-cli: 1 file exists already; --force replaces it\n"
                             "tarnwick-cli: nothing was extracted\n");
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

// Extracting again named each file with "--force replaces it" and nothing
// past them; the way out is said once, after the lines it answers.
TEST_F(ExtractFixture, ExtractingAgainNamesEachFileAndForceOnce) {
  WritePackage({{u"a.txt", "a"}, {u"sub\\b.txt", "b"}, {u"c.txt", "c"}}, package);
  ASSERT_EQ(Extract(), 0) << console.err;
  EXPECT_EQ(console.out, "extracted 3 files into " + QuotedPath(out) + "\n");
  fs::remove(out / "c.txt");
  EXPECT_EQ(Extract(), 1);
  EXPECT_EQ(console.err, "tarnwick-cli: refusing 'a.txt': " + QuotedPath(out / "a.txt") +
                             " exists\n"
                             "tarnwick-cli: refusing 'sub\\b.txt': " +
                             QuotedPath(out / "sub" / "b.txt") +
                             " exists\n"
                             "tarnwick-cli: 2 files exist already; --force replaces them\n"
                             "tarnwick-cli: nothing was extracted\n");
  ASSERT_EQ(Extract({u"--force"}), 0) << console.err;
  EXPECT_EQ(console.out, "extracted 3 files into " + QuotedPath(out) + "\n");
  ASSERT_EQ(Extract({u"--force", u"c.txt"}), 0) << console.err;
  EXPECT_EQ(console.out, "extracted 1 file into " + QuotedPath(out) + "\n");
}

TEST_F(ExtractFixture, ChosenNamesAloneAndUnknownNamesRefused) {
  WritePackage({{u"a.txt", "a"}, {u"sub\\b.txt", "b"}, {u"c.txt", "c"}}, package);
  ASSERT_EQ(Extract({u"sub/b.txt", u"c.txt"}), 0) << console.err;
  EXPECT_FALSE(fs::exists(out / "a.txt"));
  EXPECT_EQ(Content(out / "sub" / "b.txt"), "b");
  EXPECT_EQ(Extract({u"missing.txt"}), 1);
  EXPECT_NE(console.err.find("'missing.txt' is not in the package"), std::string::npos);
}

TEST_F(ExtractFixture, DamagedPackageWritesNothing) {
  WritePackage({{u"a.txt", "alpha"}}, package);
  ASSERT_TRUE(test::SetFileSize(package, static_cast<int64_t>(fs::file_size(package)) - 1));
  EXPECT_EQ(Extract(), 1);
  EXPECT_NE(console.err.find("runs past the end"), std::string::npos) << console.err;
  EXPECT_FALSE(fs::exists(out));
}

#ifndef _WIN32
// A link in DIR, whatever it leads to, is never followed: every entry that
// would pass through one is refused before anything is written.
TEST_F(ExtractFixture, LinksOnThePathAreRefusedBeforeAnyWrite) {
  const fs::path elsewhere = dir.Path() / "elsewhere";
  const struct {
    const char* link;   // below out
    fs::path target;    // relative targets are taken from the link's folder
    std::u16string entry;
  } cases[] = {
      {"sub", elsewhere, u"sub\\pwn.txt"},
      {"up", "..", u"up\\pwn.txt"},
      {"a/b", elsewhere, u"a\\b\\pwn.txt"},
      {"gone", dir.Path() / "nothing", u"gone\\pwn.txt"},
      {"loop", "loop", u"loop\\pwn.txt"},
  };
  for (const auto& c : cases) {
    for (const bool force : {false, true}) {
      fs::remove_all(out);
      fs::remove_all(elsewhere);
      fs::create_directories(elsewhere);
      fs::create_directories((out / c.link).parent_path());
      fs::create_directory_symlink(c.target, out / c.link);
      WritePackage({{u"first.txt", "first"}, {c.entry, "escaped"}});
      const std::set<fs::path> before = Tree(dir.Path());
      EXPECT_EQ(Extract(force ? std::vector<std::u16string>{u"--force"} : std::vector<std::u16string>{}), 1)
          << c.link;
      EXPECT_NE(console.err.find("is a link"), std::string::npos) << console.err;
      EXPECT_EQ(Tree(dir.Path()), before) << c.link << ": nothing is written, not even the first entry";
    }
  }
}

// At the file's own place a link is refused without --force, dangling or not,
// and replaced with it, never followed.
TEST_F(ExtractFixture, ALinkAtTheFilesPlaceNeedsForceAndIsReplaced) {
  const fs::path elsewhere = dir.Path() / "elsewhere";
  fs::create_directories(elsewhere);
  WriteText(elsewhere / "target.txt", "keep");
  for (const fs::path& target : {elsewhere / "target.txt", elsewhere / "nothing.txt"}) {
    fs::remove_all(out);
    fs::create_directories(out);
    fs::create_symlink(target, out / "y.txt");
    WritePackage({{u"y.txt", "new"}});
    EXPECT_EQ(Extract(), 1);
    EXPECT_TRUE(fs::is_symlink(out / "y.txt"));
    ASSERT_EQ(Extract({u"--force"}), 0) << console.err;
    EXPECT_FALSE(fs::is_symlink(out / "y.txt"));
    EXPECT_EQ(Content(out / "y.txt"), "new");
  }
  EXPECT_EQ(Content(elsewhere / "target.txt"), "keep");
  EXPECT_FALSE(fs::exists(elsewhere / "nothing.txt"));
}

// The same faults arriving between the checks and the writing: another
// program changes DIR while the package is extracted.
TEST_F(ExtractFixture, ChangesMadeDuringExtractionAreRefusedNotFollowedOrOverwritten) {
  const fs::path elsewhere = dir.Path() / "elsewhere";
  const struct {
    const char* what;
    bool force;
    std::function<void()> change;  // run just before "sub\\b.txt" is written
    const char* message;
  } cases[] = {
      {"a link replaces a folder", false,
       [&] {
         fs::rename(out / "sub", out / "moved");
         fs::create_directory_symlink(elsewhere, out / "sub");
       },
       "is a link"},
      {"a link replaces a folder, with --force", true,
       [&] {
         fs::rename(out / "sub", out / "moved");
         fs::create_directory_symlink(elsewhere, out / "sub");
       },
       "is a link"},
      {"a file takes the name", false, [&] { WriteText(out / "sub" / "b.txt", "theirs"); }, "was taken"},
      {"a file takes the name, with --force", true,
       [&] {
         // Made before the old one goes, so that it cannot reuse its number.
         WriteText(out / "sub" / "b.new", "theirs");
         fs::rename(out / "sub" / "b.new", out / "sub" / "b.txt");
       },
       "changed since the checks"},
  };
  for (const auto& c : cases) {
    fs::remove_all(out);
    fs::remove_all(elsewhere);
    fs::create_directories(elsewhere);
    if (c.force) {
      fs::create_directories(out / "sub");
      WriteText(out / "sub" / "b.txt", "old");
    }
    WritePackage({{u"sub\\a.txt", "a"}, {u"sub\\b.txt", "b"}, {u"c.txt", "c"}});
    test::BeforeWriteHook hook([&](const std::u16string& name) {
      if (name == u"sub\\b.txt") c.change();
    });
    EXPECT_EQ(Extract(c.force ? std::vector<std::u16string>{u"--force"} : std::vector<std::u16string>{}), 1)
        << c.what;
    EXPECT_NE(console.err.find(c.message), std::string::npos) << c.what << ": " << console.err;
    EXPECT_TRUE(fs::is_empty(elsewhere)) << c.what;
    EXPECT_EQ(Content(out / "c.txt"), "c") << c.what << ": later entries go on";
    if (fs::exists(out / "sub" / "b.txt") && !fs::is_symlink(out / "sub")) {
      EXPECT_EQ(Content(out / "sub" / "b.txt"), "theirs") << c.what;
    }
    for (const auto& entry : fs::recursive_directory_iterator(out)) {
      EXPECT_NE(entry.path().extension(), ".tmp") << c.what << ": no temporary file is left";
    }
  }
}
#endif

// Small entries are copied out of one read of the package, larger ones
// straight through, and consecutive entries share their held folders: every
// size around those bounds, in folders left and come back to, arrives whole.
TEST_F(ExtractFixture, EntriesAroundTheReadWindowArriveWholeInTheirFolders) {
  constexpr size_t kWindow = 256 * 1024;
  const size_t sizes[] = {0, 1, kWindow - 1, kWindow, kWindow + 1, 3, 2 * kWindow + 7, 5, kWindow / 2, kWindow / 2};
  const char* const folders[] = {"a", "a", "b", "a", "a\\deep", "a", "b", "", "b", "b"};
  std::vector<test::BuiltRecord> records;
  uint32_t state = 12345;
  for (size_t k = 0; k < std::size(sizes); ++k) {
    std::string data(sizes[k], '\0');
    for (char& c : data) {
      state = state * 1103515245 + 12345;
      c = static_cast<char>(state >> 16);
    }
    const std::string folder = folders[k];
    const std::string name = (folder.empty() ? "" : folder + "\\") + "f" + std::to_string(k);
    records.push_back({std::u16string(name.begin(), name.end()), data});
  }
#ifndef _WIN32
  // Too long for "." + 8 digits + ".tmp" after it: a larger file's temporary name is the short one.
  records.push_back({std::u16string(250, u'n'), std::string(kWindow + 9, 'n')});
#endif
  WritePackage(records);
  ASSERT_EQ(Extract(), 0) << console.err;
  size_t files = 0;
  for (const test::BuiltRecord& record : records) {
    std::u16string name = record.name;
    for (char16_t& c : name) {
      if (c == u'\\') c = u'/';
    }
    EXPECT_EQ(Content(out / test::ToPath(name)), record.data) << std::string(name.begin(), name.end());
    ++files;
  }
  size_t found = 0;
  for (const fs::path& path : Tree(out)) found += fs::is_regular_file(path) ? 1 : 0;
  EXPECT_EQ(found, files) << "no temporary file is left";
}

// A folder moved away between two entries, with a new folder made at its
// name, takes the later entries: a folder held for the entry before serves
// the next only while it still stands at its name.
TEST_F(ExtractFixture, AFolderReplacedDuringExtractionTakesTheLaterEntries) {
  WritePackage({{u"sub\\a.txt", "a"}, {u"sub\\b.txt", "b"}, {u"sub\\c.txt", "c"}});
  test::BeforeWriteHook hook([&](const std::u16string& name) {
    if (name != u"sub\\b.txt") return;
    fs::rename(out / "sub", out / "moved");
    fs::create_directory(out / "sub");
  });
  ASSERT_EQ(Extract(), 0) << console.err;
  EXPECT_EQ(Content(out / "moved" / "a.txt"), "a");
  EXPECT_EQ(Content(out / "sub" / "b.txt"), "b");
  EXPECT_EQ(Content(out / "sub" / "c.txt"), "c");
  EXPECT_FALSE(fs::exists(out / "moved" / "b.txt"));
  EXPECT_FALSE(fs::exists(out / "sub" / "a.txt"));
}

#ifndef _WIN32
// Small files get their name only once whole, larger ones through a named
// temporary file: both end with the mode a new file gets (0666 less the umask).
TEST_F(ExtractFixture, SmallAndLargeFilesGetTheModeOfANewFile) {
  WritePackage({{u"small.txt", "small"}, {u"large.bin", std::string(600 * 1024, 'x')}});
  const mode_t mask = umask(027);
  const int code = Extract();
  umask(mask);
  ASSERT_EQ(code, 0) << console.err;
  for (const char* name : {"small.txt", "large.bin"}) {
    struct stat st;
    ASSERT_EQ(stat((out / name).c_str(), &st), 0) << name;
    EXPECT_EQ(st.st_mode & 07777, 0640u) << name;
  }
}
#endif

// A name the file system cannot hold is found with the other checks, not
// after earlier files were written.
TEST_F(ExtractFixture, NamesTooLongForTheFileSystemAreRefusedBeforeAnyWrite) {
  const std::vector<std::u16string> tooLong = {
      std::u16string(256, u'n'),
      u"sub\\" + std::u16string(256, u'n') + u"\\x.txt",
#ifndef _WIN32
      std::u16string(86, u'资'),  // 86 units, 258 bytes of UTF-8
#endif
  };
  for (const std::u16string& name : tooLong) {
    WritePackage({{u"first.txt", "first"}, {name, "long"}});
    EXPECT_EQ(Extract(), 1);
    EXPECT_NE(console.err.find("path part is"), std::string::npos) << console.err;
    EXPECT_FALSE(fs::exists(out));
  }
}

// Names spelled with '/' are keyed by a copy joined with '\\', the others by
// their own text: both kinds meet in one folder and clash with each other.
TEST_F(ExtractFixture, NamesSpelledWithSlashesShareFoldersAndClashesWithTheOthers) {
  WritePackage({{u"d/a", "1"}, {u"d\\b", "2"}, {u"d/e/f", "3"}, {u"d\\e\\g", "4"}, {u"d/e\\h", "5"}});
  ASSERT_EQ(Extract(), 0) << console.err;
  EXPECT_EQ(Content(out / "d" / "a"), "1");
  EXPECT_EQ(Content(out / "d" / "b"), "2");
  EXPECT_EQ(Content(out / "d" / "e" / "f"), "3");
  EXPECT_EQ(Content(out / "d" / "e" / "g"), "4");
  EXPECT_EQ(Content(out / "d" / "e" / "h"), "5");

  const struct {
    std::vector<test::BuiltRecord> records;
    std::string refusal;
  } cases[] = {
      {{{u"d\\a", "1"}, {u"d/a", "2"}}, R"(refusing 'd/a': it lands on the same file as 'd\a')"},
      {{{u"d/x/a", "1"}, {u"d\\x", "2"}}, R"(refusing 'd\x': it lands on a folder that 'd/x/a' needs)"},
      {{{u"d/x", "1"}, {u"d/x/y/a", "2"}}, R"(refusing 'd/x/y/a': it needs a folder where 'd/x' lands)"},
  };
  for (const auto& c : cases) {
    CASE_TRACE(c.refusal);
    fs::remove_all(out);
    WritePackage(c.records);
    EXPECT_EQ(Extract(), 1);
    EXPECT_NE(console.err.find(c.refusal), std::string::npos) << console.err;
    EXPECT_FALSE(fs::exists(out));
  }
}

#ifndef _WIN32
// Linux takes a name part of at most 255 bytes of UTF-8: a pair of
// surrogates is four of them, a two-unit character two.
TEST_F(ExtractFixture, PartsAreMeasuredInUtf8Bytes) {
  std::u16string pairs63;
  for (int k = 0; k < 63; ++k) pairs63 += u"\U0001F600";
  const struct {
    std::u16string part;
    size_t bytes;
  } cases[] = {
      {pairs63 + u"abc", 255},
      {pairs63 + u"\U0001F600", 256},
      {std::u16string(127, u'\u00E9') + u"a", 255},
      {std::u16string(128, u'\u00E9'), 256},
  };
  for (const auto& c : cases) {
    CASE_TRACE(c.bytes);
    fs::remove_all(out);
    WritePackage({{u"sub\\" + c.part, "x"}});
    const int code = Extract();
    if (c.bytes <= 255) {
      EXPECT_EQ(code, 0) << console.err;
      EXPECT_TRUE(fs::exists(out) && Tree(out).size() == 2u);
    } else {
      EXPECT_EQ(code, 1);
      EXPECT_NE(console.err.find("a path part is " + std::to_string(c.bytes) + " bytes"), std::string::npos)
          << console.err;
      EXPECT_FALSE(fs::exists(out));
    }
  }
}
#endif

// Counts the reads that reach the package.
class CountingSource : public pak::ByteSource {
 public:
  explicit CountingSource(const std::vector<uint8_t>& bytes) : m_inner(bytes.data(), bytes.size()) {}
  uint64_t Size() const override { return m_inner.Size(); }
  bool ReadAt(uint64_t offset, uint8_t* out, size_t size) override {
    ++reads;
    return m_inner.ReadAt(offset, out, size);
  }
  int reads = 0;

 private:
  pak::MemorySource m_inner;
};

// Small entries are unscrambled inside the window they were read into: what
// was handed out and changed there is never handed out again.
TEST(ReadAhead, HandsOutEachRangeOnceFromOneRead) {
  std::vector<uint8_t> bytes(1000);
  for (size_t k = 0; k < bytes.size(); ++k) bytes[k] = static_cast<uint8_t>(k * 7 + 3);
  CountingSource source(bytes);
  ReadAhead reads(source);
  const auto same = [&](const uint8_t* got, size_t at, size_t size) {
    return got && std::equal(got, got + size, bytes.begin() + static_cast<std::ptrdiff_t>(at));
  };

  uint8_t* first = reads.Take(0, 10);
  ASSERT_TRUE(same(first, 0, 10));
  std::fill(first, first + 10, uint8_t{0xEE});
  EXPECT_TRUE(same(reads.Take(10, 20), 10, 20));
  EXPECT_TRUE(same(reads.Take(40, 960), 40, 960)) << "a gap is skipped inside the window";
  EXPECT_EQ(source.reads, 1);

  uint8_t again[10] = {};
  ASSERT_TRUE(reads.ReadAt(0, again, 10));
  EXPECT_TRUE(same(again, 0, 10)) << "a range handed out is read anew, not served changed";
  EXPECT_EQ(source.reads, 2);
  EXPECT_TRUE(same(reads.Take(5, 10), 5, 10));
  EXPECT_EQ(source.reads, 2);

  EXPECT_EQ(reads.Take(995, 10), nullptr) << "past the end";
  EXPECT_EQ(reads.Take(0, ReadAhead::kWindow), nullptr) << "as large as the window";
}

}  // namespace
}  // namespace tarnwick
