// The list at its limit in the shown window: a root with more files than the
// table holds, picked through the real folder browser.
#include <gtest/gtest.h>

#include "Choosers.h"
#include "res/resource.h"

namespace tarnwick::e2e {
namespace {

constexpr int kTreeFiles = 10005;
constexpr int kLimit = 9999;
constexpr char kLimitMessage[] = "文件数目已达到上限，请打包到另一个文件";

TEST(ListAtTheLimit, BrowseRootOverMoreFilesThanTheTableHoldsThenClearList) {
  // Wine's browser shows nothing inside a Wine prefix, where the temp folder
  // lives: the tree is made under the driver's working folder instead.
  WorkDir outside(L"build");
  for (int i = 0; i < kTreeFiles; ++i) {
    outside.Write(L"game\\d" + std::to_wstring(i / 100) + L"\\f" + std::to_wstring(i) + L".dat", "x");
  }
  WorkDir dir;
  auto app = App::Start(dir.Path());
  ASSERT_TRUE(app);
  HWND list = app->Item(IDC_FILE_LIST);

  Click(app->Item(IDC_BROWSE_ROOT));
  std::wstring error;
  ASSERT_TRUE(PickFolderInBrowser(*app, outside.Path() + L"\\game", false, &error)) << Utf8(error);
  const MessageBoxSeen box = WaitForMessageBox(*app, 2 * kWaitMs);
  ASSERT_TRUE(box.hwnd) << "no limit message; " << LineCount(list) << " lines";
  EXPECT_EQ(Utf8(box.text), kLimitMessage);
  EXPECT_EQ(Utf8(box.caption), "Tarnwick");
  EXPECT_FALSE(box.hasCancel);
  // It comes just before the file that takes the last slot.
  EXPECT_EQ(LineCount(list), kLimit - 1);
  ASSERT_TRUE(Answer(box.hwnd, IDOK));

  EXPECT_TRUE(WaitForLineCount(list, kLimit)) << LineCount(list) << " lines";
  EXPECT_TRUE(app->NoOtherWindowFor(1000)) << "the limit message comes once";
  const std::wstring field = Text(app->Item(IDC_ROOT_DIR));
  EXPECT_EQ(_wcsicmp(field.c_str(), (outside.Path() + L"\\game\\").c_str()), 0) << Utf8(field);

  Click(app->Item(IDC_CLEAR_LIST));
  EXPECT_TRUE(WaitForLineCount(list, 0)) << LineCount(list) << " lines";
  EXPECT_TRUE(app->NoOtherWindowFor(500)) << "clearing shows nothing";
}

}  // namespace
}  // namespace tarnwick::e2e
