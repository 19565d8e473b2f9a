// What the console handler does on Ctrl+C or a closed console, short of
// ending the process: remove the temporary files still open for writing.
// And what a package path that is no file gives the readers.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <filesystem>

#include "platform/Files.h"
#include "platform/InterruptCleanup.h"
#include "platform/TemporaryFile.h"
#include "support/TempDir.h"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;

TEST(InterruptCleanupWindows, TemporaryFilesStillBeingWrittenAreRemoved) {
  test::TempDir dir;
  const std::u16string finals[] = {dir.Text() + u"\\data.pak", dir.Text() + u"\\子\\图片.png"};
  fs::create_directories(dir.Path() / u"子");
  std::u16string temporaries[2];
  FILE* streams[2] = {};
  for (int i = 0; i < 2; ++i) {
    streams[i] = CreateTemporaryBeside(finals[i], RandomTemporarySuffix, temporaries[i]);
    ASSERT_NE(streams[i], nullptr);
    ASSERT_EQ(std::fwrite("bytes", 1, 5, streams[i]), 5u);
    ASSERT_EQ(std::fflush(streams[i]), 0);
  }
  // The second one was moved into place: it is no longer the command's to remove.
  ASSERT_EQ(std::fclose(streams[1]), 0);
  ASSERT_TRUE(MoveOver(temporaries[1], finals[1]));
  ForgetOnInterrupt(temporaries[1]);

  RemoveRegisteredFiles();  // while the first is open, as an interrupted write leaves it
  std::fclose(streams[0]);
  EXPECT_FALSE(fs::exists(test::ToPath(temporaries[0])));
  EXPECT_TRUE(fs::exists(test::ToPath(finals[1])));
  ForgetOnInterrupt(temporaries[0]);
}

TEST(InterruptCleanupWindows, OnlyARegularFileOpensAsAPackage) {
  test::TempDir dir;
  const std::u16string file = dir.Write(u"a.pak", "x");
  fs::create_directories(dir.Path() / "folder.pak");
  const struct {
    std::u16string path;
    bool opens;
    bool notRegular;
  } cases[] = {
      {file, true, false},
      {dir.Text() + u"\\folder.pak", false, true},
      {u"NUL", false, true},
      {dir.Text() + u"\\missing.pak", false, false},
  };
  for (const auto& c : cases) {
    bool notRegular = false;
    FILE* stream = OpenRegularFileForReading(c.path, notRegular);
    EXPECT_EQ(stream != nullptr, c.opens);
    EXPECT_EQ(notRegular, c.notRegular);
    if (stream) std::fclose(stream);
  }
}

}  // namespace
}  // namespace tarnwick
