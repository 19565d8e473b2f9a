#include <gtest/gtest.h>

#include "cli/CliArgs.h"

namespace tarnwick {
namespace {

TEST(CliArgs, PackTakesPathsListFilesAndRepeatedExcludes) {
  CliArgs args;
  std::string error;
  ASSERT_TRUE(ParseCliArgs({u"pack", u"game", u"ui", u"--exclude", u"*.tmp", u"@extra.txt", u"-o", u"out.pak",
                            u"--exclude=cache", u"--dry-run", u"--password-stdin", u"--", u"--odd-name"},
                           args, error))
      << error;
  EXPECT_EQ(args.command, CliCommand::Pack);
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
  EXPECT_EQ(args.command, CliCommand::Extract);
  EXPECT_EQ(args.package, u"a.pak");
  EXPECT_EQ(args.directory, u"out");
  EXPECT_EQ(args.paths, std::vector<std::u16string>{u"x\\y"});
  EXPECT_TRUE(args.force);
  ASSERT_TRUE(ParseCliArgs({u"list", u"--json", u"a.pak"}, args, error));
  EXPECT_TRUE(args.json);
  ASSERT_TRUE(ParseCliArgs({u"--help"}, args, error));
  EXPECT_EQ(args.command, CliCommand::Help);
}

TEST(CliArgs, MistakesAreRefusedWithAReason) {
  const struct {
    std::vector<std::u16string> args;
    const char* says;
  } cases[] = {
      {{}, "no command"},
      {{u"unpack", u"a.pak"}, "unknown command"},
      {{u"pack", u"game"}, "-o"},
      {{u"pack", u"-o", u"x.pak"}, "ROOT"},
      {{u"pack", u"game", u"-o"}, "needs a value"},
      {{u"pack", u"game", u"-o", u"x.pak", u"--exclude="}, "needs a value"},
      {{u"pack", u"game", u"-o", u"x.pak", u"--password", u"secret"}, "unknown option --password"},
      {{u"pack", u"game", u"-o", u"x.pak", u"--force"}, "unknown option --force"},
      {{u"list", u"a.pak", u"b.pak"}, "one package"},
      {{u"verify"}, "one package"},
      {{u"verify", u"a.pak", u"--json"}, "unknown option"},
      {{u"extract", u"a.pak"}, "-C"},
  };
  for (const auto& c : cases) {
    CliArgs args;
    std::string error;
    EXPECT_FALSE(ParseCliArgs(c.args, args, error));
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
  }
}

}  // namespace
}  // namespace tarnwick
