// Add folder with a full list's worth of files, then Clear list: prints both
// times. 9998 files: the 9999th would put up the limit message box. On Linux
// the main window runs headless over an in-memory tree; on Windows (here,
// under Wine) it is the real dialog with its real list box over real files.
#include <chrono>
#include <cstdio>
#include <string>

#include "platform/Text.h"
#include "res/resource.h"
#include "ui/TarnwickDlg.h"

#ifdef _WIN32
#include <windows.h>

#include <filesystem>
#include <fstream>

#include "platform/win32/DialogHost_win.h"
#include "platform/win32/Platform_win.h"
#else
#include "platform/headless/HeadlessPlatform.h"
#include "platform/headless/HeadlessWindow.h"
#include "platform/headless/MemoryFileTree.h"
#include "platform/headless/ScriptedMessageBoxes.h"
#include "ui/MainDialogControls.h"
#endif

namespace tarnwick {
namespace {

using Clock = std::chrono::steady_clock;
constexpr int kFiles = 9998;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Picks the folder at once, as a user would in the browser, and answers
// any message box with OK.
template <class Base>
class ScriptedFolder : public Base {
 public:
  using Base::Base;
  std::u16string folder;
  FolderPick BrowseForFolder(const FolderBrowseRequest&) override { return {PickStatus::Chosen, true, folder}; }
  PromptResult AskPassword() override { return PromptResult::Cancelled; }
};

struct Timings {
  double add = 0;
  double clear = 0;
  int listed = 0;
  int left = -1;
};

// Runs both commands once the window exists, then closes it.
class BenchDlg : public CTarnwickDlg {
 public:
  using CTarnwickDlg::CTarnwickDlg;
  Timings timings;
  bool OnInitDialog() override {
    CTarnwickDlg::OnInitDialog();
    const auto t0 = Clock::now();
    OnBnClickedAddFolder();
    const auto t1 = Clock::now();
    timings.listed = m_list.GetCount();
    OnBnClickedClearList();
    const auto t2 = Clock::now();
    timings.left = m_list.GetCount() + m_table.m_entryCount;
    timings.add = Ms(t1 - t0);
    timings.clear = Ms(t2 - t1);
    OnCancel();
    return true;
  }
};

#ifdef _WIN32
const char* kWhere = "real list box (Win32)";

Timings RunOnce(const std::u16string& folder) {
  ScriptedFolder<Win32Platform> platform;
  platform.folder = folder;
  BenchDlg dialog(platform);
  Win32DialogHost::RunModal(dialog);
  return dialog.timings;
}

std::u16string MakeFolder() {
  namespace fs = std::filesystem;
  wchar_t temp[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, temp);
  const fs::path root = fs::path(temp) / ("tarnwick-list-bench-" + std::to_string(GetCurrentProcessId()));
  for (int i = 0; i < kFiles; ++i) {
    const fs::path folder = root / ("d" + std::to_string(i / 100));
    fs::create_directories(folder);
    std::ofstream(folder / ("f" + std::to_string(i) + ".dat")) << i;
  }
  const std::wstring wide = root.wstring();
  return std::u16string(wide.begin(), wide.end());
}

void RemoveFolder(const std::u16string& folder) {
  std::error_code error;
  std::filesystem::remove_all(std::filesystem::path(std::wstring(folder.begin(), folder.end())), error);
}
#else
const char* kWhere = "headless list box";

MemoryFileTree* g_tree = nullptr;

Timings RunOnce(const std::u16string& folder) {
  ScriptedMessageBoxes boxes;
  ScriptedFolder<HeadlessPlatform> platform(*g_tree);
  platform.folder = folder;
  BenchDlg dialog(platform);
  HeadlessWindow window(dialog, MainDialogControls(), boxes);
  window.Open();
  return dialog.timings;
}

std::u16string MakeFolder() {
  static MemoryFileTree tree(u"C:\\");
  for (int i = 0; i < kFiles; ++i) {
    tree.AddFile(u"C:\\Game\\d" + Utf8ToUtf16(std::to_string(i / 100)) + u"\\f" + Utf8ToUtf16(std::to_string(i)) +
                 u".dat");
  }
  g_tree = &tree;
  return u"C:\\Game";
}

void RemoveFolder(const std::u16string&) {}
#endif

}  // namespace
}  // namespace tarnwick

int main() {
  using namespace tarnwick;
  const std::u16string folder = MakeFolder();
  Timings best{1e300, 1e300, 0, 0};
  for (int run = 0; run < 3; ++run) {
    const Timings t = RunOnce(folder);
    if (t.listed != kFiles || t.left != 0) {
      std::printf("run %d: %d lines after adding, %d left after clearing: not a valid run\n", run, t.listed, t.left);
      RemoveFolder(folder);
      return 1;
    }
    if (t.add < best.add) best.add = t.add;
    if (t.clear < best.clear) best.clear = t.clear;
  }
  RemoveFolder(folder);
  std::printf("%s, %d files, best of 3\n", kWhere, kFiles);
  std::printf("  add folder : %9.1f ms\n", best.add);
  std::printf("  clear list : %9.1f ms\n", best.clear);
  std::printf("  clear / add: %9.2f   (goal: at most 2.00)\n", best.clear / best.add);
  return 0;
}
