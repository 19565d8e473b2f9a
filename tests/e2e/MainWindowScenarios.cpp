// The main window as the real exe shows it: controls, initial state, the
// ways out, and Enter running the pack command.
#include <gtest/gtest.h>

#include "Driver.h"
#include "res/resource.h"
#include "support/CaseTrace.h"

namespace tarnwick::e2e {
namespace {

// Checks the main window from outside: every scenario starts the program through App::Start, finds
// controls by resource id and reads their styles, texts or positions. Where a key or click is
// sent, the scenario then waits for what follows, a message box or the end of the program. Where a
// WorkDir is used it is declared before the App, so the App is destroyed first and its directory
// after it.
struct ExpectedControl {
  const wchar_t* className;
  int id;
  const char* caption;  // UTF-8; nullptr: not checked (edit fields)
  bool tabStop;
};

TEST(MainWindow, ShowsTwelveControlsInTemplateOrder) {
  WorkDir dir;
  auto app = App::Start(dir.Path());
  ASSERT_TRUE(app) << "main window \"" << Utf8(kMainCaption) << "\" not found";
  const ExpectedControl expected[] = {
      {L"Button", IDC_ADD_FOLDER, "添加文件夹", true}, {L"Button", IDC_EXIT, "退出", true},
      {L"Static", -1, "请输入包名:", false},           {L"Edit", IDC_PACK_NAME, nullptr, true},
      {L"Button", IDOK, "打包", true},                  {L"ListBox", IDC_FILE_LIST, nullptr, true},
      {L"Button", IDC_ADD_FILES, "添加文件", true},     {L"Button", IDC_DELETE_FILES, "删除文件", true},
      {L"Button", IDC_BROWSE_ROOT, "浏览...", true},    {L"Edit", IDC_ROOT_DIR, nullptr, true},
      {L"Static", -1, "请选择游戏根目录:", false},      {L"Button", IDC_CLEAR_LIST, "清空列表", true},
  };
  const std::vector<ChildInfo> children = Children(app->Main());
  // Must stop the test on a mismatch, since the loop uses the same index for both lists.
  ASSERT_EQ(children.size(), std::size(expected));
  for (size_t i = 0; i < children.size(); ++i) {
    const ChildInfo& child = children[i];
    CASE_TRACE("control " + std::to_string(i + 1));
    EXPECT_EQ(_wcsicmp(child.className.c_str(), expected[i].className), 0) << Utf8(child.className);
    // Ids are compared by their low 16 bits because a label's id of -1 can be read back as 65535;
    // both give 0xFFFF after the mask.
    EXPECT_EQ(child.id & 0xFFFF, expected[i].id & 0xFFFF);
    if (expected[i].caption) {
      EXPECT_EQ(Utf8(child.text), expected[i].caption);
    }
    EXPECT_EQ((child.style & WS_TABSTOP) != 0, expected[i].tabStop);
    EXPECT_TRUE(child.style & WS_VISIBLE);
  }
  // Index 5 is the sixth row of the table, the ListBox; the size assertion above guarantees that
  // it exists.
  const LONG listStyle = children[5].style;
  for (LONG bit : {LBS_NOTIFY, LBS_SORT, LBS_MULTIPLESEL, LBS_HASSTRINGS, LBS_NOINTEGRALHEIGHT}) {
    EXPECT_TRUE(listStyle & bit) << std::hex << bit;
  }
  EXPECT_FALSE(GetWindowLongPtrW(app->Item(IDOK), GWL_STYLE) & BS_DEFPUSHBUTTON);
}

TEST(MainWindow, StartsWithTheWorkingDirectoryAndTheNamePattern) {
  WorkDir dir;
  auto app = App::Start(dir.Path());
  ASSERT_TRUE(app);
  EXPECT_EQ(Utf8(Text(app->Item(IDC_ROOT_DIR))), Utf8(dir.Path() + L"\\"));
  EXPECT_EQ(Utf8(Text(app->Item(IDC_PACK_NAME))), "*.pak");
  EXPECT_EQ(FocusOf(app->Main()), app->Item(IDC_ADD_FOLDER));
  EXPECT_TRUE(IsCentredOnScreen(app->Main()));
  EXPECT_TRUE(ListLines(app->Item(IDC_FILE_LIST)).empty());

  // The field keeps what was typed; only the root text behind it gains a backslash.
  ASSERT_TRUE(SetText(app->Item(IDC_ROOT_DIR), L"D:\\Game"));
  EXPECT_EQ(Utf8(Text(app->Item(IDC_ROOT_DIR))), "D:\\Game");
}

TEST(MainWindow, EnlargingTheFrameMovesNoControl) {
  WorkDir dir;
  auto app = App::Start(dir.Path());
  ASSERT_TRUE(app);
  EXPECT_TRUE(GetWindowLongPtrW(app->Main(), GWL_STYLE) & WS_THICKFRAME);
  // Takes each control's rectangle in the main window's client coordinates, so the results depend
  // on the layout and not on where the frame stands on the screen.
  auto rects = [&] {
    std::vector<RECT> out;
    for (const ChildInfo& child : Children(app->Main())) {
      RECT r{};
      GetWindowRect(child.hwnd, &r);
      // Treats the RECT as two points, top left and bottom right, hence the count of 2.
      MapWindowPoints(nullptr, app->Main(), reinterpret_cast<POINT*>(&r), 2);
      out.push_back(r);
    }
    return out;
  };
  const std::vector<RECT> before = rects();
  RECT frame{};
  GetWindowRect(app->Main(), &frame);
  // The flags make the call ignore the null window and the 0, 0 position, so only the size
  // changes: 200 pixels wider and 150 higher.
  SetWindowPos(app->Main(), nullptr, 0, 0, frame.right - frame.left + 200, frame.bottom - frame.top + 150,
               SWP_NOMOVE | SWP_NOZORDER);
  RECT larger{};
  GetWindowRect(app->Main(), &larger);
  // Proves that the frame really grew; otherwise unmoved controls would show nothing.
  EXPECT_GT(larger.right - larger.left, frame.right - frame.left);
  const std::vector<RECT> after = rects();
  ASSERT_EQ(after.size(), before.size());
  for (size_t i = 0; i < after.size(); ++i) {
    EXPECT_EQ(after[i].left, before[i].left);
    EXPECT_EQ(after[i].top, before[i].top);
    EXPECT_EQ(after[i].right, before[i].right);
    EXPECT_EQ(after[i].bottom, before[i].bottom);
  }
}

// A drive root already ends in a backslash, so the one added to other directories must not be
// doubled here.
TEST(MainWindow, StartedInADriveRootShowsOneBackslash) {
  auto app = App::Start(L"C:\\");
  ASSERT_TRUE(app);
  EXPECT_EQ(Utf8(Text(app->Item(IDC_ROOT_DIR))), "C:\\");
}

TEST(MainWindow, EscTheCloseBoxAndExitEachEndTheRunWithoutAQuestion) {
  WorkDir dir;
  dir.Write(L"a.txt", "a");
  enum Way { Escape, CloseBox, ExitButton };
  // Each way ends the program, so each turn needs a new one.
  for (Way way : {Escape, CloseBox, ExitButton}) {
    CASE_TRACE(way);
    auto app = App::Start(dir.Path());
    ASSERT_TRUE(app);
    switch (way) {
      case Escape:
        PostKey(app->Item(IDC_ADD_FOLDER), VK_ESCAPE);
        break;
      case CloseBox:
        PostMessageW(app->Main(), WM_SYSCOMMAND, SC_CLOSE, 0);
        break;
      case ExitButton:
        Click(app->Item(IDC_EXIT));
        break;
    }
    // A question on the way out would keep the program running and make this wait fail.
    EXPECT_TRUE(app->WaitExit()) << "the program did not end";
  }
}

TEST(MainWindow, EnterInAnEditFieldOrTheListRunsThePackCommandAndTheWindowStays) {
  WorkDir dir;
  auto app = App::Start(dir.Path());
  ASSERT_TRUE(app);
  // With an empty root the pack command stops at a message, which shows that Enter ran it without
  // a package being written.
  ASSERT_TRUE(SetText(app->Item(IDC_ROOT_DIR), L""));
  for (int field : {IDC_PACK_NAME, IDC_ROOT_DIR, IDC_FILE_LIST}) {
    CASE_TRACE(field);
    PostKey(app->Item(field), VK_RETURN);
    const MessageBoxSeen box = WaitForMessageBox(*app);
    ASSERT_TRUE(box.hwnd) << "no message box";
    EXPECT_EQ(Utf8(box.text), "尚未选择游戏文件夹");
    EXPECT_EQ(Utf8(box.caption), "Tarnwick");
    EXPECT_FALSE(box.hasCancel);
    EXPECT_FALSE(IsWindowEnabled(app->Main())) << "the box is modal to the main window";
    // The box has to be closed before the next turn, because it keeps the main window disabled.
    ASSERT_TRUE(Answer(box.hwnd, IDOK));
    EXPECT_TRUE(app->Running());
  }
}

}  // namespace
}  // namespace tarnwick::e2e
