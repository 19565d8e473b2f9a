// The 2 GiB limit in the real exe: the shipped one is 32-bit, where sizes
// near 2^31 are where long and size_t run out. Sources are sparse, so nothing
// of 2 GiB is written or read.
#include <gtest/gtest.h>

#include <filesystem>

#include "Choosers.h"
#include "PackSteps.h"
#include "res/resource.h"
#include "support/CaseTrace.h"
#include "support/TempDir.h"

namespace tarnwick::e2e {
namespace {

bool SetSize(const std::wstring& path, LONGLONG size) { return test::SetFileSize(std::filesystem::path(path), size); }

TEST(SizeLimit, TwoGigabyteSourcesAreRefusedWithTheMessageAndNothingIsWritten) {
  constexpr LONGLONG kLimit = 0x80000000LL;
  WorkDir dir;
  const std::wstring huge = dir.Write(L"huge.bin", "");
  const std::wstring half = dir.Write(L"half.bin", "");
  ASSERT_TRUE(SetSize(huge, kLimit));
  ASSERT_TRUE(SetSize(half, kLimit / 2));
  std::unique_ptr<App> app = App::Start(dir.Path());
  ASSERT_TRUE(app);
  Click(app->Item(IDC_ADD_FILES));
  std::wstring error;
  ASSERT_TRUE(PickFilesInDialog(*app, {huge, half}, &error)) << Utf8(error);
  ASSERT_TRUE(WaitForLineCount(app->Item(IDC_FILE_LIST), 2));

  // First one source of 2 GiB, then two that reach 2^31 together.
  for (LONGLONG hugeSize : {kLimit, kLimit / 2}) {
    CASE_TRACE(hugeSize);
    ASSERT_TRUE(SetSize(huge, hugeSize));
    HWND prompt = PackAndWaitForPrompt(*app, L"big");
    ASSERT_TRUE(prompt) << "no password prompt";
    ASSERT_TRUE(Answer(prompt, IDOK));
    const MessageBoxSeen box = WaitForMessageBox(*app);
    ASSERT_TRUE(box.hwnd) << "no message";
    EXPECT_EQ(Utf8(box.text), "包文件超过2GB上限，请打包到另一个文件");
    EXPECT_TRUE(Answer(box.hwnd, IDOK));
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(dir.Path() + L"\\big.pak")));
  }
}

}  // namespace
}  // namespace tarnwick::e2e
