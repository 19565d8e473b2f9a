// The built tarnwick-cli interrupted while it writes, and given a package
// path that is no file: run as a child process, as a build script runs it.
#if !defined(_WIN32) && defined(TARNWICK_CLI_RELATIVE)
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "support/CaseTrace.h"
#include "support/ChildProcess.h"
#include "support/RunProgram.h"
#include "support/TempDir.h"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;
using test::ChildProcess;
using test::FolderWatch;
using test::ReadAll;

// Enough bytes that writing them outlasts the time a signal takes to arrive.
constexpr uintmax_t kBigSource = 96u << 20;

// Reads one level only, without going into subfolders. Names and bytes sit in one map, so a single
// == between two calls catches a file added, removed or altered.
std::map<std::string, std::vector<uint8_t>> FilesIn(const fs::path& folder) {
  std::map<std::string, std::vector<uint8_t>> files;
  for (const auto& entry : fs::directory_iterator(folder)) files[entry.path().filename().string()] = ReadAll(entry);
  return files;
}

// Members are built in the order they stand, and password and out are made from dir, so dir has to
// stay first.
struct CliInterrupt : ::testing::Test {
  test::TempDir dir;
  fs::path program = test::CliUnderTest(TARNWICK_CLI_RELATIVE);
  fs::path password = dir.Path() / "password.txt";
  fs::path out = dir.Path() / "out";

  void SetUp() override {
    // Every child runs with dir as its working folder, so the tests can name root, out and big.pak
    // by relative paths.
    fs::create_directories(dir.Path() / "root");
    fs::create_directories(out);
    std::ofstream(dir.Path() / "root" / "small.txt") << "small";
    std::ofstream(dir.Path() / "root" / "zbig.bin");
    // The file is made empty and then grown to 96 MiB (100,663,296 bytes), so no buffer of that
    // size is needed here.
    ASSERT_TRUE(test::SetFileSize(dir.Path() / "root" / "zbig.bin", static_cast<int64_t>(kBigSource)));
    std::ofstream(password) << "pw\n";
  }

  // Once the temporary file for the final name prefix appears in `out`,
  // sends the signal; returns the temporary file's name.
  std::string Interrupt(ChildProcess& child, FolderWatch& watch, int signal, const std::string& prefix) {
    // The caller makes the watch before it starts the child, so a temporary file made right after
    // the start is not missed. EXPECT is used because ASSERT cannot return from a function that
    // gives back a string. After a timeout the signal is still sent and the child still waited
    // for.
    std::string name;
    EXPECT_TRUE(watch.WaitForName(prefix, ".tmp", 30, name)) << "no temporary file appeared: " << child.Err();
    child.Signal(signal);
    EXPECT_TRUE(child.Wait(30));
    return name;
  }
};

// A caught signal is to end in a normal exit with the shell's code, 128 plus the signal number:
// SIGINT is 2, hence 130. SIGKILL is not in the table, since no process can catch it.
const struct {
  int signal;
  int exitCode;
} kCatchable[] = {{SIGINT, 130}, {SIGTERM, 128 + SIGTERM}, {SIGHUP, 128 + SIGHUP}, {SIGPIPE, 128 + SIGPIPE}};

TEST_F(CliInterrupt, PackInterruptedLeavesTheFolderAsItWas) {
  // The pass without a package has to come first: the data.pak written for the second pass stays
  // in the folder for all four signals.
  for (const bool oldPackage : {false, true}) {
    if (oldPackage) std::ofstream(out / "data.pak") << "an older package";
    for (const auto& c : kCatchable) {
      CASE_TRACE(std::string(strsignal(c.signal)) + (oldPackage ? ", old package" : ", no package"));
      const auto before = FilesIn(out);
      FolderWatch watch(out);
      ChildProcess child(program, {"pack", "root", "-o", "out/data.pak", "--password-stdin"}, dir.Path(), password);
      // The returned name is not needed, because a temporary file left behind already makes the
      // two folder listings differ.
      Interrupt(child, watch, c.signal, "data.pak.");
      EXPECT_TRUE(child.exited) << "ended by signal " << child.endSignal;
      EXPECT_EQ(child.exitCode, c.exitCode) << child.Err();
      EXPECT_EQ(FilesIn(out), before) << "debris or a changed package";
    }
  }
}

TEST_F(CliInterrupt, ASignalTheCallerIgnoresStaysIgnored) {
  // Started the way nohup starts it.
  FolderWatch watch(out);
  // An ignored signal stays ignored across exec, which is how the trap reaches the program. The
  // exec also gives the program the shell's own process, so child.Signal hits it directly. "$0" is
  // the argument after the script, the program's path.
  ChildProcess child("/bin/sh",
                     {"-c", "trap '' HUP; exec \"$0\" pack root -o out/data.pak --password-stdin", program.string()},
                     dir.Path(), password);
  std::string name;
  ASSERT_TRUE(watch.WaitForName("data.pak.", ".tmp", 30, name)) << child.Err();
  child.Signal(SIGHUP);
  // The wait is longer than elsewhere because here the pack has to run to its end over the whole
  // big file.
  ASSERT_TRUE(child.Wait(120));
  EXPECT_TRUE(child.exited) << "ended by signal " << child.endSignal;
  EXPECT_EQ(child.exitCode, 0) << child.Err();
  EXPECT_TRUE(fs::exists(out / "data.pak"));
  EXPECT_FALSE(fs::exists(out / name));
}

TEST_F(CliInterrupt, PackKilledLeavesTheOldPackageOrNoneAndANamedTemporaryFile) {
  for (const bool oldPackage : {false, true}) {
    CASE_TRACE(oldPackage ? "old package" : "no package");
    if (oldPackage) std::ofstream(out / "data.pak") << "an older package";
    const auto before = FilesIn(out);
    FolderWatch watch(out);
    ChildProcess child(program, {"pack", "root", "-o", "out/data.pak", "--password-stdin"}, dir.Path(), password);
    // SIGKILL gives the program no chance to clean up, so the temporary file is expected to stay,
    // and only data.pak must be as it was.
    const std::string temporary = Interrupt(child, watch, SIGKILL, "data.pak.");
    EXPECT_EQ(child.endSignal, SIGKILL);
    auto after = FilesIn(out);
    // data.pak.<8 hex digits>.tmp: whose it is and what it is.
    EXPECT_EQ(temporary.size(), std::string("data.pak.12345678.tmp").size()) << temporary;
    // "data.pak." takes positions 0 to 8 and the digits 9 to 16, so the first character that is no
    // hex digit must be the dot at 17.
    EXPECT_EQ(temporary.find_first_not_of("0123456789abcdef", 9), 17u) << temporary;
    EXPECT_EQ(temporary.substr(17), ".tmp");
    after.erase(temporary);
    EXPECT_EQ(after, before) << "a killed pack left a package that was not there, or changed the old one";
    // Removed so that the pass with an old package starts without the first pass's leftover.
    fs::remove(out / temporary);
  }
}

TEST_F(CliInterrupt, ExtractInterruptedLeavesNoTemporaryFile) {
  ASSERT_EQ(test::RunProgram(program, {u"pack", u"root", u"-o", u"big.pak", u"--password-stdin"}, "pw\n", dir.Path())
                .exitCode,
            0);
  for (const auto& c : kCatchable) {
    CASE_TRACE(strsignal(c.signal));
    // Each signal gets an empty folder, so a file found afterwards can only come from the run just
    // stopped.
    fs::remove_all(out);
    fs::create_directories(out);
    FolderWatch watch(out);
    ChildProcess child(program, {"extract", "big.pak", "-C", "out"}, dir.Path());
    // Waiting for the big file's own temporary name puts the signal in the middle of that file,
    // not in small.txt.
    Interrupt(child, watch, c.signal, "zbig.bin.");
    EXPECT_TRUE(child.exited) << "ended by signal " << child.endSignal;
    EXPECT_EQ(child.exitCode, c.exitCode) << child.Err();
    auto left = FilesIn(out);
    left.erase("small.txt");  // written whole before the big one began
    // The message is evaluated only when the check fails, and then the map is not empty, so
    // begin() can be read.
    EXPECT_TRUE(left.empty()) << left.begin()->first;
  }
}

// Many small files, written by worker threads: interrupted or killed while
// they are made, the run leaves every file it named whole and nothing else.
TEST_F(CliInterrupt, ExtractOfManySmallFilesStoppedLeavesOnlyWholeFiles) {
  const fs::path many = dir.Path() / "many";
  std::map<std::string, std::string> packed;
  for (int k = 0; k < 8000; ++k) {
    // 200 files go in each folder, which makes forty of them, d10 to d49. File 600 is the first of
    // d13.
    const std::string name = "d" + std::to_string(10 + k / 200) + "/f" + std::to_string(k);
    // The product is taken before the remainder, so the filler is 100 to 4099 bytes long. For k =
    // 200, 7400 % 4000 is 3400, which gives 3500 bytes of 's' and then "200". With the number at
    // the end, a file cut short never matches.
    std::string data(100 + k * 37 % 4000, static_cast<char>('a' + k % 26));
    data += std::to_string(k);
    fs::create_directories((many / name).parent_path());
    std::ofstream(many / name, std::ios::binary) << data;
    packed[name] = data;
  }
  ASSERT_EQ(test::RunProgram(program, {u"pack", u"many", u"-o", u"many.pak", u"--password-stdin"}, "pw\n", dir.Path())
                .exitCode,
            0);
  for (const int signal : {SIGINT, SIGTERM, SIGKILL}) {
    CASE_TRACE(strsignal(signal));
    fs::remove_all(out);
    fs::create_directories(out);
    FolderWatch watch(out);
    ChildProcess child(program, {"extract", "many.pak", "-C", "out"}, dir.Path());
    std::string name;
    // d13 is the fourth of the forty folders, so the signal is meant to fall while many files are
    // still to come; the counts at the end check that it did.
    EXPECT_TRUE(watch.WaitForName("d13", "", 30, name)) << child.Err();
    child.Signal(signal);
    ASSERT_TRUE(child.Wait(30));
    if (signal == SIGKILL) {
      EXPECT_EQ(child.endSignal, SIGKILL);
    } else {
      EXPECT_TRUE(child.exited) << "ended by signal " << child.endSignal;
      EXPECT_EQ(child.exitCode, 128 + signal) << "it ran to its end before the signal came: " << child.Err();
    }
    size_t whole = 0;
    for (const auto& entry : fs::recursive_directory_iterator(out)) {
      // Folders are passed over: a stopped run may leave some without files.
      if (entry.is_directory()) continue;
      const std::string relative = entry.path().lexically_relative(out).string();
      const auto source = packed.find(relative);
      // A temporary file left behind fails here too, because its name is not among those packed.
      // That holds for SIGKILL as well.
      ASSERT_NE(source, packed.end()) << relative << " was never packed";
      const std::vector<uint8_t> bytes = ReadAll(entry.path());
      EXPECT_TRUE(std::string(bytes.begin(), bytes.end()) == source->second) << relative << " is not whole";
      ++whole;
    }
    EXPECT_GT(whole, 0u);
    EXPECT_LT(whole, packed.size()) << "it ran to its end before the signal came";
  }
}

TEST_F(CliInterrupt, APackagePathThatIsNoFileIsRefusedAtOnce) {
  // Opening a FIFO to read blocks until a writer comes, and none does here. A command that opened
  // it before looking at its type would hang until the 10 seconds ran out.
  ASSERT_EQ(mkfifo((dir.Path() / "fifo.pak").c_str(), 0644), 0);
  fs::create_directories(dir.Path() / "folder.pak");
  for (const char* package : {"fifo.pak", "folder.pak", "/dev/null"}) {
    for (const char* command : {"list", "verify", "extract"}) {
      CASE_TRACE(std::string(command) + " " + package);
      std::vector<std::string> args = {command, package};
      if (std::string(command) == "extract") args.insert(args.end(), {"-C", "x"});
      ChildProcess child(program, args, dir.Path());
      ASSERT_TRUE(child.Wait(10)) << "still waiting after 10 seconds";
      EXPECT_EQ(child.exitCode, 1);
      EXPECT_NE(child.Err().find("'" + std::string(package) + "' is not a regular file"), std::string::npos) << child.Err();
    }
  }
  // The refusal has to come before extract makes its destination folder.
  EXPECT_FALSE(fs::exists(dir.Path() / "x"));
}

}  // namespace
}  // namespace tarnwick
#endif
