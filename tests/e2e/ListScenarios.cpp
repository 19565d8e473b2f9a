// The list commands through the system's real choosers.
#include <gtest/gtest.h>

#include <algorithm>

#include "Choosers.h"
#include "res/resource.h"

namespace tarnwick::e2e {
namespace {

using Lines = std::vector<std::wstring>;

// Compares without regard to case, so the expected lines stand in a case-insensitive order.
Lines Sorted(Lines lines) {
  std::sort(lines.begin(), lines.end(), [](const std::wstring& a, const std::wstring& b) {
    return _wcsicmp(a.c_str(), b.c_str()) < 0;
  });
  return lines;
}

// Joins the lines into one string so that a failed comparison prints both lists whole. The bar
// cannot occur in a Windows file name, so it marks the end of each line clearly.
std::string Show(const Lines& lines) {
  std::string out;
  for (const std::wstring& line : lines) out += Utf8(line) + "|";
  return out;
}

// Gives each test its own folder and a program started in it. The member order matters: app is
// destroyed before dir, so the process has ended by the time its working folder is removed.
struct ListFixture : ::testing::Test {
  WorkDir dir;
  std::unique_ptr<App> app;
  void SetUp() override {
    dir.Write(L"assets\\ui\\button.png", "png");
    dir.Write(L"assets\\ui\\图标.png", "icon");
    dir.Write(L"assets\\sound\\click.wav", "wav");
    dir.Write(L"assets\\readme", "");
    dir.Write(L"loose\\b.txt", "b");
    dir.Write(L"loose\\c.txt", "c");
    app = App::Start(dir.Path());
    // A fatal failure in SetUp keeps the test body from running, so the tests can use app without
    // checking it.
    ASSERT_TRUE(app);
  }
  Lines List() const { return ListLines(app->Item(IDC_FILE_LIST)); }
};

TEST_F(ListFixture, AddFolderThroughTheBrowserGathersTheTreeUnderTheRoot) {
  Click(app->Item(IDC_ADD_FOLDER));
  std::wstring error;
  ASSERT_TRUE(PickFolderInBrowser(*app, L"assets", true, &error)) << Utf8(error);
  const Lines expected = Sorted({L"assets\\ui\\button.png", L"assets\\ui\\图标.png", L"assets\\sound\\click.wav",
                                 L"assets\\readme"});
  Lines lines;
  // The result is not checked, since the comparison that follows shows which lines are missing.
  // Only the expected side is sorted, so the list must itself show assets\readme first, then the
  // sound file, then the two under ui.
  WaitForLineCount(app->Item(IDC_FILE_LIST), 4);
  EXPECT_EQ(Show(List()), Show(expected));
  EXPECT_TRUE(app->NoOtherWindowFor(300)) << "no message expected";
}

TEST_F(ListFixture, AddFilesThroughTheFileDialogTakesEveryPick) {
  Click(app->Item(IDC_ADD_FILES));
  std::wstring error;
  ASSERT_TRUE(PickFilesInDialog(*app, {dir.Path() + L"\\loose\\b.txt", dir.Path() + L"\\loose\\c.txt"}, &error))
      << Utf8(error);
  WaitForLineCount(app->Item(IDC_FILE_LIST), 2);
  EXPECT_EQ(Show(List()), Show({L"loose\\b.txt", L"loose\\c.txt"}));
}

TEST_F(ListFixture, BrowseRootSetsTheFieldAndGathersTheNewRoot) {
  // Wine's browser shows nothing inside a Wine prefix, where the temp folder
  // lives: this root is made under the driver's working folder instead.
  WorkDir outside(L"build");
  outside.Write(L"loose\\b.txt", "b");
  outside.Write(L"loose\\c.txt", "c");
  Click(app->Item(IDC_BROWSE_ROOT));
  std::wstring error;
  ASSERT_TRUE(PickFolderInBrowser(*app, outside.Path() + L"\\loose", false, &error)) << Utf8(error);
  WaitForLineCount(app->Item(IDC_FILE_LIST), 2);
  // Lines are relative to the root, so the folder that was picked is no longer part of them: b.txt
  // here, where the test above sees loose\b.txt.
  EXPECT_EQ(Show(List()), Show({L"b.txt", L"c.txt"}));
  const std::wstring field = Text(app->Item(IDC_ROOT_DIR));
  EXPECT_EQ(_wcsicmp(field.c_str(), (outside.Path() + L"\\loose\\").c_str()), 0) << Utf8(field);
}

TEST_F(ListFixture, DeleteSelectedLinesThenClearTheList) {
  Click(app->Item(IDC_ADD_FOLDER));
  std::wstring error;
  ASSERT_TRUE(PickFolderInBrowser(*app, L"assets", true, &error)) << Utf8(error);
  WaitForLineCount(app->Item(IDC_FILE_LIST), 4);
  // Read before anything is selected, so that the lines expected to survive can be named by
  // position.
  Lines before = List();
  ASSERT_EQ(before.size(), 4u);
  HWND list = app->Item(IDC_FILE_LIST);
  DWORD_PTR ignored = 0;
  SendMessageTimeoutW(list, LB_SETSEL, TRUE, 0, SMTO_ABORTIFHUNG, kWaitMs, &ignored);
  SendMessageTimeoutW(list, LB_SETSEL, TRUE, 2, SMTO_ABORTIFHUNG, kWaitMs, &ignored);
  Click(app->Item(IDC_DELETE_FILES));
  WaitForLineCount(app->Item(IDC_FILE_LIST), 2);
  EXPECT_EQ(Show(List()), Show({before[1], before[3]}));

  Click(app->Item(IDC_CLEAR_LIST));
  WaitForLineCount(app->Item(IDC_FILE_LIST), 0);
  EXPECT_TRUE(List().empty());
  // The table emptied with the list: the same folder gathers again in full.
  Click(app->Item(IDC_ADD_FOLDER));
  ASSERT_TRUE(PickFolderInBrowser(*app, L"assets", true, &error)) << Utf8(error);
  WaitForLineCount(app->Item(IDC_FILE_LIST), 4);
  EXPECT_EQ(List().size(), 4u);
}

}  // namespace
}  // namespace tarnwick::e2e
