// The removal an interruption makes of a temporary file in a held folder:
// through the folder, never through a link put in its place since.
#ifndef _WIN32
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/HeldFolder.h"
#include "platform/InterruptCleanup.h"
#include "platform/TemporaryFile.h"
#include "platform/Text.h"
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

}  // namespace
}  // namespace tarnwick
#endif
