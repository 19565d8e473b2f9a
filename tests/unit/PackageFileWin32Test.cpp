// The package file against what only Windows has: read-only attributes,
// files held open by other programs, wide names.
#include <gtest/gtest.h>
#include <windows.h>

#include <functional>

#include "pack/PackFormat.h"
#include "pack/PackageFile.h"
#include "platform/win32/Win32Helpers_win.h"
#include "support/CaseTrace.h"
#include "support/FolderSnapshot.h"
#include "support/PackFolderFixture.h"
#include "support/PackReader.h"
#include "support/TempDir.h"

namespace tarnwick {
namespace {

struct WindowsPackageFile : test::PackFolderFixture {
  void SetUp() override {
    PackFolderFixture::SetUp();
    table.AddEntry(dir.Write(u"source.bin", "payload"));
    dir.Write(u"data.pak", "old package bytes");
  }

  // Another program's handle on the old package, with the sharing it allows.
  HANDLE HoldDestination(DWORD sharing) {
    return CreateFileW(Wide(destination), GENERIC_READ, sharing, nullptr, OPEN_EXISTING, 0, nullptr);
  }
};

// The writer measures every source and then starts writing.
class NoteWriting : public PackObserver {
 public:
  void OnMeasured(const EntryTable&, int64_t) override { started = true; }
  bool started = false;
};

TEST_F(WindowsPackageFile, OldPackagesThatCannotBeReplacedAreInvalidNames) {
  struct Case {
    const char* what;
    DWORD attribute;  // set on the old package, or 0
    bool held;       // held open by another program...
    DWORD sharing;   // ...allowing this much
  };
  const Case cases[] = {
      {"read-only attribute", FILE_ATTRIBUTE_READONLY, false, 0},
      {"hidden attribute", FILE_ATTRIBUTE_HIDDEN, false, 0},
      {"system attribute", FILE_ATTRIBUTE_SYSTEM, false, 0},
      {"held open without sharing", 0, true, 0},
      {"held open, shared for reading and writing but not deleting", 0, true,
       FILE_SHARE_READ | FILE_SHARE_WRITE},
  };
  for (const Case& c : cases) {
    CASE_TRACE(c.what);
    const test::FolderSnapshot before = test::TakeSnapshot(dir.Path());  // a held file cannot be read
    if (c.attribute) {
      ASSERT_TRUE(SetFileAttributesW(Wide(destination), c.attribute));
    }
    HANDLE held = c.held ? HoldDestination(c.sharing) : INVALID_HANDLE_VALUE;
    if (c.held) {
      ASSERT_NE(held, INVALID_HANDLE_VALUE);
    }
    NoteWriting writing;
    const PackOutcome outcome = PackToFile({table, key, destination, &writing}).outcome;
    if (held != INVALID_HANDLE_VALUE) CloseHandle(held);
    if (c.attribute) SetFileAttributesW(Wide(destination), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(outcome.result, PackResult::InvalidName);
    EXPECT_EQ(PackOutcomeMessage(outcome), u"非法包名");
    EXPECT_FALSE(writing.started) << "decided only after the package was begun";
    EXPECT_EQ(test::TakeSnapshot(dir.Path()), before);
  }
}

TEST_F(WindowsPackageFile, AMoveRefusedByAnotherProgramKeepsTheOldPackage) {
  const test::FolderSnapshot before = test::TakeSnapshot(dir.Path());
  {
    PackageFile file(destination);
    ASSERT_EQ(file.Prepare(), PackResult::Success);
    ASSERT_TRUE(WritePackage(file.Sink(), {table, key, destination}).Succeeded());
    HANDLE held = HoldDestination(0);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    EXPECT_EQ(file.Commit(), PackResult::InvalidName);
    CloseHandle(held);
  }
  EXPECT_EQ(test::TakeSnapshot(dir.Path()), before);
}

// The temporary name is 13 units longer than the destination's; a
// destination just inside MAX_PATH must still pack. (Wine takes longer paths
// than Windows does, so the refusal at MAX_PATH shows only on Windows.)
TEST_F(WindowsPackageFile, DestinationsJustInsideThePathLimitPack) {
  for (size_t length : {size_t{255}, size_t{259}}) {
    CASE_TRACE(length);
    ASSERT_LT(root.size() + 8, length);
    const std::u16string name = std::u16string(length - root.size() - 4, u'n') + u".pak";
    const std::u16string path = root + name;
    ASSERT_TRUE(PackToFile({table, key, path}).Succeeded());
    EXPECT_EQ(test::ParsePackage(test::ReadAll(dir.Path() / name)).records.size(), 1u);
    ASSERT_TRUE(DeleteFileW(Wide(path)));
    EXPECT_EQ(test::TakeSnapshot(dir.Path()).size(), 2u);  // the source and the old package alone
  }
}

TEST_F(WindowsPackageFile, ChineseFolderAndNameReplaceTheOldPackage) {
  const std::u16string old = dir.Write(u"资源\\包.pak", "old");
  table.AddEntry(dir.Write(u"资源\\图片.png", "png"));
  ASSERT_TRUE(PackToFile({table, key, old}).Succeeded());
  const test::ReadPackage read = test::ParsePackage(test::ReadAll(test::ToPath(old)));
  ASSERT_EQ(read.defect, "");
  ASSERT_EQ(read.records.size(), 2u);
  EXPECT_EQ(read.records[1].name, u"资源\\图片.png");
  EXPECT_EQ(read.records[1].data, test::Bytes("png"));
  const test::FolderSnapshot after = test::TakeSnapshot(dir.Path() / u"资源");
  EXPECT_EQ(after.size(), 2u);  // the package and the picture, no temporary file
}

}  // namespace
}  // namespace tarnwick
