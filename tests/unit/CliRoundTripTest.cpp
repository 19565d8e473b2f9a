/*
 * Packs small folder trees and checks what the other commands make of the result: list, verify and
 * extract have to agree with the files that went in. Most tests call RunCli in the test process
 * with a fake console, which supplies the password and collects both outputs. A separate parser,
 * test::ParsePackage, reads the packages as well, so an error shared by pack and extract does not
 * pass unseen. Where the built program is available, further tests run it as a process of its own,
 * for real arguments, exit codes and relative paths.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

#include "cli/Commands.h"
#include "cli/common/PathText.h"
#include "cli/extract/ExtractName.h"
#include "cli/common/JsonText.h"
#include "pack/PackFormat.h"
#include "platform/Text.h"
#include "support/CaseTrace.h"
#include "support/FakeConsole.h"
#include "support/PackReader.h"
#include "support/RunProgram.h"
#include "support/TempDir.h"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;
using test::FromPath;
using test::ReadAll;

// Every file below a folder by its relative path, with its bytes.
std::map<std::u16string, std::vector<uint8_t>> Snapshot(const fs::path& folder) {
  std::map<std::u16string, std::vector<uint8_t>> files;
  // A folder that does not exist counts as empty, so the round trip of the empty tree holds
  // whether or not extract makes its destination.
  if (!fs::exists(folder)) return files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    // Folders are left out, so an empty one, such as a/hollow below, makes no difference to a
    // comparison.
    if (entry.is_regular_file()) files[FromPath(entry.path().lexically_relative(folder))] = ReadAll(entry.path());
  }
  return files;
}

// make fills root below the folder it is given; the name labels the tree in a failure message.
struct Tree {
  const char* name;
  std::function<void(test::TempDir&)> make;
};

const Tree kTrees[] = {
    {"empty", [](test::TempDir& d) { fs::create_directories(d.Path() / "root"); }},
    {"zero-size files",
     [](test::TempDir& d) {
       d.Write(u"root/empty1", "");
       // The length is given because the first byte is a zero, which would end a plain C string at
       // once and leave the file empty.
       d.Write(u"root/mid.bin", std::string("\0\x01\xFE\xFF", 4));
       d.Write(u"root/sub/empty2", "");
     }},
    {"Chinese names",
     [](test::TempDir& d) {
       d.Write(u"root/资源/图片/角色.png", "png bytes");
       // 70000 bytes are more than 64 KiB, so a size or a buffer limited to 16 bits would show.
       d.Write(u"root/音乐.ogg", std::string(70000, '\x5A'));
       d.Write(u"root/说明 文件.txt", "说明");
     }},
    {"nested folders",
     [](test::TempDir& d) {
       d.Write(u"root/a/b/c/d/e/f.txt", "deep");
       d.Write(u"root/a/b/x.txt", "x");
       d.Write(u"root/a/z.txt", "z");
       d.Write(u"root/top.txt", "top");
       // An empty folder has no record in a package: the test expects as many records as there are
       // files.
       fs::create_directories(d.Path() / "root" / "a" / "hollow");
     }},
#ifndef _WIN32
    // Platform-neutral, and slow under Wine: the native run covers it.
    {"9999 files",
     [](test::TempDir& d) {
       // Files 0 to 9998 go into d0 to d99, a hundred to a folder and 99 in the last. The folder
       // is made when its first file comes, at each i that divides by 100.
       for (int i = 0; i < 9999; ++i) {
         const fs::path folder = d.Path() / "root" / ("d" + std::to_string(i / 100));
         if (i % 100 == 0) fs::create_directories(folder);
         std::ofstream(folder / ("f" + std::to_string(i))) << i;
       }
     }},
#endif
};

// root is made from dir, so dir has to stand first. Tests that work through several trees point
// root at a new temporary folder each time, and Pack follows it.
struct CliFixture : ::testing::Test {
  test::TempDir dir;
  fs::path root = dir.Path() / "root";
  test::FakeConsole console;

  // Starts from a new console, so out and err belong to this call alone. A password line only
  // fills the input; unlike Pack, this does not add --password-stdin, and the caller has to pass
  // it.
  int Cli(std::vector<std::u16string> args, const char* passwordLine = nullptr) {
    console = test::FakeConsole();
    if (passwordLine) {
      console.hasInput = true;
      console.inputLine = passwordLine;
    }
    return RunCli(args, console);
  }
  int Pack(const fs::path& out, std::vector<std::u16string> more = {}) {
    std::vector<std::u16string> args = {u"pack", FromPath(root), u"-o", FromPath(out), u"--password-stdin"};
    args.insert(args.end(), more.begin(), more.end());
    return Cli(args, "密码");
  }
};

TEST_F(CliFixture, RoundTripOverTreesGivesTheSameFilesAndRepeatableBytes) {
  for (const Tree& tree : kTrees) {
    CASE_TRACE(tree.name);
    // Each tree has its own folder, removed at the end of the pass, so files of one tree cannot
    // turn up in the next.
    test::TempDir work;
    root = work.Path() / "root";
    tree.make(work);
    const fs::path first = work.Path() / "first.pak", second = work.Path() / "second.pak";
    ASSERT_EQ(Pack(first), 0) << console.err;
    ASSERT_EQ(Pack(second), 0) << console.err;
    // Packing the same tree twice has to give the same bytes, so nothing that changes between
    // runs, such as the time, may get into a package.
    EXPECT_EQ(ReadAll(first), ReadAll(second));

    const test::ReadPackage read = test::ParsePackage(ReadAll(first));
    EXPECT_EQ(read.defect, "");
    EXPECT_EQ(read.packKey, MakePackKey(u"密码"));
    const auto original = Snapshot(root);
    // One record for each file. With the empty tree both counts are 0, and the package must still
    // be sound.
    EXPECT_EQ(read.records.size(), original.size());

    // Neither verify nor extract is given a password: the key is stored in the package itself.
    ASSERT_EQ(Cli({u"verify", FromPath(first)}), 0) << console.err;
    const fs::path out = work.Path() / "out";
    ASSERT_EQ(Cli({u"extract", FromPath(first), u"-C", FromPath(out)}), 0) << console.err;
    // Written as a plain == inside EXPECT_TRUE, so that a failure does not print the bytes of
    // whole trees.
    EXPECT_TRUE(Snapshot(out) == original);
  }
}

TEST_F(CliFixture, ListShowsKeyCountAndEveryRecord) {
  dir.Write(u"root/a.txt", "alpha");
  dir.Write(u"root/子/q.bin", "");
  const fs::path pak = dir.Path() / "l.pak";
  ASSERT_EQ(Pack(pak), 0) << console.err;
  const std::string key = std::to_string(MakePackKey(u"密码"));
  ASSERT_EQ(Cli({u"list", FromPath(pak)}), 0);
  // The data of a.txt starts at 68 and is 5 bytes long, so the next entry starts at 68 + 5 = 73.
  // An empty file still has an offset, the place where its data would begin.
  EXPECT_EQ(console.out, "key " + key + "\ncount 2\na.txt\t5\t68\n子\\q.bin\t0\t73\n");
  ASSERT_EQ(Cli({u"list", FromPath(pak), u"--json"}), 0);
  EXPECT_EQ(console.out, "{\"key\": " + key +
                             ", \"count\": 2, \"records\": [\n"
                             "  {\"name\": \"a.txt\", \"size\": 5, \"offset\": 68},\n"
                             "  {\"name\": \"子\\\\q.bin\", \"size\": 0, \"offset\": 73}\n]}\n");
  // Names no file system allows still come out as valid JSON.
  // Strict parsers refuse an escaped lone surrogate: it becomes U+FFFD, and
  // the exact units go beside the name.
  EXPECT_EQ(JsonString(u"a\"b\x01\xD800\U0001F600"), "\"a\\\"b\\u0001\\uFFFD\U0001F600\"");
  // Messages name an entry as list shows it, a lone surrogate still exactly.
  EXPECT_EQ(QuotedName(u"cache\\c\x01.dat"), "'cache\\c?.dat'");
  // The emoji is a proper surrogate pair and is printed as one character. 0xD800 is followed by
  // another high half and 0xDC80 follows a complete pair, so both stand alone and are written as
  // escapes.
  EXPECT_EQ(QuotedName(u"a\xD800\U0001F600\xDC80"), "'a\\uD800\U0001F600\\uDC80'");
}

TEST_F(CliFixture, ListOfAPackageBrokenPastItsDirectoryPrintsItAndFails) {
  dir.Write(u"root/a.txt", "alpha");
  const fs::path pak = dir.Path() / "b.pak";
  ASSERT_EQ(Pack(pak), 0) << console.err;
  // Both sizes are worked out here, before the loop changes the file, so the second case means one
  // byte more than the package as packed, not than the one cut short.
  const struct {
    const char* what;
    uintmax_t size;
    const char* warning;
  } cases[] = {
      {"data cut short", fs::file_size(pak) - 1, "runs past the end"},
      {"a byte too many", fs::file_size(pak) + 1, "the layout ends at"},
  };
  for (const auto& c : cases) {
    CASE_TRACE(c.what);
    // In the second case the file grows from one byte short to one byte long. The directory at the
    // front stays intact in both, which is why the entry can still be listed.
    ASSERT_TRUE(test::SetFileSize(pak, static_cast<int64_t>(c.size)));
    EXPECT_EQ(Cli({u"list", FromPath(pak)}), 1);
    EXPECT_NE(console.out.find("a.txt\t5\t"), std::string::npos) << console.out;
    // A result of 0 means that the error text begins with the warning, not merely that it contains
    // one.
    EXPECT_EQ(console.err.find("tarnwick-cli: warning: "), 0u) << console.err;
    EXPECT_NE(console.err.find(c.warning), std::string::npos) << console.err;
  }
}

TEST_F(CliFixture, PasswordComesFromInputOrAHiddenPromptTypedTwice) {
  dir.Write(u"root/a.txt", "a");
  const fs::path pak = dir.Path() / "p.pak";
  const std::vector<std::u16string> args = {u"pack", FromPath(root), u"-o", FromPath(pak)};

  // A new console has neither input nor a terminal, so there is nowhere to ask for a password. The
  // run has to fail, name the option that helps and write nothing.
  console = test::FakeConsole();
  EXPECT_EQ(RunCli(args, console), 1) << "no terminal";
  EXPECT_NE(console.err.find("--password-stdin"), std::string::npos);
  EXPECT_FALSE(fs::exists(pak));

  console = test::FakeConsole();
  console.terminal = true;
  // Two different entries have to end the run, since a mistyped hidden password would otherwise go
  // unnoticed.
  console.typed = {u"one", u"two"};
  EXPECT_EQ(RunCli(args, console), 1);
  EXPECT_NE(console.err.find("differ"), std::string::npos);

  console = test::FakeConsole();
  console.terminal = true;
  console.typed = {u"秘密", u"秘密"};
  ASSERT_EQ(RunCli(args, console), 0) << console.err;
  EXPECT_EQ(test::ParsePackage(ReadAll(pak)).packKey, MakePackKey(u"秘密"));
  EXPECT_NE(console.err.find("1/1 files"), std::string::npos) << "progress on a terminal: " << console.err;

  // As in the dialog, only 31 units count.
  const std::string longPassword(40, 'p');
  // The first four arguments are used again with the flag added. Of the 40 letters only the first
  // 31 make the key, so the result equals that of a password of 31 letters.
  EXPECT_EQ(Cli({args[0], args[1], args[2], args[3], u"--password-stdin"}, longPassword.c_str()), 0);
  EXPECT_EQ(test::ParsePackage(ReadAll(pak)).packKey, MakePackKey(std::u16string(31, u'p')));
  // The flag is given but no line comes in, which must not pass for an empty password.
  EXPECT_EQ(Cli({args[0], args[1], args[2], args[3], u"--password-stdin"}), 1) << "empty standard input";

  // Typed twice, an empty password is meant, as in the dialog.
  console = test::FakeConsole();
  console.terminal = true;
  console.typed = {u"", u""};
  ASSERT_EQ(RunCli(args, console), 0) << console.err;
  // The empty password gives key 0.
  EXPECT_EQ(test::ParsePackage(ReadAll(pak)).packKey, 0);
}

// "1 files", and a dry run that said "into" a package it did not write.
TEST_F(CliFixture, ClosingLinesAgreeWithTheirCounts) {
  // The two rows mix singular and plural: one file with 5 bytes, then two files with 1 byte in
  // all. An empty file counts as a file but adds no bytes, so each number needs a word form of its
  // own.
  const struct {
    std::vector<std::pair<std::u16string, std::string>> tree;
    const char* files;
    const char* counted;  // files and bytes
    const char* entries;  // as verify counts them
    const char* these;    // as --if-changed names them
  } cases[] = {
      {{{u"a.txt", "alpha"}}, "1 file", "1 file, 5 bytes", "1 entry, 5 data bytes", "this 1 file"},
      {{{u"a.txt", ""}, {u"b.txt", "b"}}, "2 files", "2 files, 1 byte", "2 entries, 1 data byte", "these 2 files"},
  };
  for (const auto& c : cases) {
    CASE_TRACE(c.counted);
    test::TempDir work;
    root = work.Path() / "root";
    for (const auto& [name, text] : c.tree) work.Write(u"root/" + name, text);
    const fs::path pak = work.Path() / "c.pak", out = work.Path() / "out";
    const std::string into = ", into " + QuotedPath(pak) + "\n";

    ASSERT_EQ(Cli({u"pack", FromPath(root), u"-o", FromPath(pak), u"--dry-run"}), 0) << console.err;
    // The leading line end shows that the closing line stands by itself after the listed files.
    EXPECT_NE(console.out.find("\nwould pack " + std::string(c.counted) + into), std::string::npos) << console.out;
    EXPECT_FALSE(fs::exists(pak));
    ASSERT_EQ(Pack(pak), 0) << console.err;
    EXPECT_EQ(console.out, "packed " + std::string(c.counted) + into);
    // The same tree and password give the same package, so --if-changed has to leave the file
    // alone and say so.
    ASSERT_EQ(Pack(pak, {u"--if-changed"}), 0) << console.err;
    EXPECT_EQ(console.out, "up to date: " + QuotedPath(pak) + " already holds " + c.these + "; left untouched\n");
    ASSERT_EQ(Cli({u"verify", FromPath(pak)}), 0) << console.err;
    // Searching backwards from position 0 can only match at the very start, so this tests how the
    // output begins.
    EXPECT_EQ(console.out.rfind(std::string("ok: ") + c.entries + ", ", 0), 0u) << console.out;
    ASSERT_EQ(Cli({u"extract", FromPath(pak), u"-C", FromPath(out)}), 0) << console.err;
    EXPECT_EQ(console.out, "extracted " + std::string(c.files) + " into " + QuotedPath(out) + "\n");
  }
}

TEST_F(CliFixture, DryRunListsAndNamesProblemsWithoutWriting) {
  dir.Write(u"root/a.txt", "12345");
#ifndef _WIN32
  // Longer than a Windows path can be, so only where it can be made.
  const bool longName = true;
  // The stored name is 130 + 1 + 130 = 261 units long with its separator, the length the message
  // below reports.
  dir.Write(u"root/" + std::u16string(130, u'x') + u"/" + std::u16string(130, u'y'), "long");
#else
  const bool longName = false;
#endif
  const fs::path inside = root / "out.pak";
  // The destination lies inside the root, so the walk over the tree finds it as one more file, of
  // 16 bytes.
  std::ofstream(inside) << "an older package";

  EXPECT_EQ(Cli({u"pack", FromPath(root), u"-o", FromPath(inside), u"--dry-run"}), 1);
  EXPECT_NE(console.out.find("5\ta.txt\n"), std::string::npos) << console.out;
  // 5 bytes of a.txt and 16 of the old package make 21; the 4 bytes of the long name's file make
  // it 25. The destination is counted although it is also named as a problem.
  EXPECT_NE(console.out.find(longName ? "3 files, 25 bytes" : "2 files, 21 bytes"), std::string::npos) << console.out;
  EXPECT_EQ(console.err.find("261 units long") != std::string::npos, longName) << console.err;
  EXPECT_NE(console.err.find("is the destination package itself"), std::string::npos) << console.err;
  EXPECT_EQ(ReadAll(inside), test::Bytes("an older package"));

  // The real pack refuses the destination and leaves it as it was.
  EXPECT_EQ(Pack(inside), 1);
  EXPECT_NE(console.err.find("is the destination package itself"), std::string::npos) << console.err;
  EXPECT_EQ(ReadAll(inside), test::Bytes("an older package"));
  // Once it is excluded, the destination is no longer one of its own sources and may be replaced.
  // The long name, a problem in the dry run, is only a warning here and its file is still packed.
  EXPECT_EQ(Pack(inside, {u"--exclude", u"out.pak"}), 0) << console.err;
  EXPECT_EQ(console.err.find("warning: the name") != std::string::npos, longName) << "packed with a warning";
  EXPECT_EQ(test::ParsePackage(ReadAll(inside)).records.size(), longName ? 2u : 1u);
}

#ifndef _WIN32
TEST_F(CliFixture, NamesEqualApartFromCaseAreAProblem) {
  // The folder and the file name both differ in case, so the whole stored path has to be compared,
  // not just its last part.
  dir.Write(u"root/Tex/A.png", "1");
  dir.Write(u"root/tex/a.png", "2");
  // A comparison that folds only the letters A to Z would miss this pair.
  dir.Write(u"root/Ä.txt", "3");
  dir.Write(u"root/ä.txt", "4");
  EXPECT_EQ(Cli({u"pack", FromPath(root), u"-o", FromPath(dir.Path() / "c.pak"), u"--dry-run"}), 1);
  EXPECT_NE(console.err.find("'Tex\\A.png' and 'tex\\a.png' differ only in case"), std::string::npos) << console.err;
  EXPECT_NE(console.err.find("'Ä.txt' and 'ä.txt' differ only in case"), std::string::npos) << console.err;
}
#endif

#ifndef _WIN32
// What pack takes, extract takes too: a name extract would refuse is a
// problem of a dry run and a warning of a real pack, judged by extract's own
// rule. (Windows cannot make these names at all.)
TEST_F(CliFixture, NamesExtractWouldRefuseAreProblemsAndWarnings) {
  // These are names that Windows keeps for devices, alone, with an extension or as a folder, then
  // characters it forbids in a name, and parts that end in a dot or a space.
  for (const char* made : {"nul.txt", "COM1", "Con/x.txt", "a:b", "q?.txt", "star*", "quote\"", "lt<", "gt>",
                           "pipe|", "ctl\x01", "trail.", "space ", "dir./f.txt", "dev/AUX .log"}) {
    CASE_TRACE(made);
    test::TempDir work;
    root = work.Path() / "root";
    work.Write(u"root/fine.txt", "fine");
    work.Write(Utf8ToUtf16(std::string("root/") + made), "odd");
    std::u16string stored = Utf8ToUtf16(made);
    // A package stores '\' between the parts, so the name is put in that form before extract's
    // rule is asked about it.
    for (char16_t& c : stored) {
      if (c == u'/') c = u'\\';
    }
    const std::string refusal = CheckExtractName(stored).refusal;
    // Without a refusal text the messages expected below would lack their reason, so a name the
    // rule accepts has to stop the test here.
    ASSERT_NE(refusal, "");
    // Printed as every name is: a control character shows as '?'.
    const std::string problem = "extract would refuse the name '" + PlainText(stored) + "': " + refusal + "\n";

    const fs::path pak = work.Path() / "odd.pak";
    // The same sentence comes twice: as a problem it makes the dry run return 1, as a warning it
    // lets the pack return 0 with both files stored.
    EXPECT_EQ(Cli({u"pack", FromPath(root), u"-o", FromPath(pak), u"--dry-run"}), 1);
    EXPECT_NE(console.err.find("problem: " + problem), std::string::npos) << console.err;
    EXPECT_EQ(Pack(pak), 0) << console.err;
    EXPECT_NE(console.err.find("warning: " + problem), std::string::npos) << console.err;
    EXPECT_EQ(test::ParsePackage(ReadAll(pak)).records.size(), 2u);
  }
}

// On Linux "a\\b" and "a/b" would both be stored as a\\b: the pack stops
// before writing anything, unless the odd name is excluded.
TEST_F(CliFixture, TwoFilesNeverShareAStoredName) {
  dir.Write(u"root/a/b", "folder file");
  // On Linux a backslash is an ordinary character, so this makes one file named a\b directly in
  // root, beside the folder a.
  std::ofstream(root / "a\\b") << "backslash file";
  const fs::path pak = dir.Path() / "dup.pak";
  EXPECT_EQ(Pack(pak), 1);
  EXPECT_NE(console.err.find("a\\b' holds a backslash"), std::string::npos) << console.err;
  EXPECT_FALSE(fs::exists(pak));
  EXPECT_EQ(Cli({u"pack", FromPath(root), u"-o", FromPath(pak), u"--dry-run"}), 1);

  // The '?' matches the backslash of the odd file but not the '/' between folder and file, so a/b
  // stays in the package. The data checked below shows which of the two was kept.
  ASSERT_EQ(Pack(pak, {u"--exclude", u"a?b"}), 0) << console.err;
  const test::ReadPackage read = test::ParsePackage(ReadAll(pak));
  ASSERT_EQ(read.records.size(), 1u);
  EXPECT_EQ(read.records[0].name, u"a\\b");
  EXPECT_EQ(read.records[0].data, test::Bytes("folder file"));
}

TEST_F(CliFixture, ListFileLinesThatAreNotUtf8AreErrorsNamingTheLine) {
  dir.Write(u"root/b/c.txt", "c");
  dir.Write(u"root/d.txt", "d");
  const fs::path pak = dir.Path() / "l.pak";
  // Decoded with substitutes, "b\xC0\xAFc.txt" became b/c.txt: another file.
  for (const char* line : {"b\xC0\xAF" "c.txt", "d.txt\xFF", "b\xED\xA0\x80", "\xE0\x80\xAF" "d.txt"}) {
    // The bad line is the third because the comment line is counted too. The bytes 0xC0 0xAF and
    // 0xE0 0x80 0xAF are overlong forms of '/', 0xED 0xA0 0x80 is a surrogate, and 0xFF does not
    // occur in UTF-8 at all. The stream closes at the end of the statement, so the list is
    // complete before Pack reads it.
    std::ofstream(dir.Path() / "list.txt", std::ios::binary) << "# first\nd.txt\n" << line << "\r\n";
    // d.txt on the line before is good, but one bad line has to refuse the whole list, not pack
    // the rest.
    EXPECT_EQ(Pack(pak, {u"@" + FromPath(dir.Path() / "list.txt")}), 1);
    EXPECT_NE(console.err.find("line 3 of the list file"), std::string::npos) << console.err;
    EXPECT_NE(console.err.find("is not valid UTF-8"), std::string::npos) << console.err;
    EXPECT_FALSE(fs::exists(pak));
  }
}
#endif

// Only the key's low byte scrambles; when it is 0 the data goes in as it is.
TEST_F(CliFixture, APasswordThatLeavesTheDataUnscrambledIsReported) {
  dir.Write(u"root/a.txt", "plain");
  const fs::path pak = dir.Path() / "k.pak";
  // The first two keys are 0 and 256, both with a low byte of 0. The second shows that a password
  // that is not empty can have the same effect.
  const struct {
    const char* line;
    const char* says;  // empty: no warning
  } cases[] = {
      {"", "the password is empty, so the key is 0 and the data is stored unscrambled"},
      {"\xC4\x80", "key ends in a 0 byte, so the data is stored unscrambled"},  // U+0100: key 256
      {"pw", ""},
  };
  for (const auto& c : cases) {
    CASE_TRACE(c.line);
    // --allow-empty-password is needed for the first row only; the others are given it too, so
    // that all rows run the same command.
    ASSERT_EQ(Cli({u"pack", FromPath(root), u"-o", FromPath(pak), u"--password-stdin", u"--allow-empty-password"},
                  c.line),
              0)
        << console.err;
    const int32_t key = MakePackKey(Utf8ToUtf16(c.line));
    EXPECT_EQ(test::ParsePackage(ReadAll(pak)).packKey, key);
    if (*c.says) {
      EXPECT_NE(console.err.find("warning: "), std::string::npos);
      EXPECT_NE(console.err.find(c.says), std::string::npos) << console.err;
      EXPECT_EQ(key & 0xFF, 0);
      const std::vector<uint8_t> bytes = ReadAll(pak);
      // The package holds one file and its data comes last, so its final five bytes must read
      // "plain".
      EXPECT_EQ(std::string(bytes.end() - 5, bytes.end()), "plain") << "stored as it is";
    } else {
      EXPECT_EQ(console.err.find("unscrambled"), std::string::npos) << console.err;
    }
  }
}

TEST_F(CliFixture, ListFilesAndBadDestinations) {
  dir.Write(u"root/a.txt", "a");
  dir.Write(u"root/b/c.txt", "c");
  dir.Write(u"root/d.txt", "d");
  // The list begins with a byte order mark and has a comment, a blank line and both kinds of line
  // end. None of these may become part of a name.
  std::ofstream(dir.Path() / "list.txt", std::ios::binary) << "\xEF\xBB\xBF# wanted\r\nd.txt\r\n\r\nb\n";
  const fs::path pak = dir.Path() / "l.pak";
  ASSERT_EQ(Pack(pak, {u"@" + FromPath(dir.Path() / "list.txt")}), 0) << console.err;
  const test::ReadPackage read = test::ParsePackage(ReadAll(pak));
  ASSERT_EQ(read.records.size(), 2u);
  // The entries follow the order of the list, not of the alphabet. The line b names a folder and
  // brings in the file below it, and a.txt, which is not listed, stays out.
  EXPECT_EQ(read.records[0].name, u"d.txt");
  EXPECT_EQ(read.records[1].name, u"b\\c.txt");

  EXPECT_EQ(Pack(pak, {u"@" + FromPath(dir.Path() / "no-list.txt")}), 1);
  // pack does not make the folder of its destination, so a path below a missing one is an error.
  EXPECT_EQ(Pack(dir.Path() / "no-folder" / "x.pak"), 1);
  EXPECT_NE(console.err.find("does not exist"), std::string::npos) << console.err;
  EXPECT_EQ(Pack(dir.Path()), 1);
  EXPECT_NE(console.err.find("is a folder"), std::string::npos) << console.err;
}

#ifdef TARNWICK_CLI_RELATIVE
// The built program, as a build script runs it.
struct BuiltCli : CliFixture {
  fs::path program = test::CliUnderTest(TARNWICK_CLI_RELATIVE);
  test::ProgramRun Run(std::vector<std::u16string> args, const std::string& input = "") {
    return test::RunProgram(program, args, input, dir.Path());
  }
};

TEST_F(BuiltCli, PackListVerifyExtractWithRelativePathsAndExitCodes) {
  // Checked first, so that a program not built fails with its path and not with a puzzling exit
  // code.
  ASSERT_TRUE(fs::exists(program)) << program;
  dir.Write(u"root/资源/a.txt", "alpha");
  dir.Write(u"root/b.bin", std::string("\0\xFF", 2));

  test::ProgramRun run = Run({u"pack", u"root", u"-o", u"out.pak", u"--password-stdin"}, "pw\n");
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err, "") << "no progress without a terminal";
  run = Run({u"list", u"out.pak", u"--json"});
  EXPECT_EQ(run.exitCode, 0);
  // The output is JSON, so the one backslash in the stored name is printed as two; in this literal
  // that takes four.
  EXPECT_NE(run.out.find("\"name\": \"资源\\\\a.txt\", \"size\": 5"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("\"key\": " + std::to_string(MakePackKey(u"pw"))), std::string::npos) << run.out;
  EXPECT_EQ(Run({u"verify", u"out.pak"}).exitCode, 0);
  run = Run({u"extract", u"out.pak", u"-C", u"copy"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_TRUE(Snapshot(dir.Path() / "copy") == Snapshot(root));

  // One byte past the end of the layout is enough for verify to fail, although the data of every
  // entry is unchanged.
  ASSERT_TRUE(test::SetFileSize(dir.Path() / "out.pak", static_cast<int64_t>(fs::file_size(dir.Path() / "out.pak")) + 1));
  run = Run({u"verify", u"out.pak"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.err.find("the layout ends at"), std::string::npos) << run.err;

  // verify returns 2 for a package that is not there and 1 for the one above that it read and
  // found wrong, so a script can tell the two apart.
  EXPECT_EQ(Run({u"verify", u"missing.pak"}).exitCode, 2);
  EXPECT_EQ(Run({u"pack", u"root", u"-o", u"x.pak"}).exitCode, 1) << "no terminal and no --password-stdin";
  EXPECT_EQ(Run({u"pack", u"root"}).exitCode, 1);
  // A path that leads out of the root is refused even though the root, the output and the password
  // are all given.
  EXPECT_EQ(Run({u"pack", u"root", u"-o", u"x.pak", u"../elsewhere", u"--password-stdin"}, "pw\n").exitCode, 1);
  // Covers the refused packs that name x.pak: each has to stop before it makes the file.
  EXPECT_FALSE(fs::exists(dir.Path() / "x.pak"));
  run = Run({u"--help"});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_NE(run.out.find("exit codes"), std::string::npos);
}

#ifndef _WIN32
// Bytes that are not UTF-8 in an argument: decoded with substitutes,
// "out\xC0\xAF.pak" was out/.pak and "-C x\xC0\xAF" wrote into x/.
TEST_F(BuiltCli, ArgumentsThatAreNotUtf8AreRefusedNamingThem) {
  dir.Write(u"root/a.txt", "alpha");
  // The folder out has to exist, because a path wrongly read as out/.pak could only be written if
  // it did. That it is still empty at the end then proves something.
  fs::create_directories(dir.Path() / "out");
  ASSERT_EQ(Run({u"pack", u"root", u"-o", u"ok.pak", u"--password-stdin"}, "pw\n").exitCode, 0);
  // The expected text shows each bad byte as an escape and says which argument holds it, so the
  // user can find it in a long command line.
  const struct {
    std::vector<std::string> args;
    const char* says;
  } cases[] = {
      {{"pack", "root", "-o", "out\xC0\xAF.pak", "--password-stdin"}, "the output -o 'out\\xC0\\xAF.pak'"},
      {{"pack", "root\xC0\xAF", "-o", "x.pak", "--password-stdin"}, "the root 'root\\xC0\\xAF'"},
      {{"pack", "root", "-o", "x.pak", "a.txt\xFF", "--password-stdin"}, "the path 'a.txt\\xFF'"},
      {{"pack", "root", "-o", "x.pak", "\xE0\x80\xAF" "a.txt", "--password-stdin"}, "the path '\\xE0\\x80\\xAFa.txt'"},
      {{"extract", "ok.pak", "-C", "out\xC0\xAF"}, "the folder -C 'out\\xC0\\xAF'"},
      {{"extract", "ok.pak", "-C", "out", "a.txt\xED\xA0\x80"}, "the name 'a.txt\\xED\\xA0\\x80'"},
      {{"list", "ok.pak\xC0\xAF"}, "the package 'ok.pak\\xC0\\xAF'"},
  };
  for (const auto& c : cases) {
    // The arguments go in as raw bytes, since UTF-16 text, which Run takes, could not carry these
    // sequences.
    const test::ProgramRun run = test::RunProgramWithBytes(program, c.args, "pw\n", dir.Path());
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_NE(run.err.find(std::string(c.says) + " is not valid UTF-8"), std::string::npos) << run.err;
  }
  EXPECT_TRUE(fs::is_empty(dir.Path() / "out")) << "nothing written under another name";
  EXPECT_FALSE(fs::exists(dir.Path() / "x.pak"));

  // An exclusion may name a file by its bytes.
  std::ofstream(root / "b\xFF.tmp") << "odd";
  // A file whose name is not UTF-8 has no name that could be stored, so the pack fails until the
  // file is excluded.
  EXPECT_EQ(Run({u"pack", u"root", u"-o", u"y.pak", u"--password-stdin"}, "pw\n").exitCode, 1);
  const test::ProgramRun run =
      test::RunProgramWithBytes(program, {"pack", "root", "-o", "y.pak", "--exclude", "b\xFF*", "--password-stdin"},
                                "pw\n", dir.Path());
  EXPECT_EQ(run.exitCode, 0) << run.err;
  // The odd file is left out by the pattern, which matches its raw byte, and only a.txt remains.
  EXPECT_EQ(test::ParsePackage(ReadAll(dir.Path() / "y.pak")).records.size(), 1u);
}
#endif
#endif

}  // namespace
}  // namespace tarnwick
