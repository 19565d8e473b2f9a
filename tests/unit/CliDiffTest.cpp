// tarnwick-cli diff on a table of pairs: packages and folders on either side,
// exit codes as cmp has them, and one line per difference by stored name.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "cli/Commands.h"
#include "cli/diff/DiffCommand.h"
#include "platform/HostSystem.h"
#include "platform/Text.h"
#include "support/CaseTrace.h"
#include "support/FakeConsole.h"
#include "support/InChild.h"
#include "support/PackBuilder.h"
#include "support/TempDir.h"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;
using test::FromPath;

// The helpers build their paths below the folder named by here, so a test moves to a clean place
// by changing that one field. Write makes missing parents, but Built does not: its folder must
// exist first.
struct CliDiff : ::testing::Test {
  test::TempDir dir;
  std::u16string here = u".";  // the folder below dir that the current case works in
  test::FakeConsole console;

  void Write(const std::u16string& relative, const std::string& bytes) { dir.Write(here + u"/" + relative, bytes); }
  fs::path Path(const std::u16string& relative) { return dir.Path() / test::ToPath(here) / test::ToPath(relative); }

  int Cli(const std::vector<std::u16string>& args, const char* passwordLine = nullptr) {
    // A new console for each run, so out and err hold the text of the latest command alone.
    // Packing done while a case is set up leaves nothing for the diff checks to trip over.
    console = test::FakeConsole();
    // A null password leaves the console without an input line; pack runs pass one for
    // --password-stdin.
    if (passwordLine) {
      console.hasInput = true;
      console.inputLine = passwordLine;
    }
    return RunCli(args, console);
  }
  // The folder "tree" packed into name with password.
  std::u16string PackTree(const std::u16string& name, const char* password = "pw") {
    const std::u16string out = FromPath(Path(name));
    // A failed pack is recorded but the path is still returned, since a fatal assertion needs a
    // function that returns nothing.
    EXPECT_EQ(Cli({u"pack", FromPath(Path(u"tree")), u"-o", out, u"--password-stdin"}, password), 0)
        << console.err;
    return out;
  }
  // Writes a package from records and a key given directly. That allows what a folder cannot
  // supply: one name stored twice, a chosen order, or a key that no password had to produce.
  std::u16string Built(const std::u16string& name, const std::vector<test::BuiltRecord>& records, int32_t key) {
    const std::vector<uint8_t> bytes = test::BuildPackage(records, key);
    std::ofstream(Path(name), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return FromPath(Path(name));
  }
  std::u16string At(const char* relative) { return FromPath(Path(Utf8ToUtf16(relative))); }
};

// One row of the table. The sides come from a function and not from fixed text, because their
// paths depend on the case's folder and packages have to be made there first.
struct Pair {
  const char* name;
  // Makes the two sides (and any extra arguments) in the fixture's folder.
  std::function<std::vector<std::u16string>(CliDiff&)> make;
  // 0 when the sides are the same, 1 when they differ, 2 for trouble, bad arguments included.
  int exitCode;
  std::string out;       // exactly, for exit codes 0 and 1
  std::string errPart;   // within standard error, for exit code 2
};

// "tree" holds a.txt, sub/b.bin and two names whose UTF-16 order differs
// from their code point order (U+1F600 is stored as D83D DE00, below U+FF21).
void MakeTree(CliDiff& t) {
  t.Write(u"tree/a.txt", "alpha");
  // The length is given because the first byte is zero, which would otherwise end the text at once
  // and leave an empty file.
  t.Write(u"tree/sub/b.bin", std::string("\0\x01\xFE\xFF", 4));
  t.Write(u"tree/\xFF21.txt", "fullwidth");
  t.Write(u"tree/\U0001F600.txt", "smile");
}

TEST_F(CliDiff, PairsGiveExitCodesAndLinesByStoredName) {
  const Pair pairs[] = {
      {"package and package, the same",
       [](CliDiff& t) {
         MakeTree(t);
         return std::vector<std::u16string>{t.PackTree(u"a.pak"), t.PackTree(u"b.pak")};
       },
       0, "", ""},
      {"package and its own folder",
       [](CliDiff& t) {
         MakeTree(t);
         return std::vector<std::u16string>{t.PackTree(u"a.pak"), t.At("tree")};
       },
       0, "", ""},
      {"folder and folder, one byte changed",
       [](CliDiff& t) {
         MakeTree(t);
         // Same length as "alpha", so only the bytes tell the files apart and the expected line
         // carries no sizes.
         t.Write(u"other/a.txt", "alphA");
         t.Write(u"other/sub/b.bin", std::string("\0\x01\xFE\xFF", 4));
         t.Write(u"other/\xFF21.txt", "fullwidth");
         t.Write(u"other/\U0001F600.txt", "smile");
         return std::vector<std::u16string>{t.At("tree"), t.At("other")};
       },
       1, "changed a.txt\n", ""},
      {"package and folder: sizes, added and removed, in UTF-16 order",
       [](CliDiff& t) {
         MakeTree(t);
         // Packed before the folder is altered, so the package keeps the old state. sub/b.bin then
         // goes from 4 to 10 bytes and its line shows both sizes, while "smile" and "smilE" are 5
         // bytes each and theirs shows none. The new file is empty and must still count as added.
         const std::u16string pak = t.PackTree(u"a.pak");
         t.Write(u"tree/sub/b.bin", "longer now");
         fs::remove(t.Path(u"tree/\xFF21.txt"));
         t.Write(u"tree/sub/new.txt", "");
         t.Write(u"tree/\U0001F600.txt", "smilE");
         return std::vector<std::u16string>{pak, t.At("tree")};
       },
       1,
       "changed sub\\b.bin (size 4 -> 10)\nadded sub\\new.txt\nchanged \U0001F600.txt\nremoved \xEF\xBC\xA1.txt\n",
       ""},
      {"keys differ, data the same",
       [](CliDiff& t) {
         MakeTree(t);
         // The key is the sum of the character codes: "ab" gives 97 + 98 = 195 and "ac" gives 97 +
         // 99 = 196. The entries hold equal data, so the key line stands alone.
         return std::vector<std::u16string>{t.PackTree(u"a.pak", "ab"), t.PackTree(u"b.pak", "ac")};
       },
       1, "key 195 -> 196\n", ""},
      {"passwords with the same sum give the same package",
       [](CliDiff& t) {
         MakeTree(t);
         // Both passwords add up to 195, so neither the key nor the data differs.
         return std::vector<std::u16string>{t.PackTree(u"a.pak", "ab"), t.PackTree(u"b.pak", "ba")};
       },
       0, "", ""},
      {"the same names in another order",
       [](CliDiff& t) {
         // Names, data and key agree, which leaves the order as the one difference.
         return std::vector<std::u16string>{t.Built(u"a.pak", {{u"x", "1"}, {u"y", "2"}}, 7),
                                            t.Built(u"b.pak", {{u"y", "2"}, {u"x", "1"}}, 7)};
       },
       1, "order differs\n", ""},
      {"a name stored twice is told once; a name a terminal acts on is made safe",
       [](CliDiff& t) {
         // The old side holds d twice and the new side once, with the first copy's data. One
         // duplicate line is expected and no changed line. The escape character in the other name
         // must be printed as a question mark.
         return std::vector<std::u16string>{
             t.Built(u"a.pak", {{u"d", "1"}, {u"d", "2"}, {u"e\x1b[2J", "3"}}, 9),
             t.Built(u"b.pak", {{u"d", "1"}}, 9)};
       },
       1, "duplicate d\nremoved e?[2J\n", ""},
      {"--exclude takes from a folder what pack would leave out",
       [](CliDiff& t) {
         MakeTree(t);
         const std::u16string pak = t.PackTree(u"a.pak");
         // Added after packing, so without the exclude pattern this file would be reported as
         // added.
         t.Write(u"tree/sub/x.tmp", "scratch");
         return std::vector<std::u16string>{pak, t.At("tree"), u"--exclude", u"*.tmp"};
       },
       0, "", ""},
      {"a broken package is trouble, named with its defect",
       [](CliDiff& t) {
         MakeTree(t);
         // Plain text in place of a package must be refused at its mark, and the message must name
         // the file.
         t.Write(u"broken.pak", "not a package at all");
         return std::vector<std::u16string>{t.At("tree"), t.At("broken.pak")};
       },
       2, "", "broken.pak': the mark is"},
      {"a missing side is trouble",
       [](CliDiff& t) {
         MakeTree(t);
         // nothing.pak is never made. It stands first, so the message must speak of the old side.
         return std::vector<std::u16string>{t.At("nothing.pak"), t.At("tree")};
       },
       2, "", "the old side '"},
      {"one side only is a bad argument, which is trouble too",
       [](CliDiff& t) { return std::vector<std::u16string>{t.At("tree")}; }, 2, "",
       "diff takes two sides"},
      {"an option diff does not have",
       [](CliDiff& t) {
         MakeTree(t);
         // extract takes --force, but diff must refuse it. Both sides are the same existing
         // folder, so the option is the one thing wrong.
         return std::vector<std::u16string>{t.At("tree"), t.At("tree"), u"--force"};
       },
       2, "", "unknown option"},
  };
  int number = 0;
  for (const Pair& pair : pairs) {
    CASE_TRACE(pair.name);
    here = Utf8ToUtf16("case" + std::to_string(++number));  // each pair in a folder of its own
    // Needed before make runs, as some rows call Built first, which opens its file without making
    // folders.
    fs::create_directories(Path(u""));
    // The command name is put in front afterwards, so a row returns just the sides and any
    // options.
    std::vector<std::u16string> args = pair.make(*this);
    args.insert(args.begin(), u"diff");
    EXPECT_EQ(Cli(args), pair.exitCode) << console.err;
    // In trouble standard output must stay empty, so no partial list of differences can be taken
    // for a result. The message is matched in part because it holds the temporary path.
    if (pair.exitCode == 2) {
      EXPECT_EQ(console.out, "");
      EXPECT_NE(console.err.find(pair.errPart), std::string::npos) << console.err;
    } else {
      EXPECT_EQ(console.out, pair.out);
      EXPECT_EQ(console.err, "");
    }
  }
}

// The header holds the key unsigned: one of 2^31 or more is no negative number.
TEST_F(CliDiff, AKeyOf2To31OrMoreIsPrintedAsTheHeaderHoldsIt) {
  // INT32_MIN has only the top bit set, which read unsigned is 2147483648; -1 has all bits set,
  // which is 4294967295.
  Built(u"a.pak", {{u"x", "1"}}, INT32_MIN);
  Built(u"b.pak", {{u"x", "1"}}, -1);
  const struct {
    std::vector<std::u16string> args;
    std::string out;
  } cases[] = {
      {{u"diff", At("a.pak"), At("b.pak")}, "key 2147483648 -> 4294967295\n"},
      {{u"diff", At("a.pak"), At("b.pak"), u"--json"}, "\"old\": 2147483648, \"new\": 4294967295"},
      {{u"list", At("b.pak")}, "key 4294967295\n"},
      {{u"list", At("b.pak"), u"--json"}, "{\"key\": 4294967295,"},
  };
  for (const auto& c : cases) {
    CASE_TRACE(c.out);
    // The exit code is left unchecked because the table mixes diff, which finds a difference here,
    // with list, which has none to find.
    Cli(c.args);
    EXPECT_NE(console.out.find(c.out), std::string::npos) << console.out << console.err;
  }
}

TEST_F(CliDiff, JsonSaysTheSameAsOneObject) {
  // The shared names stand as b then c on the old side and c then b on the new, so the order
  // differs even with the added and removed names set aside. The quote, the backslash and the
  // control character in the names show that JSON escaping is applied.
  Built(u"a.pak", {{u"a", "1"}, {u"b\"\\", "22"}, {u"c", "3"}}, 1);
  Built(u"b.pak", {{u"c", "3"}, {u"b\"\\", "2"}, {u"new\x01", ""}}, 2);
  EXPECT_EQ(Cli({u"diff", At("a.pak"), At("b.pak"), u"--json"}), 1);
  EXPECT_EQ(console.out,
            "{\"same\": false, \"differences\": [\n"
            "  {\"kind\": \"removed\", \"name\": \"a\"},\n"
            "  {\"kind\": \"changed\", \"name\": \"b\\\"\\\\\", \"oldSize\": 2, \"newSize\": 1},\n"
            "  {\"kind\": \"added\", \"name\": \"new\\u0001\"},\n"
            "  {\"kind\": \"key\", \"old\": 1, \"new\": 2},\n"
            "  {\"kind\": \"order\"}\n"
            "]}\n");
  // A package against itself gives an empty list on the same line, not an opened and closed block.
  EXPECT_EQ(Cli({u"diff", At("a.pak"), At("a.pak"), u"--json"}), 0);
  EXPECT_EQ(console.out, "{\"same\": true, \"differences\": []}\n");
}

// Entries larger than one chunk are compared chunk by chunk, to the last byte.
TEST_F(CliDiff, ADifferenceInTheLastChunkOfALargeEntryIsSeen) {
  // 614403 bytes: the 3 beyond 600 KiB make the size odd, so an even chunk size leaves a last
  // chunk that is not full.
  std::string big(600 * 1024 + 3, 'q');
  Write(u"tree/big.bin", big);
  const std::u16string pak = PackTree(u"a.pak");
  // The equal run comes first, so the later exit code 1 can come only from the last byte. The size
  // stays the same, and the line therefore shows none.
  EXPECT_EQ(Cli({u"diff", pak, At("tree")}), 0) << console.err;
  big.back() = 'r';
  Write(u"tree/big.bin", big);
  EXPECT_EQ(Cli({u"diff", pak, At("tree")}), 1) << console.err;
  EXPECT_EQ(console.out, "changed big.bin\n");
}

// A folder's file that grows while it is compared read the same up to the
// size measured: only its stamp, taken again after the bytes, tells. On
// Windows the comparison holds the file shut to writers, so it cannot grow.
TEST_F(CliDiff, AFileThatGrowsWhileComparedIsTrouble) {
  const struct {
    const char* what;
    bool oldIsPackage;
    const char* grows;  // the side whose file grows
  } cases[] = {
      {"folder against folder, the new side grows", false, "new"},
      {"folder against folder, the old side grows", false, "old"},
      {"package against folder", true, "new"},
  };
  for (const auto& c : cases) {
    CASE_TRACE(c.what);
    // Two rows grow the new side, so the suffix keeps their folders apart.
    here = Utf8ToUtf16(std::string("case-") + c.grows + (c.oldIsPackage ? "-pak" : ""));
    Write(u"old/a.txt", "same bytes");
    Write(u"new/a.txt", "same bytes");
    Write(u"tree/a.txt", "same bytes");
    const std::u16string old = c.oldIsPackage ? PackTree(u"old.pak") : At("old");
    const fs::path growing = Path(Utf8ToUtf16(c.grows)) / "a.txt";
    // Shows that the sides are equal before anything grows; the outcome below then depends on the
    // growth alone.
    ASSERT_EQ(Cli({u"diff", old, At("new")}), 0) << console.err;
    bool grew = false;
    // The hook appends to the file from within the diff run, which makes the timing certain
    // without a second thread.
    const AfterDiffCompare previous = SetAfterDiffCompare([&](const std::u16string&) {
      std::ofstream out(growing, std::ios::binary | std::ios::app);
      out << " and more";
      out.close();
      // Read after close, because buffered text may reach the file, and fail, only then. A file
      // that could not be opened counts as failed too.
      grew = !out.fail();
    });
    const int code = Cli({u"diff", old, At("new")});
    // Put back before the row ends, since the hook refers to growing and grew, which die with it.
    SetAfterDiffCompare(previous);
    if (kWindowsBuild) {
      EXPECT_FALSE(grew);
      EXPECT_EQ(code, 0) << console.err;
      continue;
    }
    // Without this, a hook that never ran would look like a diff that missed the growth.
    EXPECT_TRUE(grew);
    EXPECT_EQ(code, 2) << console.out;
    EXPECT_EQ(console.out, "");
    EXPECT_NE(console.err.find("diff: '" + growing.string() + "' changed while it was compared"), std::string::npos)
        << console.err;
  }
}

#ifndef _WIN32
// A side out of reach is said with the system's reason; only one that is
// not there "does not exist".
TEST_F(CliDiff, ASideOutOfReachSaysWhy) {
  Write(u"tree/a.txt", "alpha");
  // Each link points at the other, so following either never reaches a file.
  fs::create_symlink(Path(u"loop2"), Path(u"loop1"));
  fs::create_symlink(Path(u"loop1"), Path(u"loop2"));
  Write(u"closed/tree/a.txt", "alpha");
  const struct {
    const char* what;
    const char* side;
    bool ordinaryUser;  // root may look into any folder
    std::string said;
  } cases[] = {
      {"a loop of links", "loop1", false, "' cannot be reached: Too many levels of symbolic links\n"},
      {"a folder that may not be looked into", "closed/tree", true, "' cannot be reached: Permission denied\n"},
      {"nothing there", "missing", false, "' does not exist\n"},
  };
  // An ordinary user must be able to pass through the test folder and read the old side; otherwise
  // the refusal could come from there and not from the closed folder.
  fs::permissions(dir.Path(), fs::perms::all, fs::perm_options::add);
  fs::permissions(Path(u"tree"), fs::perms::all, fs::perm_options::add);
  // The folder above the side is closed, not the side itself, so even asking whether closed/tree
  // exists is refused.
  fs::permissions(Path(u"closed"), fs::perms::none);
  for (const auto& c : cases) {
    CASE_TRACE(c.what);
    // A change of user affects the whole process, so it is made in a child and the tests that
    // follow keep their rights.
    const test::ChildRun run = test::RunInChild([&](std::string& report) {
      // 100 is none of diff's exit codes, so the parent can tell a skipped case from a result.
      if (c.ordinaryUser && !test::BecomeOrdinaryUser()) return 100;
      const int code = Cli({u"diff", At("tree"), At(c.side)});
      // The console filled here belongs to the child, so its text has to travel back in the
      // report.
      report = console.err;
      return code;
    });
    ASSERT_TRUE(run.ended);
    if (run.code == 100) {
      CASE_TRACE("skipped: could not become an ordinary user");
      continue;
    }
    EXPECT_EQ(run.code, 2);
    EXPECT_EQ(run.report, "tarnwick-cli: diff: the new side '" + Path(Utf8ToUtf16(c.side)).string() + c.said);
  }
  // Opened again so that the temporary folder can be emptied and removed at the end.
  fs::permissions(Path(u"closed"), fs::perms::owner_all);
}
#endif

}  // namespace
}  // namespace tarnwick
