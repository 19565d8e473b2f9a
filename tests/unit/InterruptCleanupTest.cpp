// What an interruption removes and when: a temporary file in a held folder
// through the folder, never through a link put in its place since; and
// only once a held step has ended.
#ifndef _WIN32
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "platform/HeldFolder.h"
#include "platform/InterruptCleanup.h"
#include "platform/TemporaryFile.h"
#include "platform/Text.h"
#include "support/CaseTrace.h"
#include "support/TempDir.h"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;

std::u16string Native(const fs::path& path) { return Utf8ToUtf16(path.string()); }

TEST(InterruptCleanup, AFolderSwappedForALinkLeadsTheRemovalNowhereElse) {
  test::TempDir dir;
  const fs::path inside = dir.Path() / "DIR";
  const fs::path outside = dir.Path() / "victim";
  fs::create_directories(inside / "sub");
  fs::create_directories(outside);

  HeldFolder top;
  HeldFolder sub;
  ASSERT_EQ(top.OpenTop(Native(inside), false), FolderOutcome::Opened);
  ASSERT_EQ(top.OpenChild(u"sub", false, sub), FolderOutcome::Opened);
  std::u16string temporary;
  FILE* stream = CreateTemporaryIn(sub, u"big", 255, RandomTemporarySuffix, temporary);
  ASSERT_NE(stream, nullptr);
  std::fclose(stream);
  const std::string name = Utf16ToUtf8(temporary);

  // Another program moves the folder away and puts a link to a folder
  // outside in its place, where a file of the same name waits.
  fs::rename(inside / "sub", inside / "sub.old");
  fs::create_directory_symlink(outside, inside / "sub");
  std::ofstream(outside / name) << "not ours";

  RemoveRegisteredFiles();
  EXPECT_TRUE(fs::exists(outside / name)) << "a file outside the folder was removed";
  EXPECT_FALSE(fs::exists(inside / "sub.old" / name)) << "the temporary file was left behind";
  ForgetOnInterrupt(sub, temporary);
}

// A signal during a held step waits for the step's end, then removes the
// registered files and ends the process as it would have at once; outside a
// step it ends the process at once. In a child process, which it ends.
TEST(InterruptCleanup, ASignalDuringAHeldStepActsWhenTheStepEnds) {
  test::TempDir dir;
  const fs::path temporary = dir.Path() / "data.12345678.tmp";
  const fs::path reached = dir.Path() / "reached";
  const struct {
    const char* what;
    int depth;  // nested holds around the signal; 0 for none
  } cases[] = {{"no step", 0}, {"one step", 1}, {"nested steps", 2}};
  for (const auto& c : cases) {
    CASE_TRACE(c.what);
    fs::remove(reached);
    std::ofstream(temporary) << "partial";
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      RemoveFilesOnInterrupt();
      RemoveOnInterrupt(Native(temporary));
      {
        // A step that ended before leaves nothing held.
        InterruptsHeld earlier;
      }
      std::optional<InterruptsHeld> holds[2];
      for (int k = 0; k < c.depth; ++k) holds[k].emplace();
      raise(SIGTERM);
      // Reached only while held: the file is still there and the step goes on.
      std::ofstream(reached) << (fs::exists(temporary) ? "kept" : "removed");
      for (int k = c.depth - 1; k >= 0; --k) {
        holds[k].reset();
        if (k > 0 && fs::exists(reached)) std::ofstream(reached, std::ios::app) << " inner-end";
      }
      _exit(0);  // the signal was lost
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 128 + SIGTERM);
    EXPECT_FALSE(fs::exists(temporary)) << "the registered file was left behind";
    if (c.depth == 0) {
      EXPECT_FALSE(fs::exists(reached)) << "the process went on after the signal";
    } else {
      std::ifstream in(reached);
      std::string seen((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      EXPECT_EQ(seen.substr(0, 4), "kept") << "the file was removed while the step was held";
      EXPECT_EQ(seen, c.depth == 2 ? "kept inner-end" : "kept") << "an inner step's end ended the process";
    }
  }
}

}  // namespace
}  // namespace tarnwick
#endif
