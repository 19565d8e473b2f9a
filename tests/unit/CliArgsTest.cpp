/*
 * Checks how ParseCliArgs sorts arguments into a command, its operands and its options, and how it
 * words a refusal. Accepted command lines are checked field by field. Refused ones stand in
 * tables, where a row pairs the arguments with a piece of the expected message, so the wording
 * around that piece may change without breaking the test.
 */
#include <gtest/gtest.h>

#include "cli/ParseArgs.h"
#include "platform/Text.h"

namespace tarnwick {
namespace {

// The first plain argument after pack is the root and later ones are paths. A leading @ marks a
// list file and is taken off. After -- nothing is an option, so --odd-name lands among the paths.
// Both spellings of --exclude add to one list, in the order given.
TEST(CliArgs, PackTakesPathsListFilesAndRepeatedExcludes) {
  CliArgs args;
  std::string error;
  ASSERT_TRUE(ParseCliArgs({u"pack", u"game", u"ui", u"--exclude", u"*.tmp", u"@extra.txt", u"-o", u"out.pak",
                            u"--exclude=cache", u"--dry-run", u"--password-stdin", u"--", u"--odd-name"},
                           args, error))
      << error;
  EXPECT_EQ(args.command, u"pack");
  EXPECT_EQ(args.root, u"game");
  EXPECT_EQ(args.output, u"out.pak");
  EXPECT_EQ(args.paths, (std::vector<std::u16string>{u"ui", u"--odd-name"}));
  EXPECT_EQ(args.listFiles, std::vector<std::u16string>{u"extra.txt"});
  EXPECT_EQ(args.excludes, (std::vector<std::u16string>{u"*.tmp", u"cache"}));
  EXPECT_TRUE(args.dryRun);
  EXPECT_TRUE(args.passwordStdin);
}

TEST(CliArgs, OtherCommands) {
  CliArgs args;
  std::string error;
  ASSERT_TRUE(ParseCliArgs({u"extract", u"a.pak", u"x\\y", u"--directory=out", u"--force"}, args, error));
  EXPECT_EQ(args.command, u"extract");
  EXPECT_EQ(args.package, u"a.pak");
  EXPECT_EQ(args.directory, u"out");
  EXPECT_EQ(args.paths, std::vector<std::u16string>{u"x\\y"});
  EXPECT_TRUE(args.force);
  // The same args object is parsed into again, so the checks from here on look only at what the
  // latest command line sets.
  ASSERT_TRUE(ParseCliArgs({u"list", u"--json", u"a.pak"}, args, error));
  EXPECT_TRUE(args.json);
  ASSERT_TRUE(ParseCliArgs({u"--help"}, args, error));
  EXPECT_EQ(args.command, u"help");
}

TEST(CliArgs, MistakesAreRefusedWithAReason) {
  // Options belong to commands: --force is refused for pack although extract takes it, and --json
  // for verify although list takes it. A missing value and an empty one get different messages.
  const struct {
    std::vector<std::u16string> args;
    const char* says;
  } cases[] = {
      {{}, "no command"},
      {{u"unpack", u"a.pak"}, "unknown command"},
      {{u"pack", u"game"}, "-o"},
      {{u"pack", u"-o", u"x.pak"}, "ROOT"},
      {{u"pack", u"game", u"-o"}, "needs a value"},
      {{u"pack", u"game", u"-o", u"x.pak", u"--exclude="}, "was given an empty value"},
      {{u"pack", u"game", u"-o", u"x.pak", u"--password", u"secret"}, "unknown option --password"},
      {{u"pack", u"game", u"-o", u"x.pak", u"--force"}, "unknown option --force"},
      {{u"list", u"a.pak", u"b.pak"}, "one package"},
      {{u"verify"}, "one package"},
      {{u"verify", u"a.pak", u"--json"}, "unknown option"},
      {{u"extract", u"a.pak"}, "-C"},
  };
  for (const auto& c : cases) {
    // A fresh object for each row keeps values of an earlier row from hiding a missing operand.
    CliArgs args;
    std::string error;
    EXPECT_FALSE(ParseCliArgs(c.args, args, error));
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
  }
}

// An argument whose bytes are not UTF-8 arrives with each such byte kept as
// a lone surrogate; decoded with substitutes it would name another file.
TEST(CliArgs, ArgumentsThatAreNotTextAreRefusedByRole) {
  // The bytes C0 AF cannot occur in valid UTF-8.
  const std::u16string bad = Utf8ToUtf16KeepingBytes("x\xC0\xAF" "y");
  // A high surrogate followed by a plain letter has no second half, so this is not valid UTF-16 on
  // either platform.
  const std::u16string notUtf16 = {u'x', 0xD800, u'y'};
  // The message must name the role of the bad argument, however it was given: as a separate value,
  // after an equals sign, after -- or behind @.
  const struct {
    std::vector<std::u16string> args;
    const char* says;
  } cases[] = {
      {{u"pack", u"game", u"-o", bad}, "the output -o"},
      {{u"pack", u"game", u"--output=" + bad}, "the output -o"},
      {{u"pack", bad, u"-o", u"x.pak"}, "the root"},
      {{u"pack", u"game", u"-o", u"x.pak", u"ui", bad}, "the path"},
      {{u"pack", u"game", u"-o", u"x.pak", u"--", bad}, "the path"},
      {{u"pack", u"game", u"-o", u"x.pak", u"@" + bad}, "the list file"},
      {{u"list", bad}, "the package"},
      {{u"verify", bad}, "the package"},
      {{u"extract", bad, u"-C", u"out"}, "the package"},
      {{u"extract", u"a.pak", u"-C", bad}, "the folder -C"},
      {{u"extract", u"a.pak", u"--directory", bad}, "the folder -C"},
      {{u"extract", u"a.pak", u"-C", u"out", u"ok", bad}, "the name"},
      {{u"pack", u"game", u"-o", notUtf16}, "the output -o"},
  };
  for (const auto& c : cases) {
    CliArgs args;
    std::string error;
    EXPECT_FALSE(ParseCliArgs(c.args, args, error));
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
    EXPECT_NE(error.find("is not valid"), std::string::npos) << error;
  }
#ifndef _WIN32
  // With byte arguments the whole message is fixed: the bad bytes are shown as hexadecimal escapes
  // between the readable letters x and y.
  CliArgs args;
  std::string error;
  EXPECT_FALSE(ParseCliArgs({u"pack", u"game", u"-o", bad}, args, error));
  EXPECT_EQ(error, "the output -o 'x\\xC0\\xAFy' is not valid UTF-8");
#endif
}

TEST(CliArgs, ExcludePatternsMayHoldBytesThatAreNotUtf8) {
  // They are matched against names on disk byte for byte.
  const std::u16string pattern = Utf8ToUtf16KeepingBytes("\xFF*");
  // The counterpart of the refusals above: an exclude pattern with such a byte is accepted and
  // must come out unchanged.
  CliArgs args;
  std::string error;
  ASSERT_TRUE(ParseCliArgs({u"pack", u"game", u"-o", u"x.pak", u"--exclude", pattern}, args, error)) << error;
  EXPECT_EQ(args.excludes, std::vector<std::u16string>{pattern});
}

}  // namespace
}  // namespace tarnwick
