// Message boxes as the user sees them: owner, caption, text, buttons, no icon.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "platform/win32/MessageBox_win.h"

namespace tarnwick {
namespace {

// What the box showed, read while it is up; then the scripted button is pressed.
struct SeenBox {
  // Counts dialog activations, so a box shown and answered once gives 1.
  int count = 0;
  HWND owner = nullptr;
  std::u16string caption;
  std::u16string text;
  bool ok = false;
  bool cancel = false;
  bool icon = false;
};

// Global because a hook procedure receives no pointer of the caller's own.
SeenBox g_seen;
// Must be set before ShowMessage, which does not return until the box is answered.
int g_press = IDOK;

// Text beyond 511 characters is cut. The cast relies on wchar_t being 16 bits wide on Windows.
std::u16string TextOf(HWND window) {
  wchar_t buffer[512] = {};
  GetWindowTextW(window, buffer, 512);
  return reinterpret_cast<const char16_t*>(buffer);
}

// Only ever sets the flag, never clears it, so the caller must start it at false. Returning TRUE
// keeps the enumeration going through the remaining children.
BOOL CALLBACK FindIcon(HWND child, LPARAM found) {
  wchar_t className[32] = {};
  GetClassNameW(child, className, 32);
  const LONG_PTR style = GetWindowLongPtrW(child, GWL_STYLE);
  if (lstrcmpiW(className, L"Static") == 0 && (style & SS_TYPEMASK) == SS_ICON && IsWindowVisible(child) &&
      SendMessageW(child, STM_GETICON, 0, 0) != 0) {
    *reinterpret_cast<bool*>(found) = true;
  }
  return TRUE;
}

// Runs when a window is about to be activated, by which time a message box already has its
// caption, text and buttons to read.
LRESULT CALLBACK WatchBoxes(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HCBT_ACTIVATE) {
    HWND window = reinterpret_cast<HWND>(wParam);
    wchar_t className[32] = {};
    GetClassNameW(window, className, 32);
    // #32770 is the system's dialog class; the test lets other windows, such as the owner, pass
    // uncounted.
    if (lstrcmpW(className, L"#32770") == 0) {
      ++g_seen.count;
      g_seen.owner = GetWindow(window, GW_OWNER);
      g_seen.caption = TextOf(window);
      // 0xFFFF is the control id that a message box gives its text.
      g_seen.text = TextOf(GetDlgItem(window, 0xFFFF));
      g_seen.ok = GetDlgItem(window, IDOK) != nullptr;
      g_seen.cancel = GetDlgItem(window, IDCANCEL) != nullptr;
      EnumChildWindows(window, FindIcon, reinterpret_cast<LPARAM>(&g_seen.icon));
      // Posted rather than sent, so the press is handled by the box's own message loop after this
      // hook has returned.
      PostMessageW(window, WM_COMMAND, MAKEWPARAM(g_press, BN_CLICKED),
                   reinterpret_cast<LPARAM>(GetDlgItem(window, g_press)));
    }
  }
  // A nonzero result would stop the activation, so the next hook's answer is passed on.
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

struct MessageBoxFixture : ::testing::Test {
  HWND owner = nullptr;
  HHOOK hook = nullptr;

  void SetUp() override {
    owner = CreateWindowExW(0, L"STATIC", L"owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 200, nullptr,
                            nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(owner, nullptr);
    // Limited to this thread, so dialogs of other threads and programs are not answered.
    hook = SetWindowsHookExW(WH_CBT, WatchBoxes, nullptr, GetCurrentThreadId());
    ASSERT_NE(hook, nullptr);
    g_seen = SeenBox();
  }
  // Also runs when an assertion in SetUp fails, hence the null checks.
  void TearDown() override {
    if (hook) UnhookWindowsHookEx(hook);
    if (owner) DestroyWindow(owner);
  }
};

TEST_F(MessageBoxFixture, OkBoxIsOwnedHasNoIconAndTheApplicationNameAsCaption) {
  Win32MessageBoxes boxes(owner);
  g_press = IDOK;
  EXPECT_EQ(boxes.ShowMessage(u"文件数目已达到上限，请打包到另一个文件"), MessageAnswer::Ok);
  EXPECT_EQ(g_seen.count, 1);
  EXPECT_EQ(g_seen.owner, owner);
  // The default caption is the running executable's name, so renaming the test program changes
  // this value.
  EXPECT_EQ(g_seen.caption, u"tarnwick_tests");
  EXPECT_EQ(g_seen.text, u"文件数目已达到上限，请打包到另一个文件");
  EXPECT_TRUE(g_seen.ok);
  EXPECT_FALSE(g_seen.cancel);
  EXPECT_FALSE(g_seen.icon);
}

TEST_F(MessageBoxFixture, OkCancelBoxWithItsOwnCaptionTellsTheAnswer) {
  Win32MessageBoxes boxes;
  boxes.SetOwner(owner);
  // g_seen is not reset between rounds: the count adds up to 2, while the other fields describe
  // the last box.
  for (const int press : {IDCANCEL, IDOK}) {
    g_press = press;
    const MessageAnswer answer = boxes.ShowMessage(u"覆盖吗？", u"提示", MessageButtons::OkCancel);
    EXPECT_EQ(answer, press == IDOK ? MessageAnswer::Ok : MessageAnswer::Cancel);
  }
  EXPECT_EQ(g_seen.count, 2);
  EXPECT_EQ(g_seen.owner, owner);
  EXPECT_EQ(g_seen.caption, u"提示");
  EXPECT_TRUE(g_seen.ok);
  EXPECT_TRUE(g_seen.cancel);
  EXPECT_FALSE(g_seen.icon);
}

TEST(ApplicationNameTest, IsTheExecutableNameWithoutItsExtension) {
  EXPECT_EQ(ApplicationName(), u"tarnwick_tests");
  struct Case {
    const char16_t* module;
    const char16_t* name;
  };
  // Only the last dot of the file name starts the extension, and a dot in a folder name does not
  // count.
  const Case cases[] = {
      {u"C:\\Program Files\\Tarnwick\\Tarnwick.exe", u"Tarnwick"},
      {u"C:\\tools\\打包工具.exe", u"打包工具"},
      {u"C:\\a.b\\my.tool.exe", u"my.tool"},
      {u"C:\\dir.d\\noext", u"noext"},
  };
  for (const Case& c : cases) EXPECT_EQ(ApplicationNameOf(c.module), c.name);
}

}  // namespace
}  // namespace tarnwick
