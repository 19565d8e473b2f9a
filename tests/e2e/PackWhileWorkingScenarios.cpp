// The main window while a long package is written: it keeps answering, shows
// how far the writing is, and takes no command until the result is shown.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "Choosers.h"
#include "PackSteps.h"
#include "res/resource.h"
#include "support/TempDir.h"

namespace tarnwick::e2e {
namespace {

// Packs enough data to keep the program writing for a while and watches the main window from
// outside during that time. The caption is the signal for both tests: while it ends in a percent
// sign, the writing is under way. The first test polls until the result box appears, measures how
// long the window goes without answering, and posts a click that must be ignored. The second waits
// for progress, asks for the session to end and then forces it, and looks at what is left in the
// directory.
constexpr int kSmallFiles = 3000;
// 600 * 2^20 = 629145600 bytes; the package size is checked against it at the end of the first
// test.
constexpr int64_t kBigFile = 600LL << 20;
// Under Xvfb without a window manager Wine stalls about 2 s as a dialog
// closes; that is not the writer's doing.
constexpr ULONGLONG kSkipMs = 3000;
constexpr ULONGLONG kLongestGapMs = 1000;
// Five minutes; it limits the polling in both tests, so a pack that never finishes or never starts
// fails instead of hanging.
constexpr ULONGLONG kPackTimeoutMs = 300000;

// Returns an empty string when the text cannot be read, which ShowsProgress counts as no progress;
// more than 127 characters are cut.
std::wstring Caption(HWND hwnd) {
  // Read from the window manager's copy: asking the window itself could block.
  wchar_t text[128] = {};
  GetWindowTextW(hwnd, text, 128);
  return text;
}

// The test for an empty caption must come first, because back() on an empty string is undefined.
bool ShowsProgress(const std::wstring& caption) { return !caption.empty() && caption.back() == L'%'; }

TEST(PackWhileWorking, TheWindowAnswersShowsProgressAndTakesNoCommand) {
  WorkDir dir;
  for (int i = 0; i < kSmallFiles; ++i) {
    // Spreads the files over d0 to d5, 500 in each, with 1 to 7 bytes apiece. File 1234 goes to d2
    // and holds three times the letter m.
    dir.Write(L"many\\d" + std::to_wstring(i / 500) + L"\\f" + std::to_wstring(i) + L".dat",
              std::string(1 + i % 7, static_cast<char>('a' + i % 26)));
  }
  const std::wstring big = dir.Write(L"many\\big.bin", "");
  ASSERT_TRUE(test::SetFileSize(std::filesystem::path(big), kBigFile));
  std::unique_ptr<App> app = App::Start(dir.Path());
  ASSERT_TRUE(app);
  HWND main = app->Main();
  HWND list = app->Item(IDC_FILE_LIST);
  Click(app->Item(IDC_ADD_FOLDER));
  std::wstring error;
  ASSERT_TRUE(PickFolderInBrowser(*app, L"many", true, &error)) << Utf8(error);
  // The extra line is big.bin; listing 3001 files gets four times the usual wait.
  ASSERT_TRUE(WaitForLineCount(list, kSmallFiles + 1, 4 * kWaitMs)) << LineCount(list) << " lines";

  HWND prompt = PackAndWaitForPrompt(*app, L"many");
  ASSERT_TRUE(prompt) << "no password prompt";
  ASSERT_TRUE(Answer(prompt, IDOK));

  const ULONGLONG start = GetTickCount64();
  const ULONGLONG measureFrom = start + kSkipMs;
  // Gaps count from the end of the skipped time, not from the last answer before it: a first
  // answer at 3200 ms gives a gap of 200 ms.
  ULONGLONG lastAnswer = measureFrom;
  ULONGLONG longestGap = 0;
  int measuredAnswers = 0;
  bool sawPercent = false;
  bool sawEnabled = false;
  bool clearClicked = false;
  std::wstring progressSeen;
  HWND box = nullptr;
  while (GetTickCount64() - start < kPackTimeoutMs) {
    // A timeout of 0 only looks and does not wait, so the probing below is not held up.
    HWND other = app->WaitForWindow(L"", 0);
    // 0xFFFF is the id of the text control in a message box, which tells the result from other
    // windows of the program.
    if (other && GetDlgItem(other, 0xFFFF)) {
      box = other;
      break;
    }
    DWORD_PTR ignored = 0;
    // WM_NULL does nothing, but the window's own thread has to answer it. After a timeout
    // lastAnswer stays as it was, so the silence runs on into the next gap.
    const bool answered = SendMessageTimeoutW(main, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 1000, &ignored) != 0;
    const ULONGLONG now = GetTickCount64();
    if (answered && now > measureFrom) {
      longestGap = std::max(longestGap, now - lastAnswer);
      lastAnswer = now;
      ++measuredAnswers;
    }
    const bool writing = ShowsProgress(Caption(main));
    // Only between two captions that show progress is the window surely at work.
    if (writing && IsWindowEnabled(main) && ShowsProgress(Caption(main))) sawEnabled = true;
    if (writing) {
      const std::wstring caption = Caption(main);
      sawPercent = true;
      progressSeen = caption;
      // One click is enough: had it been taken, the list would be empty and the line count at the
      // end would be wrong.
      if (!clearClicked) {
        Click(app->Item(IDC_CLEAR_LIST));
        clearClicked = true;
      }
    }
    Sleep(100);
  }
  // The wait for the result: the last stretch counts too.
  if (box) longestGap = std::max(longestGap, GetTickCount64() > lastAnswer ? GetTickCount64() - lastAnswer : 0);
  const ULONGLONG took = GetTickCount64() - start;
  std::cout << "[ measured ] packed " << kSmallFiles << " small files and " << (kBigFile >> 20) << " MiB in " << took
            << " ms; longest gap without an answer " << longestGap << " ms over " << measuredAnswers
            << " answers; caption seen: " << Utf8(progressSeen) << "\n";

  ASSERT_TRUE(box) << "no result message";
  EXPECT_EQ(Utf8(Text(GetDlgItem(box, 0xFFFF))), "打包成功！");
  EXPECT_EQ(Caption(main), kMainCaption) << "the caption is restored by the time the result shows";
  EXPECT_LT(longestGap, kLongestGapMs);
  // Guards the gap check above, which would mean little with only a few answers behind it.
  EXPECT_GE(measuredAnswers, 5) << "few answers after the first " << kSkipMs
                                << " ms: the window stopped answering, or the pack is too small to measure";
  EXPECT_TRUE(sawPercent) << "no progress in the caption";
  // rfind with position 0 tests for a prefix: progress must be added after the normal caption and
  // a space.
  EXPECT_EQ(progressSeen.rfind(std::wstring(kMainCaption) + L" ", 0), 0u) << Utf8(progressSeen);
  EXPECT_FALSE(sawEnabled) << "the main window was enabled while writing";
  ASSERT_TRUE(Answer(box, IDOK));
  EXPECT_EQ(Caption(main), kMainCaption);
  EXPECT_TRUE(IsWindowEnabled(main));
  EXPECT_TRUE(app->NoOtherWindowFor(500)) << "nothing follows the result";
  EXPECT_EQ(LineCount(list), kSmallFiles + 1) << "the clear posted while writing was taken";
  EXPECT_GT(std::filesystem::file_size(std::filesystem::path(dir.Path() + L"\\many.pak")),
            static_cast<uintmax_t>(kBigFile));
}

// A log-off while writing is refused; one forced through anyway takes the
// temporary package with the program, and the old package stays.
TEST(PackWhileWorking, TheSessionEndWaitsAndAForcedOneLeavesNoTemporaryFile) {
  WorkDir dir;
  const std::wstring big = dir.Write(L"big\\big.bin", "");
  ASSERT_TRUE(test::SetFileSize(std::filesystem::path(big), kBigFile));
  const std::wstring old = dir.Write(L"data.pak", "old package");
  std::unique_ptr<App> app = App::Start(dir.Path());
  ASSERT_TRUE(app);
  HWND main = app->Main();
  Click(app->Item(IDC_ADD_FOLDER));
  std::wstring error;
  ASSERT_TRUE(PickFolderInBrowser(*app, L"big", true, &error)) << Utf8(error);
  ASSERT_TRUE(WaitForLineCount(app->Item(IDC_FILE_LIST), 1));
  SetText(app->Item(IDC_PACK_NAME), L"data");
  Click(app->Item(IDOK));
  const MessageBoxSeen question = WaitForMessageBox(*app);
  ASSERT_TRUE(question.hwnd) << "no overwrite question";
  ASSERT_TRUE(Answer(question.hwnd, IDOK));
  HWND prompt = app->WaitForWindow(WideFrom("密码"));
  ASSERT_TRUE(prompt) << "no password prompt";
  ASSERT_TRUE(Answer(prompt, IDOK));

  const ULONGLONG start = GetTickCount64();
  while (!ShowsProgress(Caption(main)) && GetTickCount64() - start < kPackTimeoutMs) Sleep(20);
  ASSERT_TRUE(ShowsProgress(Caption(main))) << "the pack did not start";
  // Starts at 1, so the 0 expected below must come from the window's reply.
  DWORD_PTR answer = 1;
  ASSERT_TRUE(SendMessageTimeoutW(main, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF, SMTO_ABORTIFHUNG, kWaitMs, &answer));
  EXPECT_EQ(answer, 0u) << "the session may end while writing";
  // The forced end has to hit a pack still being written, or a missing temporary file would prove
  // nothing.
  ASSERT_TRUE(ShowsProgress(Caption(main))) << "the pack ended before the forced end";
  // The result is not checked, because the program may end while it handles this message and the
  // call then fails; WaitExit decides instead.
  SendMessageTimeoutW(main, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF, SMTO_ABORTIFHUNG, kWaitMs, &answer);
  EXPECT_TRUE(app->WaitExit());
  std::vector<std::wstring> left;
  for (const auto& item : std::filesystem::directory_iterator(std::filesystem::path(dir.Path()))) {
    left.push_back(item.path().filename().wstring());
  }
  // A directory iterator gives no fixed order, so the names are sorted before the comparison. A
  // leftover temporary file would show up as a third name.
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::wstring>{L"big", L"data.pak"}));
  std::ifstream in(std::filesystem::path(old), std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "old package");
}

}  // namespace
}  // namespace tarnwick::e2e
