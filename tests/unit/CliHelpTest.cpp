/*
 * Runs whole command lines through RunCli and checks the exit code and what lands on standard
 * output and standard error. RunWith gives each run a console of its own, so no text carries over
 * from one run to the next. Help and version text belong on standard output with nothing on the
 * error side; a refused command line is the reverse.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "cli/Commands.h"
#include "support/CaseTrace.h"
#include "support/FakeConsole.h"

namespace tarnwick {
namespace {

struct CliRun {
  int code;
  std::string out, err;
};

CliRun RunWith(const std::vector<std::u16string>& args) {
  test::FakeConsole console;
  const int code = RunCli(args, console);
  return {code, console.out, console.err};
}

TEST(CliHelp, EachCommandPrintsItsOwnUsageAndOptions) {
  // Some cases put the help option after other arguments, even after a complete pack line: help
  // must win over running the command.
  const struct {
    std::u16string command;
    std::vector<std::u16string> rest;
    const char* usage;
    std::vector<const char*> options;
  } cases[] = {
      {u"pack", {u"--help"}, "usage: tarnwick-cli pack ROOT -o OUT.pak",
       {"--output", "--exclude", "--dry-run", "--password-stdin", "--allow-empty-password", "@LISTFILE",
        "--if-changed", "--depfile"}},
      {u"pack", {u"game", u"-o", u"x.pak", u"-h"}, "usage: tarnwick-cli pack ROOT", {"--exclude"}},
      {u"list", {u"-h"}, "usage: tarnwick-cli list PAK", {"--json"}},
      {u"verify", {u"--help"}, "usage: tarnwick-cli verify PAK", {}},
      {u"extract", {u"a.pak", u"--help"}, "usage: tarnwick-cli extract PAK -C DIR", {"--directory", "--force"}},
      {u"diff", {u"a.pak", u"--help"}, "usage: tarnwick-cli diff OLD NEW", {"--exclude", "--json", "exit codes"}},
  };
  for (const auto& c : cases) {
    std::vector<std::u16string> args{c.command};
    args.insert(args.end(), c.rest.begin(), c.rest.end());
    const CliRun run = RunWith(args);
    CASE_TRACE(run.out);
    EXPECT_EQ(run.code, kExitOk);
    EXPECT_EQ(run.err, "");
    // A backward search from position 0 can only match there, so this tests for a prefix.
    EXPECT_EQ(run.out.rfind(c.usage, 0), 0u);
    for (const char* option : c.options) EXPECT_NE(run.out.find(option), std::string::npos) << option;
    // Only this command's help: no other command's usage line.
    EXPECT_EQ(run.out.find("usage:", 1), std::string::npos);
  }
}

TEST(CliHelp, HelpAfterDoubleDashIsANameAndUnknownOptionsStillFail) {
  // After "--", "-h" is an entry name to extract, not a request for help.
  const CliRun named = RunWith({u"extract", u"missing.pak", u"-C", u"out", u"--", u"-h"});
  // The exact code is left open; the empty output is what shows that no help was printed.
  EXPECT_NE(named.code, kExitOk);
  EXPECT_EQ(named.out, "");

  // --helpful must not pass as a longer spelling of --help, and --version accepts no further
  // argument.
  for (const std::vector<std::u16string>& args :
       {std::vector<std::u16string>{u"pack", u"game", u"-o", u"x.pak", u"--bogus"},
        std::vector<std::u16string>{u"list", u"--helpful", u"a.pak"}, std::vector<std::u16string>{u"--version", u"x"}}) {
    const CliRun run = RunWith(args);
    EXPECT_EQ(run.code, kExitBadInput);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("usage:"), std::string::npos) << run.err;
  }
}

TEST(CliHelp, VersionPrintsTheProjectVersion) {
  const CliRun run = RunWith({u"--version"});
  EXPECT_EQ(run.code, kExitOk);
  EXPECT_EQ(run.err, "");
  // "tarnwick-cli MAJOR.MINOR.PATCH" and a newline.
  const std::string prefix = "tarnwick-cli ";
  ASSERT_EQ(run.out.rfind(prefix, 0), 0u) << run.out;
  ASSERT_EQ(run.out.back(), '\n');
  // Drops the prefix and the final newline: for "tarnwick-cli 1.2.3\n", 19 characters less 13 less
  // 1 leaves the five of 1.2.3.
  const std::string version = run.out.substr(prefix.size(), run.out.size() - prefix.size() - 1);
  EXPECT_EQ(std::count(version.begin(), version.end(), '.'), 2) << version;
  EXPECT_EQ(version.find_first_not_of("0123456789."), std::string::npos) << version;
  // With two dots and otherwise digits only, ruling out a dot at either end or two in a row leaves
  // exactly three non-empty numbers.
  EXPECT_TRUE(version.front() != '.' && version.back() != '.' && version.find("..") == std::string::npos) << version;
}

}  // namespace
}  // namespace tarnwick
