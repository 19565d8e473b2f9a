// pack --if-changed and --depfile: an up-to-date package is left as it is
// (same file, same time), anything a pack would write differently repacks,
// and the dependency file names every input as Make and Ninja read names.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "cli/Commands.h"
#include "cli/pack/Depfile.h"
#include "cli/common/PathText.h"
#include "platform/Files.h"
#include "platform/Text.h"
#include "support/CaseTrace.h"
#include "support/Contains.h"
#include "support/FakeConsole.h"
#include "support/TempDir.h"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;
using test::FromPath;
using test::Has;
using test::ReadAll;

std::string ReadText(const fs::path& path) {
  const std::vector<uint8_t> bytes = ReadAll(path);
  return std::string(bytes.begin(), bytes.end());
}

// Each test gets its own folder. The sources go below root while packages, list files and
// dependency files sit beside it, so a walk of the root never picks up the outputs.
struct CliIfChanged : ::testing::Test {
  test::TempDir dir;
  fs::path pak = dir.Path() / "out.pak";
  test::FakeConsole console;

  // Packs the root into whatever pak names at the moment and returns the exit code. The password
  // is fed as the console's input line, and the console is replaced first, so its out and err hold
  // the last run only.
  int Pack(const char* password, std::vector<std::u16string> more = {}) {
    std::vector<std::u16string> args = {u"pack", FromPath(dir.Path() / "root"), u"-o", FromPath(pak),
                                        u"--password-stdin"};
    args.insert(args.end(), more.begin(), more.end());
    console = test::FakeConsole();
    console.hasInput = true;
    console.inputLine = password;
    return RunCli(args, console);
  }
  // An old time, so that a package written again shows even within the
  // file system's time resolution.
  fs::file_time_type Age() {
    // Counted back from the package's own time, so the package must already exist. The value
    // returned is what a later check compares with to see whether the file was left alone.
    const fs::file_time_type old = fs::last_write_time(pak) - std::chrono::hours(24);
    fs::last_write_time(pak, old);
    return old;
  }
};

// The steps build on each other: each starts from the sources and the package the one before left,
// so they cannot be reordered or dropped on their own.
TEST_F(CliIfChanged, AnUpToDatePackageKeepsItsFileAndTimeAndEveryChangeRepacks) {
  struct Step {
    const char* what;
    std::function<void(test::TempDir&)> change;
    const char* password;
    std::vector<std::u16string> paths;  // named on the line; none packs the whole root
    bool repacks;
  };
  // Naming sub/b.txt before a2.txt reverses the walk's order, so the same files give another
  // package. For the passwords, "ab" and "ba" both sum to 97 + 98 = 195, while "ac" gives 196.
  const std::vector<Step> steps = {
      {"nothing changed", [](test::TempDir&) {}, "ab", {}, false},
      {"one byte, same size", [](test::TempDir& d) { d.Write(u"root/sub/b.txt", "bEta"); }, "ab", {}, true},
      {"a touch alone", [](test::TempDir& d) { fs::last_write_time(d.Path() / "root/a.txt", fs::file_time_type::clock::now()); },
       "ab", {}, false},
      {"a name", [](test::TempDir& d) { fs::rename(d.Path() / "root/a.txt", d.Path() / "root/a2.txt"); }, "ab", {},
       true},
      {"the order of the same names", [](test::TempDir&) {}, "ab", {u"sub/b.txt", u"a2.txt"}, true},
      {"back to the walk's order", [](test::TempDir&) {}, "ab", {}, true},
      // The key is the sum of the password's UTF-16 units: "ba" gives the
      // same key and so the same bytes; "ac" another key.
      {"a password with the same sum", [](test::TempDir&) {}, "ba", {}, false},
      {"a password with another key", [](test::TempDir&) {}, "ac", {}, true},
      {"a file added", [](test::TempDir& d) { d.Write(u"root/sub/c.txt", ""); }, "ac", {}, true},
      {"the package damaged behind it", [](test::TempDir& d) {
         // Overwrites the last byte in place. The sources and the package's length stay the same,
         // so only a look at the package's content can reveal it.
         std::fstream f(d.Path() / "out.pak", std::ios::in | std::ios::out | std::ios::binary);
         f.seekp(-1, std::ios::end);
         f.put('\x7F');
       }, "ac", {}, true},
      {"the package longer than what a pack writes", [](test::TempDir& d) {
         // Everything a pack would write is still there, with one byte after it, so comparing must
         // not stop at the end of the expected content.
         std::ofstream(d.Path() / "out.pak", std::ios::app | std::ios::binary) << "x";
       }, "ac", {}, true},
  };
  dir.Write(u"root/a.txt", "alpha");
  dir.Write(u"root/sub/b.txt", "beta");
  ASSERT_EQ(Pack("ab", {u"--if-changed"}), 0) << console.err;  // no package yet: packs
  EXPECT_TRUE(Has(console.out, "packed 2 files")) << console.out;

  for (const Step& step : steps) {
    CASE_TRACE(step.what);
    step.change(dir);
    // Taken after the change, because the steps that damage the package also touch its time. The
    // identity is read at this point too, so both describe the file just before the run.
    const fs::file_time_type before = Age();
    const FileIdentity identity = IdentityOfPath(FromPath(pak));
    std::vector<std::u16string> more = step.paths;
    more.push_back(u"--if-changed");
    ASSERT_EQ(Pack(step.password, more), 0) << console.err;
    EXPECT_EQ(Has(console.out, "up to date"), !step.repacks) << console.out;
    EXPECT_EQ(fs::last_write_time(pak) != before, step.repacks);
    // A repack must show as a different file, not as the old one rewritten in place; an up-to-date
    // run must keep the very same file.
    EXPECT_EQ(!(IdentityOfPath(FromPath(pak)) == identity), step.repacks);
    // Whatever was kept or written is what a plain pack writes.
    const std::vector<uint8_t> kept = ReadAll(pak);
    fs::path plain = dir.Path() / "plain.pak";
    // Pack writes to whatever pak names, so the swap sends this run to plain.pak and the second
    // swap restores the member for the next step.
    std::swap(pak, plain);
    ASSERT_EQ(Pack(step.password, step.paths), 0) << console.err;
    std::swap(pak, plain);
    EXPECT_EQ(kept, ReadAll(plain));
  }
}

TEST_F(CliIfChanged, ASourceThatCannotBeReadFailsAsThePackWould) {
  dir.Write(u"root/a.txt", "alpha");
  ASSERT_EQ(Pack("pw"), 0) << console.err;
  // The list file still names a.txt after it is gone, which makes it a missing input. A walk of
  // the root would simply not find it.
  fs::remove(dir.Path() / "root/a.txt");
  dir.Write(u"list.txt", "a.txt\n");
  const std::vector<uint8_t> before = ReadAll(pak);
  EXPECT_EQ(Pack("pw", {u"@" + FromPath(dir.Path() / "list.txt"), u"--if-changed"}), 1);
  EXPECT_TRUE(Has(console.err, "does not exist")) << console.err;
  // The old package must survive the failed run byte for byte.
  EXPECT_EQ(ReadAll(pak), before);
}

TEST_F(CliIfChanged, StandardOutputAndDryRunRefuseTheBuildOptions) {
  dir.Write(u"root/a.txt", "alpha");
  const struct {
    std::vector<std::u16string> args;
    const char* says;
  } cases[] = {
      {{u"pack", u"root", u"-o", u"-", u"--if-changed"}, "--if-changed needs a package file"},
      {{u"pack", u"root", u"-o", u"-", u"--depfile", u"d"}, "--depfile needs a package file"},
      {{u"pack", u"root", u"-o", u"x.pak", u"--dry-run", u"--if-changed"}, "do not go together"},
  };
  for (const auto& c : cases) {
    CASE_TRACE(c.says);
    console = test::FakeConsole();
    std::vector<std::u16string> args = c.args;
    // The root in the table is a placeholder; the real folder exists only once the test runs.
    args[1] = FromPath(dir.Path() / "root");
    EXPECT_EQ(RunCli(args, console), 1);
    EXPECT_TRUE(Has(console.err, c.says)) << console.err;
  }
}

TEST(DepfileNames, EscapedAsMakeAndNinjaReadThem) {
  // A dollar is doubled; a space, '#' and colon get a backslash. In the last case, where a
  // backslash is part of the name, the one before the space is doubled and the space then adds its
  // own, making three. The one before d stays single. A lone '[' passes, as do parentheses inside
  // a name.
  const struct {
    std::u16string name;
    std::string escaped;
  } cases[] = {
      {u"plain/a.txt", "plain/a.txt"},
      {u"my file.txt", "my\\ file.txt"},
      {u"cost$5", "cost$$5"},
      {u"#1", "\\#1"},
      {u"co:lon", "co\\:lon"},
      {u"p(1).png,{a}@b!~+", "p(1).png,{a}@b!~+"},
      {u"only[", "only["},
      {u"中文/图.png", "\xE4\xB8\xAD\xE6\x96\x87/\xE5\x9B\xBE.png"},
      // Windows separators go as '/', which both tools read alike before a
      // space or '#'; elsewhere a backslash is a character of the name.
      {u"C:\\dir\\x", kFoldCaseInPaths ? "C:/dir/x" : "C\\:\\dir\\x"},
      {u"C:\\dir\\ lead", kFoldCaseInPaths ? "C:/dir/\\ lead" : "C\\:\\dir\\\\\\ lead"},
  };
  for (const auto& c : cases) {
    CASE_TRACE(c.escaped);
    std::string escaped, refusal;
    ASSERT_TRUE(EscapeDepName(c.name, escaped, refusal)) << refusal;
    EXPECT_EQ(escaped, c.escaped);
  }
}

TEST(DepfileNames, ANameMakeOrNinjaWouldMisreadIsRefusedNamingTheCharacter) {
  // Some refusals depend on position or pairing: lib(member) is refused for its closing
  // parenthesis at the end, while p(1).png passes in the test above, and br[1].txt has both
  // brackets where only[ has one.
  const struct {
    std::u16string name;
    const char* says;
  } cases[] = {
      {u"two\nlines", "line break"},
      {u"carriage\rreturn", "line break"},
      {u"a;v=$(touch${IFS}PWNED)", "';'"},
      {u"pipe|.txt", "'|'"},
      {u"amp&.txt", "'&'"},
      {u"say\"so\".txt", "'\"'"},
      {u"a=b.txt", "'='"},
      {u"100%.txt", "'%'"},
      {u"br[1].txt", "'[' and ']'"},
      {u"lib(member)", "library member"},
      {u"space ", "a space at its end"},
      {u"t\tab", "control character"},
  };
  for (const auto& c : cases) {
    CASE_TRACE(c.says);
    std::string escaped, refusal;
    EXPECT_FALSE(EscapeDepName(c.name, escaped, refusal));
    EXPECT_TRUE(Has(refusal, c.says)) << refusal;
    // A refusal also has to point to --exclude as the way out, except that one about a line break
    // need not.
    EXPECT_TRUE(Has(refusal, "--exclude") || Has(refusal, "line break")) << refusal;
  }
  // Where backslashes become slashes this name has no backslash left before '#', so the refusal is
  // checked only where they are kept.
  if (!kFoldCaseInPaths) {
    std::string escaped, refusal;
    EXPECT_FALSE(EscapeDepName(u"x\\#y", escaped, refusal));
    EXPECT_TRUE(Has(refusal, "a backslash before '#'")) << refusal;
  }
}

TEST_F(CliIfChanged, TheDepfileNamesFilesFoldersAndListFilesAndIsWrittenWhenNothingChanged) {
  dir.Write(u"root/my file.txt", "1");
  dir.Write(u"root/cost$5/#tag.txt", "2");
  dir.Write(u"root/skip/x.tmp", "3");
  // The list picks one folder and one file, so skip/x.tmp must not appear among the dependencies,
  // nor the root itself, which is not walked.
  dir.Write(u"list.txt", "cost$5\nmy file.txt\n");
  const fs::path depfile = dir.Path() / "out.pak.d";
  const std::u16string listArg = u"@" + FromPath(dir.Path() / "list.txt");
  std::string root, target, list, refusal;
  ASSERT_TRUE(EscapeDepName(FromPath(dir.Path() / "root"), root, refusal));
  // The target stays as OUT was given, for Ninja to match it.
  ASSERT_TRUE(EscapeDepName(FromPath(pak), target, refusal, false));
  ASSERT_TRUE(EscapeDepName(FromPath(dir.Path() / "list.txt"), list, refusal));
  const std::string sep = "/";
  const std::string folder = root + sep + "cost$$5", hashed = folder + sep + "\\#tag.txt",
                    spaced = root + sep + "my\\ file.txt";
  // One rule lists the files in pack order, then the folder walked, then the list file. Each of
  // them follows again as a target with no prerequisites, so that Make does not stop with an error
  // when one has since been deleted.
  const std::string expected = target + ": \\\n  " + hashed + " \\\n  " + spaced + " \\\n  " + folder + " \\\n  " +
                               list + "\n\n" + hashed + ":\n\n" + spaced + ":\n\n" + folder + ":\n\n" + list + ":\n";

  ASSERT_EQ(Pack("pw", {listArg, u"--if-changed", u"--depfile", FromPath(depfile)}), 0) << console.err;
  EXPECT_EQ(ReadText(depfile), expected);
  // Up to date: the package stays, the dependency file is written again.
  fs::remove(depfile);
  ASSERT_EQ(Pack("pw", {listArg, u"--if-changed", u"--depfile", FromPath(depfile)}), 0) << console.err;
  EXPECT_TRUE(Has(console.out, "up to date")) << console.out;
  EXPECT_EQ(ReadText(depfile), expected);
  // No temporary file is left beside either.
  size_t files = 0;
  for (const auto& entry : fs::directory_iterator(dir.Path())) files += entry.is_regular_file() ? 1 : 0;
  // The iterator does not descend, so the sources below root are not counted.
  EXPECT_EQ(files, 3u);  // list.txt, out.pak, out.pak.d
}

// The dependency file is written after the package: a place that is the
// package, an input, or one it cannot be written to must stop the pack
// before either is touched, however it is spelled.
TEST_F(CliIfChanged, ADepfileThatIsThePackageAnInputOrNoFileIsRefusedBeforeAnythingIsWritten) {
  dir.Write(u"root/a.txt", "alpha");
  dir.Write(u"list.txt", "a.txt\n");
  const fs::path source = dir.Path() / "root/a.txt";
  std::u16string upperPak = FromPath(pak);
  // The last seven characters are exactly out.pak, so only the file name changes case and the
  // folder's path stays as it was.
  upperPak.replace(upperPak.size() - 7, 7, u"OUT.PAK");
  fs::create_directory(dir.Path() / "folder");
#ifndef _WIN32
  // Neither name resembles the source's path. The symbolic link can be resolved, but the hard link
  // is a second name for the same file, so only comparing file identity finds it.
  fs::create_symlink(source, dir.Path() / "link.d");
  fs::create_hard_link(source, dir.Path() / "hard.d");
  ASSERT_EQ(mkfifo((dir.Path() / "fifo.d").c_str(), 0644), 0);
#endif
  // Says where a case can be run: on every system, on POSIX only, or only where paths ignore case.
  enum Where { kEverywhere, kPosix, kFoldingCase };
  const struct {
    const char* what;
    std::u16string depfile;
    bool freshPackage;  // no package yet: only the spelling can tell
    Where where;
    const char* says;
  } cases[] = {
      {"the package", FromPath(pak), false, kEverywhere, "is the package itself"},
      {"the package not yet made", FromPath(pak), true, kEverywhere, "is the package itself"},
      {"the package through ..", FromPath(dir.Path() / "root/../out.pak"), false, kEverywhere, "is the package itself"},
      {"a source", FromPath(source), false, kEverywhere, "is the source"},
      {"the list file", FromPath(dir.Path() / "list.txt"), false, kEverywhere, "is the list file"},
      {"a folder", FromPath(dir.Path() / "folder"), false, kEverywhere, "is a folder"},
      {"in a missing folder", FromPath(dir.Path() / "deps/out.pak.d"), true, kEverywhere, "folder of the dependency file"},
      {"the package in other case", upperPak, false, kFoldingCase, "is the package itself"},
      {"a link to a source", FromPath(dir.Path() / "link.d"), false, kPosix, "is the source"},
      {"a hard link to a source", FromPath(dir.Path() / "hard.d"), false, kPosix, "is the source"},
      {"a FIFO", FromPath(dir.Path() / "fifo.d"), false, kPosix, "not a regular file"},
      {"standard output", u"/dev/stdout", false, kPosix, "stream of this process"},
  };
  for (const auto& c : cases) {
    CASE_TRACE(c.what);
    // Links and FIFOs are made only on POSIX; case folds only on Windows.
    if ((c.where == kPosix && kWindowsBuild) || (c.where == kFoldingCase && !kFoldCaseInPaths)) continue;
    // Each case starts without a package, and a plain pack makes one unless the case needs it
    // absent. With no file on disk there is no identity to compare, so the path itself must give
    // the clash away.
    fs::remove(pak);
    if (!c.freshPackage) {
      ASSERT_EQ(Pack("pw"), 0) << console.err;
    }
    const bool hadPackage = fs::exists(pak);
    const std::vector<uint8_t> package = hadPackage ? ReadAll(pak) : std::vector<uint8_t>();
    EXPECT_EQ(Pack("pw", {u"@" + FromPath(dir.Path() / "list.txt"), u"--if-changed", u"--depfile", c.depfile}), 1);
    EXPECT_TRUE(Has(console.err, c.says)) << console.err;
    // The refusal may neither create a package where there was none nor remove or alter the one
    // that was there.
    EXPECT_EQ(fs::exists(pak), hadPackage);
    if (hadPackage) {
      EXPECT_EQ(ReadAll(pak), package);
    }
    // Read through the source's own name, so a write that went through either link would show here
    // too.
    EXPECT_EQ(ReadText(source), "alpha");
    EXPECT_EQ(ReadText(dir.Path() / "list.txt"), "a.txt\n");
    // The missing folder must be reported, not created on the way.
    EXPECT_FALSE(fs::exists(dir.Path() / "deps"));
  }
}

#ifndef _WIN32
// Only a POSIX name can hold a line break.
TEST_F(CliIfChanged, ANameWithALineBreakIsRefusedBeforeAnythingIsWritten) {
  // No path is named on the command line, so the name reaches the dependency file check through
  // the walk of the root.
  dir.Write(u"root/two\nlines.txt", "x");
  const fs::path depfile = dir.Path() / "out.pak.d";
  EXPECT_EQ(Pack("pw", {u"--depfile", FromPath(depfile)}), 1);
  EXPECT_TRUE(Has(console.err, "--depfile: the name ")) << console.err;
  EXPECT_TRUE(Has(console.err, "holds a line break, which a dependency file cannot hold")) << console.err;
  // Both must be absent: had the package been written first, the refusal would have come too late.
  EXPECT_FALSE(fs::exists(pak));
  EXPECT_FALSE(fs::exists(depfile));
}
#endif

}  // namespace
}  // namespace tarnwick
