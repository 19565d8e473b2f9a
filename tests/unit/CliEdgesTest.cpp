// The built tarnwick-cli at the edges a build script meets: unreadable list
// files, output that cannot be written, names that must not reach a package
// or a terminal, and full file systems.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cli/Commands.h"
#include "pack/PackFormat.h"
#include "platform/HostSystem.h"
#include "platform/Text.h"
#include "support/CaseTrace.h"
#include "support/Contains.h"
#include "support/FakeConsole.h"
#include "support/PackBuilder.h"
#include "support/PackReader.h"
#include "support/RunProgram.h"
#include "support/TempDir.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#endif

#ifdef TARNWICK_CLI_RELATIVE
namespace tarnwick {
namespace {

namespace fs = std::filesystem;
using test::FromPath;
using test::Has;
using test::ReadAll;

// Each test gets a fresh fixture and so its own temporary folder. The program runs with that
// folder as its working directory, which is why relative arguments such as root and out.pak name
// the same files that dir.Write and the existence checks use.
struct CliEdges : ::testing::Test {
  test::TempDir dir;
  // Members are initialised in the order they are declared, so dir must stay above this line. Only
  // the path is formed here: a test that writes below it with a plain stream has to create the
  // folder first.
  fs::path root = dir.Path() / "root";
  fs::path program = test::CliUnderTest(TARNWICK_CLI_RELATIVE);

  test::ProgramRun Run(std::vector<std::u16string> args, const std::string& input = "") {
    return test::RunProgram(program, args, input, dir.Path());
  }
  // The arguments of a test go after the fixed ones, and the output is always out.pak, the file
  // later checks look for. The default input is the one password line that --password-stdin takes.
  test::ProgramRun Pack(std::vector<std::u16string> more, const std::string& input = "pw\n") {
    std::vector<std::u16string> args = {u"pack", u"root", u"-o", u"out.pak", u"--password-stdin"};
    args.insert(args.end(), more.begin(), more.end());
    return Run(args, input);
  }
  // The temporary stream is closed at the end of the statement, so the bytes are on file before
  // the program starts. Binary mode keeps line ends and NULs exactly as given, and opening
  // truncates the list of the case before.
  void WriteList(const std::string& bytes) { std::ofstream(dir.Path() / "list.txt", std::ios::binary) << bytes; }

#ifndef _WIN32
  // script runs under sh with $CLI the program under test, in the test's folder.
  test::ProgramRun Shell(const std::string& script, const std::string& input = "") {
    // For sh -c, the word after the script becomes $0 and the next one $1, so "sh" fills the first
    // place and the program's path arrives as $1. Passed this way, a path with spaces or quotes
    // needs no escaping. CLI is not exported: a nested sh has to be handed the path again.
    return test::RunProgram("/bin/sh", {u"-c", Utf8ToUtf16("CLI=\"$1\"; " + script), u"sh", FromPath(program)},
                            input, dir.Path());
  }
#endif
};

TEST_F(CliEdges, AListFileThatCannotBeReadIsAnErrorNamingItAndWhy) {
  dir.Write(u"root/a.txt", "a");
  fs::create_directories(dir.Path() / "folder");
  const struct {
    const char* listFile;
    const char* reason;
  } cases[] = {
      {"folder", "it is a folder"},
      {"missing.txt", "No such file or directory"},
      {"at", "No such file or directory"},
#ifndef _WIN32
      {"/proc/self/mem", "Input/output error"},
#endif
  };
  // The cases cover a failing open as well as a failing read: /proc/self/mem opens, but reading it
  // at offset 0 meets unmapped memory and gives an input/output error. No case may leave out.pak
  // behind, so the check below holds for the whole loop.
  for (const auto& c : cases) {
    CASE_TRACE(c.listFile);
    const test::ProgramRun run = Pack({u"@" + Utf8ToUtf16(c.listFile)});
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_TRUE(Has(run.err, std::string("cannot read the list file '") + c.listFile + "': " + c.reason)) << run.err;
    EXPECT_FALSE(fs::exists(dir.Path() / "out.pak"));
  }
}

// The system reads a path only up to a NUL: "a\0b" packed file a under a name
// verify refuses.
TEST_F(CliEdges, AListFileLineHoldingANulIsRefused) {
  dir.Write(u"root/a", "a");
  dir.Write(u"root/b", "b");
  // The lengths are given because a string built from the bare literal would end at the first NUL.
  // The NUL stands between characters, alone and at the end of the line.
  for (const std::string& line : {std::string("a\0b", 3), std::string("\0", 1), std::string("a\0", 2)}) {
    CASE_TRACE(line.size());
    WriteList("b\n" + line + "\n");
    const test::ProgramRun run = Pack({u"@list.txt"});
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_TRUE(Has(run.err, "line 2 of the list file 'list.txt'")) << run.err;
    EXPECT_TRUE(Has(run.err, "holds a NUL character")) << run.err;
    EXPECT_FALSE(fs::exists(dir.Path() / "out.pak"));
  }
}

// A generated list that came out empty shipped the whole root.
TEST_F(CliEdges, AListNamingNothingPacksNothingAndAnEmptyPackIsSaid) {
  dir.Write(u"root/a.txt", "alpha");
  dir.Write(u"root/sub/b.txt", "beta");
  const struct {
    const char* list;  // null: no list file
    std::vector<std::u16string> more;
    const char* says;
  } cases[] = {
      {"", {}, "no files to pack: the list files name none; the package is empty"},
      {"# nothing today\n\n", {}, "no files to pack: the list files name none"},
      {nullptr, {u"--exclude", u"*"}, "no files to pack (the exclusions leave none); the package is empty"},
      {nullptr, {u"sub", u"--exclude", u"sub"}, "no files to pack (the exclusions leave none)"},
      {"a.txt\n", {u"--exclude", u"*.txt"}, "no files to pack (the exclusions leave none)"},
  };
  for (const auto& c : cases) {
    CASE_TRACE(c.says);
    std::vector<std::u16string> more = c.more;
    // Null and empty differ here: "" still writes a list file and passes it, while null passes
    // none. Only with a list file and nothing excluded does the warning blame the list.
    if (c.list) {
      WriteList(c.list);
      more.push_back(u"@list.txt");
    }
    // The dry run goes first and the real pack last, so the package read after this loop was
    // written by the real run.
    for (const bool dryRun : {true, false}) {
      std::vector<std::u16string> args = more;
      if (dryRun) args.push_back(u"--dry-run");
      const test::ProgramRun run = Pack(args);
      EXPECT_EQ(run.exitCode, 0) << run.err;
      EXPECT_TRUE(Has(run.err, std::string("warning: ") + c.says)) << run.err;
    }
    EXPECT_EQ(test::ParsePackage(ReadAll(dir.Path() / "out.pak")).records.size(), 0u);
  }
}

#ifndef _WIN32
// The first character in text a terminal would act on, as "U+XXXX"; empty
// when there is none. Tabs and line ends are the output's own.
std::string FirstActingCharacter(const std::string& text) {
  // Looking at UTF-16 units rather than bytes lets a control such as U+009B, which is the two
  // bytes C2 9B in UTF-8, be compared as one value. The ranges below hold no surrogates, so
  // characters beyond U+FFFF cannot match by accident.
  const std::u16string wide = Utf8ToUtf16(text);
  for (const char16_t c : wide) {
    // The ranges are the C0 controls except tab and line feed, DEL with the C1 controls, and the
    // bidirectional embeddings, overrides and isolates that reorder shown text. A carriage return
    // counts as acting, since it lets later text overwrite the line.
    const bool acting = (c < 0x20 && c != u'\t' && c != u'\n') || (c >= 0x7F && c <= 0x9F) ||
                        (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
    if (acting) {
      char shown[16];
      std::snprintf(shown, sizeof shown, "U+%04X", static_cast<unsigned>(c));
      return shown;
    }
  }
  return "";
}

// A file named "x ESC[2J ESC]0;pwn BEL y" cleared the screen and retitled the
// terminal through the dry run's listing and the warnings.
TEST_F(CliEdges, NamesNeverReachTheTerminalAsControlSequences) {
  // The literal is split after \x9B because a hex escape takes every hex digit that follows, and
  // the 1 of "1m" would join it. C2 9B is U+009B, the one-character form of ESC [, and E2 80 AE is
  // U+202E, which shows the text after it right to left.
  const std::string hostile = "x\x1B[2J\x1B]0;pwn\x07y\xC2\x9B" "1m\xE2\x80\xAE" "gpj.exe";
  // This file lies outside root and is not a package; the verify case below needs it.
  std::ofstream(dir.Path() / "a.txt") << "a";
  fs::create_directories(root);
  std::ofstream(root / hostile) << "evil";
  WriteList(hostile + "-missing\n");
  const struct {
    std::vector<std::string> args;
    int exitCode;
  } cases[] = {
      {{"pack", "root", "-o", "x.pak", "--dry-run"}, 1},
      {{"pack", "root", "-o", "x.pak", "--password-stdin"}, 0},
      {{"pack", "root", "-o", "y.pak", "--password-stdin", "@list.txt"}, 1},
      {{"pack", "root", "-o", "y.pak", "--password-stdin", hostile + "-gone"}, 1},
      {{"pack", "root", "-o", "y.pak", "--password-stdin", "@" + hostile}, 1},
      {{"pack", "root", "-o", hostile + "/y.pak", "--password-stdin"}, 1},
      {{"pack", "root", "-o", "y.pak", hostile}, 1},
      {{"pack", hostile, "-o", "y.pak", "--password-stdin"}, 1},
      {{"list", "x.pak"}, 0},
      {{"list", "x.pak", "--json"}, 0},
      {{"list", hostile}, 2},
      {{"extract", "x.pak", "-C", "out"}, 1},
      {{"extract", "x.pak", "-C", "out", hostile + "-other"}, 1},
      {{"verify", "a.txt"}, 1},
      {{hostile}, 1},
  };
  // The order of the cases matters: the second one writes x.pak, which the list and extract cases
  // after it read.
  for (const auto& c : cases) {
    std::string shown;
    for (const std::string& arg : c.args) shown += arg + " ";
    CASE_TRACE(shown);
    // The arguments go over as raw bytes, the same bytes that named the file on disk. Both streams
    // are checked whatever the exit code, as a name can turn up in a listing as well as in an
    // error.
    const test::ProgramRun run = test::RunProgramWithBytes(program, c.args, "pw\n", dir.Path());
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    EXPECT_EQ(FirstActingCharacter(run.out), "") << run.out;
    EXPECT_EQ(FirstActingCharacter(run.err), "") << run.err;
  }
  // JSON keeps the name whole, escaped.
  const test::ProgramRun run = Run({u"list", u"x.pak", u"--json"});
  // JSON itself demands escapes only below U+0020; U+009B and U+202E must be escaped too, or the
  // listing would carry them raw to the terminal.
  EXPECT_TRUE(Has(run.out, "x\\u001B[2J\\u001B]0;pwn\\u0007y\\u009B1m\\u202Egpj.exe")) << run.out;
}

// A listing that did not get out must not pass for one that did.
TEST_F(CliEdges, OutputThatCannotBeWrittenIsAnError) {
  dir.Write(u"root/a.txt", "alpha");
  ASSERT_EQ(Pack({}).exitCode, 0);
  const struct {
    const char* command;
    const char* reason;
  } cases[] = {
      {"\"$CLI\" list out.pak >/dev/full", "No space left on device"},
      {"\"$CLI\" list out.pak --json >/dev/full", "No space left on device"},
      {"\"$CLI\" verify out.pak >/dev/full", "No space left on device"},
      {"\"$CLI\" pack root -o x.pak --dry-run >/dev/full", "No space left on device"},
      {"echo pw | \"$CLI\" pack root -o x.pak --password-stdin >/dev/full", "No space left on device"},
      {"\"$CLI\" extract out.pak -C copy >/dev/full", "No space left on device"},
      {"\"$CLI\" --help >/dev/full", "No space left on device"},
      {"\"$CLI\" pack --help >/dev/full", "No space left on device"},
      {"\"$CLI\" --version >/dev/full", "No space left on device"},
      // A difference that was not reported is trouble, not an answer.
      {"mkdir -p empty && \"$CLI\" diff out.pak empty >/dev/full", "No space left on device"},
      {"mkdir -p empty && \"$CLI\" diff out.pak empty --json >/dev/full", "No space left on device"},
      {"\"$CLI\" list out.pak >&-", "Bad file descriptor"},
      {"\"$CLI\" verify out.pak >&-", "Bad file descriptor"},
  };
  for (const auto& c : cases) {
    CASE_TRACE(c.command);
    // Every write to /dev/full fails with "No space left on device", and >&- starts the program
    // with descriptor 1 closed, hence "Bad file descriptor". In the case with a pipe, the shell
    // returns the exit code of the last command, which is the program under test.
    const test::ProgramRun run = Shell(c.command);
    EXPECT_EQ(run.exitCode, 2) << run.err;
    EXPECT_TRUE(Has(run.err, std::string("cannot write to standard output: ") + c.reason)) << run.err;
  }
}

// A command that said why its output did not get out (pack -o -) is not
// said again by the complaint every command ends with.
TEST_F(CliEdges, OutputThatCannotBeWrittenIsSaidOnce) {
  // This console fails only when output is finished, handing its reason back through the
  // reference, so the test can count how often that reason is printed.
  struct ClosedPipe : test::FakeConsole {
    bool FinishOut(std::string& reason) override {
      reason = "Broken pipe";
      return false;
    }
  };
  dir.Write(u"root/a.txt", "alpha");
  ASSERT_EQ(Pack({}).exitCode, 0);
  const struct {
    const char* what;
    std::vector<std::u16string> args;
  } cases[] = {
      {"pack -o -", {u"pack", FromPath(dir.Path() / "root"), u"-o", u"-", u"--password-stdin"}},
      {"list", {u"list", FromPath(dir.Path() / "out.pak")}},
  };
  for (const auto& c : cases) {
    CASE_TRACE(c.what);
    // A new console for each case keeps the messages of one from being counted in the next. RunCli
    // runs inside the test process, not in the test's folder, which is why the cases give full
    // paths.
    ClosedPipe console;
    console.hasInput = true;
    console.inputLine = "pw";
    EXPECT_EQ(RunCli(c.args, console), 2) << console.err;
    const size_t first = console.err.find("Broken pipe");
    // This has to stop the test: npos + 1 wraps to 0, so the search below would start from the
    // beginning and pass when the reason was never printed.
    ASSERT_NE(first, std::string::npos) << console.err;
    EXPECT_EQ(console.err.find("Broken pipe", first + 1), std::string::npos) << console.err;
  }
}

#ifndef _WIN32
// A package is binary: on a terminal it would only garble the screen.
TEST_F(CliEdges, APackageIsNotWrittenToATerminal) {
  dir.Write(u"root/a.txt", "alpha");
  // This opens the master side, and O_NOCTTY keeps it from becoming the controlling terminal of
  // the test program. The other side can be opened by name only after grantpt and unlockpt, so
  // those come before the shell redirects to it.
  const int terminal = posix_openpt(O_RDWR | O_NOCTTY);
  if (terminal < 0) GTEST_SKIP() << "no pseudo-terminal here";
  ASSERT_EQ(grantpt(terminal), 0);
  ASSERT_EQ(unlockpt(terminal), 0);
  const std::string screen = ptsname(terminal);
  const test::ProgramRun run = Shell("echo pw | \"$CLI\" pack root -o - --password-stdin >" + screen);
  // The master stays open until the program has ended, since closing it would hang up the terminal
  // the program has as its output.
  close(terminal);
  EXPECT_EQ(run.exitCode, 1) << run.err;
  EXPECT_TRUE(Has(run.err, "standard output is a terminal")) << run.err;
}
#endif

// Read first, the list file took the password's line and printed it.
TEST_F(CliEdges, AListFileThatIsStandardInputIsRefusedWithPasswordStdin) {
  dir.Write(u"root/a", "a");
  // The first line would serve as the password and also as a list entry that names no file, so a
  // message quoting that entry would print the password. The commands below reach standard input
  // through a pipe under three names and as a regular file that is redirected and listed at once.
  WriteList("sekret\na\n");
  for (const char* command : {
           "printf 'sekret\\na\\n' | \"$CLI\" pack root -o o.pak --password-stdin @/dev/stdin",
           "printf 'sekret\\na\\n' | \"$CLI\" pack root -o o.pak --password-stdin @/dev/fd/0",
           "printf 'sekret\\na\\n' | \"$CLI\" pack root -o o.pak --password-stdin @/proc/self/fd/0",
           "\"$CLI\" pack root -o o.pak --password-stdin @list.txt <list.txt",
           "\"$CLI\" pack root -o o.pak @list.txt --password-stdin <./list.txt",
       }) {
    CASE_TRACE(command);
    const test::ProgramRun run = Shell(command);
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_TRUE(Has(run.err, "is standard input, which --password-stdin reads the password from")) << run.err;
    EXPECT_FALSE(Has(run.err, "sekret")) << run.err;
    EXPECT_FALSE(fs::exists(dir.Path() / "o.pak"));
  }
  // Without --password-stdin a list may come from standard input.
  const test::ProgramRun run = Shell("printf 'a\\n' | \"$CLI\" pack root -o o.pak --dry-run @/dev/stdin");
  // A dry run is given no password here, which leaves standard input free for the list.
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_TRUE(Has(run.out, "would pack 1 file,")) << run.out;
}

// Replacing /dev/stdout's link with a package broke /dev/stdout for the
// whole machine; such names are this process's streams.
TEST_F(CliEdges, OutputNamingStandardOutputStreamsThePackage) {
  dir.Write(u"root/a.txt", "alpha");
  // Besides "-", the names covered are descriptor paths, including one relative to /dev. There the
  // shell's OLDPWD, set by cd, leads back to the test's folder for the input and the result.
  for (const char* command : {
           "\"$CLI\" pack root -o - --password-stdin >s.pak",
           "\"$CLI\" pack root --output=- --password-stdin | cat >s.pak",
           "\"$CLI\" pack root -o /dev/fd/1 --password-stdin >s.pak",
           "\"$CLI\" pack root -o /proc/self/fd/1 --password-stdin >s.pak",
           "cd /dev && \"$CLI\" pack \"$OLDPWD/root\" -o fd/1 --password-stdin >\"$OLDPWD/s.pak\"",
       }) {
    CASE_TRACE(command);
    fs::remove(dir.Path() / "s.pak");
    const test::ProgramRun run = Shell(command, "pw\n");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // The summary has to go to standard error because standard output carries the package, and a
    // line mixed into it would spoil the bytes parsed below. The 5 bytes are the length of
    // "alpha".
    EXPECT_TRUE(Has(run.err, "packed 1 file, 5 bytes, into standard output")) << run.err;
    const test::ReadPackage read = test::ParsePackage(ReadAll(dir.Path() / "s.pak"));
    ASSERT_EQ(read.records.size(), 1u);
    EXPECT_EQ(read.records[0].name, u"a.txt");
    EXPECT_EQ(read.packKey, MakePackKey(u"pw"));
    EXPECT_FALSE(fs::exists(dir.Path() / "-"));
  }
  // The real /dev/stdout only in a mount namespace of its own.
  const test::ProgramRun run = Shell(
      "unshare -m sh -c 'mount -t tmpfs tmpfs /dev && ln -s /proc/self/fd/1 /dev/stdout' 2>/dev/null || exit 77; "
      "exec unshare -m sh -c 'mount -t tmpfs tmpfs /dev && ln -s /proc/self/fd/1 /dev/stdout && "
      "\"$0\" pack root -o /dev/stdout --password-stdin >s.pak && test -L /dev/stdout' \"$CLI\"",
      "pw\n");
  // Code 77 comes from the trial run of the same mount, whose own complaints are discarded, and
  // means the system does not permit it. The mount is then repeated because the first namespace
  // ended with its shell. Inside, the program's path is $0, and the closing test -L turns the exit
  // code nonzero if the link was replaced.
  if (run.exitCode == 77) {
    std::printf("no private mount namespace here; /dev/stdout itself not tried\n");
  } else {
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(test::ParsePackage(ReadAll(dir.Path() / "s.pak")).records.size(), 1u);
  }
}

// Standard output opened onto the base without truncating it would write the
// patch into the package it is compared with.
TEST_F(CliEdges, APatchToStandardOutputThatIsItsBaseIsRefused) {
  dir.Write(u"root/a.txt", "alpha");
  ASSERT_EQ(Pack({}).exitCode, 0);
  // The added file gives the patch something to hold that the base lacks.
  dir.Write(u"root/b.txt", "beta");
  const std::vector<uint8_t> base = ReadAll(dir.Path() / "out.pak");
  // Both redirections leave the base's content in place: >> appends, and 1<> opens for reading and
  // writing without truncating. A plain > would have emptied the base before the program could
  // compare anything. The second command also spells both names differently, so comparing the
  // strings would not be enough.
  for (const char* command : {
           "\"$CLI\" pack root -o - --patch-of out.pak --password-stdin >>out.pak",
           "\"$CLI\" pack root -o /dev/stdout --patch-of ./out.pak --password-stdin 1<>out.pak",
       }) {
    CASE_TRACE(command);
    const test::ProgramRun run = Shell(command, "pw\n");
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_TRUE(Has(run.err, "is standard output itself")) << run.err;
    EXPECT_EQ(ReadAll(dir.Path() / "out.pak"), base);
  }
}

TEST_F(CliEdges, OutputThatIsAnotherStreamOrNoRegularFileIsRefused) {
  dir.Write(u"root/a.txt", "alpha");
  ASSERT_EQ(mkfifo((dir.Path() / "fifo").c_str(), 0644), 0);
  fs::create_symlink("/dev/null", dir.Path() / "null.pak");
  // The target of a link is resolved from the link's own folder, so this points at the fifo made
  // above.
  fs::create_symlink("fifo", dir.Path() / "fifo.pak");
  const struct {
    const char* output;
    const char* says;
  } cases[] = {
      {"/dev/stderr", "names a stream of this process, not a file; use -o - for standard output"},
      {"/dev/fd/2", "names a stream of this process"},
      {"/proc/self/fd/0", "names a stream of this process"},
      {"/dev/null", "is not a regular file (a device, pipe or socket); it is not replaced"},
      {"null.pak", "is a link to something other than a regular file"},
      {"fifo.pak", "is a link to something other than a regular file"},
  };
  for (const auto& c : cases) {
    CASE_TRACE(c.output);
    // Redirections apply from left to right: standard error first goes where standard output was,
    // then standard output is dropped. The message is therefore found in run.out, and the output
    // under test is never the stream being captured.
    const test::ProgramRun run =
        Shell(std::string("\"$CLI\" pack root -o ") + c.output + " --password-stdin 2>&1 >/dev/null", "pw\n");
    EXPECT_EQ(run.exitCode, 1) << run.out;
    EXPECT_TRUE(Has(run.out, c.says)) << run.out;
  }
  // Both links must still point where they did, which shows that neither was swapped for a
  // package.
  EXPECT_EQ(fs::read_symlink(dir.Path() / "null.pak"), "/dev/null");
  EXPECT_EQ(fs::read_symlink(dir.Path() / "fifo.pak"), "fifo");
}

// On a full disk extraction stopped at the first entry that did not fit and
// said nothing of those after it, though they fitted.
TEST_F(CliEdges, ExtractionGoesOnPastAWriteFailureAndCountsWhatWasNotWritten) {
  // At 256 KiB this file cannot fit into the 128 KiB file system of the first case, while the two
  // tiny ones can. That gives one entry not written and two extracted.
  dir.Write(u"root/a.bin", std::string(256 * 1024, 'a'));
  dir.Write(u"root/b.txt", "bb");
  dir.Write(u"root/c/d.txt", "dd");
  ASSERT_EQ(Pack({}).exitCode, 0);
  fs::create_directories(dir.Path() / "t");
  const struct {
    const char* mount;  // options of a small file system at t
    int exitCode;
    const char* files;  // the files below it
    std::vector<const char*> says;
  } cases[] = {
      {"size=128k", 2, "files: t/x/b.txt t/x/c/d.txt\n",
       {"writing ", "a.bin' failed: No space left on device", "extracted 2 files",
        "1 of 3 entries was not extracted: 1 could not be written"}},
      {"ro", 2, "files:\n",
       {"Read-only file system", "3 of 3 entries were not extracted: the folder could not be made"}},
  };
  for (const auto& c : cases) {
    CASE_TRACE(c.mount);
    // The files are listed inside the script because the mount vanishes with its namespace. The
    // extraction's exit code is saved first, or echo would replace it. The unquoted $(...) joins
    // the found paths with single spaces, and with none found the line is just "files:".
    const test::ProgramRun run = Shell(
        std::string("unshare -m sh -c 'mount -t tmpfs -o ") + c.mount +
        " tmpfs t' 2>/dev/null || exit 77; "
        "exec unshare -m sh -c 'mount -t tmpfs -o " + c.mount + " tmpfs t && "
        "\"$0\" extract out.pak -C t/x; code=$?; echo files: $(find t/x -type f 2>/dev/null | sort); exit $code' \"$CLI\"");
    // Every case needs the mount, so the first refusal ends the test.
    if (run.exitCode == 77) {
      std::printf("no tmpfs in a private mount namespace here; skipped\n");
      return;
    }
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    for (const char* part : c.says) EXPECT_TRUE(Has(run.out + run.err, part)) << run.out << run.err;
    EXPECT_TRUE(Has(run.out, c.files)) << run.out;
  }
}

// "cannot make the folder ...: No such file or directory" where mkdir had
// failed for a read-only file system; other failures gave no reason at all.
TEST_F(CliEdges, FailuresNameThePathAndTheSystemsReason) {
  dir.Write(u"root/a.txt", "alpha");
  ASSERT_EQ(Pack({}).exitCode, 0);
  fs::create_directories(dir.Path() / "memroot");
  // The link resolves to the memory of whichever process follows it. The packer can open it, but
  // its first read fails, which gives a read error without a faulty disk.
  fs::create_symlink("/proc/self/mem", dir.Path() / "memroot" / "mem");
  fs::create_directories(dir.Path() / "t");
  // Common Linux file systems take at most 255 bytes in one name, so 300 is refused whatever the
  // folder.
  const std::string longName(300, 'n');
  const struct {
    bool readOnlyAtT;  // run with a read-only file system at t
    std::string command;
    std::vector<std::string> says;
  } cases[] = {
      {false, "echo pw | \"$CLI\" pack memroot -o m.pak --password-stdin",
       {"reading '", "/memroot/mem' failed: Input/output error"}},
      {false, "echo pw | \"$CLI\" pack root -o " + longName + ".pak --password-stdin",
       {"cannot create or replace '", longName + ".pak': the name is too long for its folder"}},
      {true, "echo pw | \"$0\" pack root -o t/x.pak --password-stdin",
       {"cannot create or replace '", "/t/x.pak': Read-only file system"}},
      {true, "\"$0\" extract out.pak -C t/x", {"cannot make the folder '", "/t/x': Read-only file system"}},
  };
  for (const auto& c : cases) {
    CASE_TRACE(c.command);
    // A command for the read-only case is placed inside single quotes, so it must contain none
    // itself. It calls the program as $0, since the inner shell does not have CLI.
    const std::string script =
        c.readOnlyAtT ? "unshare -m sh -c 'mount -t tmpfs -o ro tmpfs t' 2>/dev/null || exit 77; "
                        "exec unshare -m sh -c 'mount -t tmpfs -o ro tmpfs t && " + c.command + "' \"$CLI\""
                      : c.command;
    const test::ProgramRun run = Shell(script);
    if (run.exitCode == 77) {
      std::printf("no tmpfs in a private mount namespace here; %s skipped\n", c.command.c_str());
      // The cases without a mount can still run, so only this one is left out.
      continue;
    }
    EXPECT_EQ(run.exitCode, 2) << run.err;
    for (const std::string& part : c.says) EXPECT_TRUE(Has(run.err, part)) << run.err;
  }
}
#endif

TEST_F(CliEdges, SmallMistakesGetTheirOwnAnswer) {
  dir.Write(u"root/a.txt", "alpha");
  const struct {
    std::vector<std::string> args;
    std::string input;
    const char* says;
  } cases[] = {
      {{"pack", "root", "-o", "out.pak", "--exclude", ""}, "pw\n", "--exclude was given an empty value"},
      {{"pack", "root", "-o", "newout/", "--password-stdin"}, "pw\n",
       "the output -o 'newout/' ends with a separator, so it names a folder"},
      {{"--version", "extra"}, "", "--version takes nothing after it, but 'extra' followed"},
      // Decoded with substitutes, two different passwords gave one key.
      {{"pack", "root", "-o", "out.pak", "--password-stdin"}, "p\xFFw\n",
       "--password-stdin: the password is not valid UTF-8"},
      {{"pack", "root", "-o", "out.pak", "--password-stdin"}, "\xED\xA0\x80\n",
       "--password-stdin: the password is not valid UTF-8"},
  };
  for (const auto& c : cases) {
    CASE_TRACE(c.says);
    std::vector<std::u16string> args;
    // Arguments are converted, but the input stays raw bytes, so the broken passwords arrive
    // unchanged. FF never occurs in UTF-8, and ED A0 80 would encode the surrogate U+D800, which
    // UTF-8 does not allow.
    for (const std::string& arg : c.args) args.push_back(Utf8ToUtf16(arg));
    const test::ProgramRun run = Run(args, c.input);
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_TRUE(Has(run.err, c.says)) << run.err;
    EXPECT_FALSE(fs::exists(dir.Path() / "newout"));
    EXPECT_FALSE(fs::exists(dir.Path() / "out.pak"));
  }
}

// `echo "$UNSET" | pack --password-stdin` packed unscrambled with exit 0.
TEST_F(CliEdges, AnEmptyPasswordFromStandardInputIsRefusedUnlessAskedFor) {
  dir.Write(u"root/a.txt", "alpha");
  // The second line is empty with a Windows line end: its carriage return must not pass for a
  // password of one character.
  for (const char* line : {"\n", "\r\n"}) {
    CASE_TRACE(line);
    const test::ProgramRun run = Pack({u"--depfile", u"out.pak.d"}, line);
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_TRUE(Has(run.err, "--password-stdin: the password is an empty line")) << run.err;
    EXPECT_TRUE(Has(run.err, "give --allow-empty-password to pack unscrambled on purpose")) << run.err;
    EXPECT_FALSE(fs::exists(dir.Path() / "out.pak"));
    EXPECT_FALSE(fs::exists(dir.Path() / "out.pak.d"));
  }
  // The same empty line is accepted once the option is given, with a warning, and the package read
  // back must carry key 0.
  const test::ProgramRun run = Pack({u"--allow-empty-password"}, "\n");
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_TRUE(Has(run.err, "the password is empty, so the key is 0")) << run.err;
  const test::ReadPackage read = test::ParsePackage(ReadAll(dir.Path() / "out.pak"));
  EXPECT_EQ(read.packKey, 0);
  ASSERT_EQ(read.records.size(), 1u);
}

// "the folder of the destination ... does not exist" left the user to guess
// that pack makes no folders; the message now gives the command that does.
TEST_F(CliEdges, AMissingFolderIsRefusedWithTheCommandThatMakesIt) {
  dir.Write(u"root/a.txt", "alpha");
  const struct {
    std::vector<std::u16string> args;
    const char* made;
    const char* posix;
    const char* windows;
  } cases[] = {
      {{u"-o", u"out/data.pak"}, "out", "mkdir -p out", "mkdir out"},
      {{u"-o", u"a/b c/data.pak"}, "a/b c", "mkdir -p 'a/b c'", "mkdir \"a\\b c\""},
      {{u"-o", u"it's/data.pak"}, "it's", "mkdir -p 'it'\\''s'", "mkdir \"it's\""},
      {{u"-o", u"x.pak", u"--depfile", u"deps/x.pak.d"}, "deps", "mkdir -p deps", "mkdir deps"},
  };
  for (const auto& c : cases) {
    // The suggested command is quoted for the platform's shell. For the folder it's, POSIX needs
    // 'it'\''s', which closes the quote, adds an escaped apostrophe and opens it again, while
    // Windows needs only double quotes.
    const std::string command = kWindowsBuild ? c.windows : c.posix;
    CASE_TRACE(command);
    std::vector<std::u16string> args = {u"pack", u"root", u"--password-stdin"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const test::ProgramRun run = Run(args, "pw\n");
    EXPECT_EQ(run.exitCode, 1) << run.err;
    // The line break right after the command is part of the check, so that nothing trails it when
    // it is copied.
    EXPECT_TRUE(Has(run.err, " does not exist; create it first: " + command + "\n")) << run.err;
    EXPECT_FALSE(fs::exists(dir.Path() / "x.pak"));
#ifndef _WIN32
    // The command, run as given, is the way out.
    ASSERT_EQ(Shell(command).exitCode, 0);
    EXPECT_TRUE(fs::is_directory(dir.Path() / c.made));
    // The same arguments now succeed, which writes x.pak in the last case. A case added after that
    // one would fail the check above that x.pak does not exist.
    EXPECT_EQ(Run(args, "pw\n").exitCode, 0);
#endif
  }
}

// "--exclude ui/" excluded nothing; a name holding a backslash could not be
// excluded by its own name.
TEST_F(CliEdges, ExcludePatternsNameFoldersAndEscapeCharacters) {
  dir.Write(u"root/ui/a.png", "a");
  dir.Write(u"root/sub/ui", "a file named ui");
  dir.Write(u"root/q*.txt", "star");
  dir.Write(u"root/qx.txt", "plain");
#ifndef _WIN32
  dir.Write(u"root/a\\b", "backslash");
#endif
  const struct {
    std::vector<std::u16string> excludes;
    std::vector<const char*> kept, dropped;
  } cases[] = {
      {{u"ui/", u"q*.txt"}, {"\tsub\\ui\n"}, {"\tui\\a.png\n", "\tqx.txt\n"}},
      {{u"**/ui/", u"q[*].txt"}, {"\tsub\\ui\n", "\tqx.txt\n"}, {"\tui\\a.png\n", "\tq*.txt\n"}},
      {{u"ui\\", u"q[*].txt"}, {"\tsub\\ui\n"}, {"\tui\\a.png\n"}},
  };
  for (const auto& c : cases) {
    CASE_TRACE(Utf16ToUtf8(c.excludes[0]));
    std::vector<std::u16string> args = {u"pack", u"root", u"-o", u"x.pak", u"--dry-run"};
    for (const std::u16string& pattern : c.excludes) args.insert(args.end(), {u"--exclude", pattern});
#ifndef _WIN32
    args.insert(args.end(), {u"--exclude", u"a[\\]b"});
#endif
    const test::ProgramRun run = Run(args);
    // An empty listing would satisfy every check for a dropped name, so at least one listed line
    // is required first.
    EXPECT_TRUE(Has(run.out, "\t")) << run.err;
    for (const char* name : c.kept) EXPECT_TRUE(Has(run.out, name)) << name << "\n" << run.out;
    for (const char* name : c.dropped) EXPECT_FALSE(Has(run.out, name)) << name << "\n" << run.out;
    EXPECT_FALSE(Has(run.out, "a\\b")) << run.out;
  }
#ifndef _WIN32
  // Without its exclusion the file a\b makes the dry run fail, and the message must teach the
  // pattern that excludes it.
  const test::ProgramRun run = Run({u"pack", u"root", u"-o", u"x.pak", u"--dry-run"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_TRUE(Has(run.err, "[\\] in a pattern is the backslash itself")) << run.err;
#endif
}

// Strict JSON parsers refuse "\uD800": the name is made valid and its exact
// units are given beside it.
TEST_F(CliEdges, JsonListingStaysValidForNamesWithLoneSurrogates) {
  // The literal is split because b is a hex digit and would be read into the escape. The lone
  // surrogate D800 is 55296 in decimal, so the exact units expected are 97, 55296 and 98, with
  // U+FFFD taking its place in the readable name.
  const std::vector<uint8_t> bytes = test::BuildPackage({{u"a\xD800" u"b", "x"}, {u"fine", "y"}}, 0);
  std::ofstream(dir.Path() / "odd.pak", std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                                static_cast<std::streamsize>(bytes.size()));
  const test::ProgramRun run = Run({u"list", u"odd.pak", u"--json"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_TRUE(Has(run.out, "{\"name\": \"a\\uFFFDb\", \"nameUnits\": [97, 55296, 98], \"size\": 1")) << run.out;
  // An ordinary name goes straight on to its size: the units are added only where the name had to
  // be changed.
  EXPECT_TRUE(Has(run.out, "{\"name\": \"fine\", \"size\": 1")) << run.out;
  EXPECT_FALSE(Has(run.out, "\\uD800")) << run.out;
}

#ifndef _WIN32
// The listing said nothing past 9999 files, though the dry run is where one
// looks for what would go in.
TEST_F(CliEdges, ADryRunListsMoreThan9999FilesAndNamesTheProblem) {
  // Each folder is made at its first file: 0 to 999 go into d0, and so on up to 9999 in d9. File
  // 10000 is alone in d10, so the total is 10001, two above the limit of 9999.
  for (int i = 0; i < 10001; ++i) {
    const fs::path folder = root / ("d" + std::to_string(i / 1000));
    if (i % 1000 == 0) fs::create_directories(folder);
    // Opening the stream is enough to create an empty file, which explains the size 0 on each line
    // and the total of 0 bytes.
    std::ofstream(folder / ("f" + std::to_string(i)));
  }
  const test::ProgramRun run = Run({u"pack", u"root", u"-o", u"x.pak", u"--dry-run"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_TRUE(Has(run.out, "0\td9\\f9999\n")) << run.err;
  EXPECT_TRUE(Has(run.out, "0\td10\\f10000\n")) << run.err;
  EXPECT_TRUE(Has(run.out, "10001 files, 0 bytes")) << run.err;
  EXPECT_TRUE(Has(run.err, "problem: 10001 files found; a package holds at most 9999")) << run.err;
  EXPECT_NE(Pack({}).exitCode, 0) << "a real pack still refuses them";
  EXPECT_FALSE(fs::exists(dir.Path() / "out.pak"));
}
#endif

// A package is bytes, not text for a person.
TEST(CliEdgesInProcess, APackageIsNotWrittenToATerminal) {
  test::TempDir dir;
  dir.Write(u"root/a.txt", "alpha");
  test::FakeConsole console;
  // The console only claims to be a terminal, so this refusal is tested without a pseudo-terminal,
  // on Windows too.
  console.outTerminal = true;
  console.hasInput = true;
  console.inputLine = "pw";
  EXPECT_EQ(RunCli({u"pack", FromPath(dir.Path() / "root"), u"-o", u"-", u"--password-stdin"}, console), 1);
  EXPECT_TRUE(Has(console.err, "standard output is a terminal")) << console.err;
  // The refusal must come before the first byte, as anything already written would have reached
  // the screen.
  EXPECT_EQ(console.out, "");
}

}  // namespace
}  // namespace tarnwick
#endif
