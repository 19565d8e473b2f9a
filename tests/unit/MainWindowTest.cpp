/*
 * Drives the main window through a test harness with a headless platform, checking the state it
 * keeps and the text it shows. Tests open the harness before touching the dialog, window, list or
 * table, then type, click, press keys or paint through the simulated window. Results are read back
 * from the dialog's root folder, the list lines, the table's entries and the recorded message
 * boxes. A fresh harness per test, and per case where opening or closing is itself under test,
 * keeps state from carrying over.
 */
#include <gtest/gtest.h>

#include "res/resource.h"
#include "support/MainWindowHarness.h"
#include "ui/MinimisedIcon.h"

namespace tarnwick {
namespace {

using test::MainWindowHarness;

TEST(MainWindow, RootStartsAsTheWorkingDirectoryWithOneBackslash) {
  struct Case {
    std::u16string currentDirectory;
    std::u16string root;
  };
  // A missing final backslash is added, an existing one is not doubled (a drive root has one
  // already), and an empty directory stays empty instead of becoming a lone backslash.
  for (const Case& c : {Case{u"D:\\Work", u"D:\\Work\\"}, Case{u"D:\\", u"D:\\"}, Case{u"", u""}}) {
    MainWindowHarness harness(c.currentDirectory);
    harness.Open();
    EXPECT_EQ(harness.dialog->m_rootDir, c.root);
    EXPECT_EQ(harness.window->GetItemText(IDC_ROOT_DIR), c.root);
  }
}

TEST(MainWindow, InitialisationSetsIconsAndTheNamePattern) {
  MainWindowHarness harness;
  harness.Open();
  EXPECT_EQ(harness.window->BigIcon(), HeadlessPlatform::AppIcon());
  EXPECT_EQ(harness.window->SmallIcon(), HeadlessPlatform::AppIcon());
  EXPECT_EQ(harness.window->GetItemText(IDC_PACK_NAME), u"*.pak");
  EXPECT_TRUE(harness.Lines().empty());
  EXPECT_TRUE(harness.boxes.Shown().empty());
}

TEST(MainWindow, RootFollowsItsFieldWithOneBackslashAdded) {
  MainWindowHarness harness;
  harness.Open();
  // Typed one character at a time.
  const std::u16string typed = u"D:\\Game";
  // "D:" and "D:\" give the same root, because the third character typed is the backslash that the
  // root already had.
  const std::u16string roots[] = {u"D\\", u"D:\\", u"D:\\", u"D:\\G\\", u"D:\\Ga\\", u"D:\\Gam\\", u"D:\\Game\\"};
  for (size_t n = 1; n <= typed.size(); ++n) {
    harness.window->Type(IDC_ROOT_DIR, typed.substr(0, n));
    EXPECT_EQ(harness.dialog->m_rootDir, roots[n - 1]);
    // The field keeps exactly what was typed. Writing the completed root back would put a
    // backslash in the middle of the user's typing.
    EXPECT_EQ(harness.window->GetItemText(IDC_ROOT_DIR), typed.substr(0, n));
  }
  struct Case {
    std::u16string field;
    std::u16string root;
  };
  // Only the last character decides. Doubled backslashes are kept, forward slashes are not
  // converted, and spaces are not trimmed, so "D:\x " gets its backslash after the space.
  for (const Case& c : {Case{u"", u""}, Case{u"D:\\Game\\\\", u"D:\\Game\\\\"}, Case{u"D:/Game", u"D:/Game\\"},
                        Case{u" D:\\x ", u" D:\\x \\"}}) {
    harness.window->Type(IDC_ROOT_DIR, c.field);
    EXPECT_EQ(harness.dialog->m_rootDir, c.root);
  }
  EXPECT_TRUE(harness.boxes.Shown().empty());
}

TEST(MainWindow, ChangingTheRootLeavesExistingLinesAndNames) {
  MainWindowHarness harness;
  harness.Open();
  harness.Table().AddEntry(u"D:\\Work\\a.txt");
  harness.window->Type(IDC_ROOT_DIR, u"E:\\Other");
  harness.Table().AddEntry(u"E:\\Other\\b.txt");
  // Each name is shortened by the root in force when its entry was added, so the later root does
  // not alter a.txt.
  EXPECT_EQ(harness.Lines(), (std::vector<std::u16string>{u"a.txt", u"b.txt"}));
  EXPECT_EQ(harness.StoredNames(), (std::vector<std::u16string>{u"a.txt", u"b.txt"}));
}

TEST(MainWindow, ListIsSortedWhileTheTableKeepsAddingOrder) {
  MainWindowHarness harness;
  harness.Open();
  harness.Table().AddEntry(u"D:\\Work\\b.txt");
  harness.Table().AddEntry(u"D:\\Work\\a.txt");
  harness.Table().AddEntry(u"D:\\Work\\C.txt");
  // Case is ignored in sorting; by character code C.txt would come first.
  EXPECT_EQ(harness.Lines(), (std::vector<std::u16string>{u"a.txt", u"b.txt", u"C.txt"}));
  EXPECT_EQ(harness.Slots()[0], u"D:\\Work\\b.txt");
}

TEST(MainWindow, MinimisedWindowDrawsItsIconCentred) {
  struct Case {
    Size client;
    Point at;
  };
  // The expected positions fit (client - icon + 1) / 2 with a 32-pixel icon: (100 - 32 + 1) / 2 =
  // 34, and (0 - 32 + 1) / 2 = -15 once the half is dropped.
  for (const Case& c : {Case{{0, 0}, {-15, -15}}, Case{{100, 60}, {34, 14}}, Case{{1, 1}, {-15, -15}}}) {
    MainWindowHarness harness;
    harness.Open();
    harness.window->Paint();
    EXPECT_EQ(harness.window->DefaultPaints(), 1);
    EXPECT_TRUE(harness.window->DrawnIcons().empty());
    harness.window->Minimise(c.client);
    harness.window->Paint();
    ASSERT_EQ(harness.window->DrawnIcons().size(), 1u);
    EXPECT_EQ(harness.window->BackgroundErases(), 1);
    EXPECT_EQ(harness.window->DrawnIcons()[0].icon, HeadlessPlatform::AppIcon());
    EXPECT_EQ(harness.window->DrawnIcons()[0].at.x, c.at.x);
    EXPECT_EQ(harness.window->DrawnIcons()[0].at.y, c.at.y);
  }
  // -47 / 2 gives -23 here, where rounding down would give -24.
  const Point negative = MinimisedIconPosition({0, 0}, {48, 48});  // truncation toward zero
  EXPECT_EQ(negative.x, -23);
}

TEST(MainWindow, DragIconIsTheWindowIcon) {
  MainWindowHarness harness;
  harness.Open();
  IconHandle icon = nullptr;
  EXPECT_TRUE(harness.dialog->Dispatch(DialogMessage::QueryDragIcon, 0, 0, &icon));
  EXPECT_EQ(icon, HeadlessPlatform::AppIcon());
}

TEST(MainWindow, ExitEscapeAndCloseBoxEndWithCancelAndAskNothing) {
  enum Way { Exit, Escape, Close };
  for (Way way : {Exit, Escape, Close}) {
    MainWindowHarness harness;
    harness.Open();
    harness.Fill(20);
    if (way == Exit) harness.window->Click(IDC_EXIT);
    if (way == Escape) harness.window->PressEscape();
    if (way == Close) harness.window->CloseBox();
    // The enum prints as a number on failure: 0 is Exit, 1 Escape, 2 Close.
    EXPECT_FALSE(harness.window->IsOpen()) << way;
    EXPECT_EQ(harness.window->Result(), IDCANCEL);
    EXPECT_TRUE(harness.boxes.Shown().empty());
  }
}

TEST(MainWindow, EnterRunsThePackCommandAndNeverClosesTheWindow) {
  MainWindowHarness harness;
  harness.Open();
  // With no root the pack command stops at its message, which is the proof that Enter reached it.
  harness.window->Type(IDC_ROOT_DIR, u"");
  harness.window->PressEnter();
  EXPECT_TRUE(harness.window->IsOpen());
  EXPECT_EQ(harness.MessageTexts(), (std::vector<std::u16string>{u"尚未选择游戏文件夹"}));
  EXPECT_EQ(harness.boxes.Shown()[0].caption, u"");  // the application name
}

TEST(MainWindow, SelectionAndNameChangesDoNothingElse) {
  MainWindowHarness harness;
  harness.Open();
  harness.Table().AddEntry(u"D:\\Work\\a.txt");
  harness.List().ToggleSel(0);
  EXPECT_TRUE(harness.window->Command(IDC_FILE_LIST, kListSelChange));
  harness.window->Type(IDC_PACK_NAME, u"data");
  EXPECT_EQ(harness.dialog->m_rootDir, u"D:\\Work\\");
  EXPECT_EQ(harness.Table().m_entryCount, 1);
  EXPECT_TRUE(harness.boxes.Shown().empty());
  // No password prompt and no message box means that neither change started packing.
  EXPECT_EQ(harness.platform.passwordPrompts, 0);
}

}  // namespace
}  // namespace tarnwick
