// What this times, what it prints and how to run it: docs/development.md,
// section Benchmarks.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/Text.h"
#include "res/resource.h"
#include "ui/TarnwickDlg.h"

#ifdef _WIN32
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/win32/DialogHost_win.h"
#include "platform/win32/Platform_win.h"
#else
#include "platform/headless/HeadlessPlatform.h"
#include "platform/headless/HeadlessWindow.h"
#include "platform/headless/MemoryFileTree.h"
#include "platform/headless/ScriptedMessageBoxes.h"
#include "support/MainDialogControls.h"
#endif

namespace tarnwick {
namespace {

using Clock = std::chrono::steady_clock;
// A run is valid only if adding the folder gives exactly this many lines and entries, so both
// versions of MakeFolder create files up to this count.
constexpr int kFiles = 9998;
constexpr int kSelected = 5000;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Picks the folder at once, as a user would in the browser; the password
// prompt is never reached.
template <class Base>
class ScriptedFolder : public Base {
 public:
  using Base::Base;
  // Must be set before the dialog runs, as both versions of RunOnce do; the pick is reported as
  // chosen whatever it holds.
  std::u16string folder;
  FolderPick BrowseForFolder(const FolderBrowseRequest&) override { return {PickStatus::Chosen, true, folder}; }
  PromptResult AskPassword(const PasswordTaker&) override { return PromptResult::Cancelled; }
};

// The three times are in milliseconds and stay 0 when a check fails, because RunCommands stores
// them only after the last one. They mean something only while fault is empty.
struct Timings {
  double add = 0;
  double del = 0;
  double clear = 0;
  bool shown = false;  // the window was visible while the commands ran
  std::string fault;   // empty for a valid run
};

// The commands in the order a user would run them, checked as they go.
// Settle() lets the window finish what the command left to draw; Select()
// selects the lines to delete (set-up, not timed).
class BenchDlg : public CTarnwickDlg {
 public:
  using CTarnwickDlg::CTarnwickDlg;
  Timings timings;

 protected:
  virtual void Settle() {}
  virtual void Select(int count) = 0;
  virtual bool Visible() { return false; }

  // Adds the folder, clears the list, adds the folder again and deletes a selection. The second
  // add is not timed; it only refills the list for the delete. The first check that fails ends the
  // run and leaves its reason in timings.fault.
  void RunCommands() {
    timings.shown = Visible();
    const auto t0 = Clock::now();
    OnBnClickedAddFolder();
    // Settling before the clock is read charges a command with the drawing it caused.
    Settle();
    const auto t1 = Clock::now();
    if (!Expect(kFiles, "after add folder")) return;
    OnBnClickedClearList();
    Settle();
    const auto t2 = Clock::now();
    if (!Expect(0, "after clear list")) return;

    OnBnClickedAddFolder();
    Settle();
    if (!Expect(kFiles, "after the second add folder")) return;
    Select(kSelected);
    Settle();
    // Fewer lines would be selected if Select had picked one twice, and the delete would then be
    // timed on less work.
    if (m_list.GetSelCount() != kSelected) {
      timings.fault = std::to_string(m_list.GetSelCount()) + " lines selected";
      return;
    }
    // The clock starts after the selection has been made and drawn, so only the delete is
    // measured.
    const auto t3 = Clock::now();
    OnBnClickedDeleteFiles();
    Settle();
    const auto t4 = Clock::now();
    if (!Expect(kFiles - kSelected, "after delete files")) return;
    timings.add = Ms(t1 - t0);
    timings.clear = Ms(t2 - t1);
    timings.del = Ms(t4 - t3);
  }

 private:
  // The list box and the table are counted separately, so a command that updates only one of them
  // makes the run invalid.
  bool Expect(int count, const char* when) {
    if (m_list.GetCount() == count && m_table.m_entryCount == count) return true;
    timings.fault = std::to_string(m_list.GetCount()) + " lines and " + std::to_string(m_table.m_entryCount) +
                    " entries " + when;
    return false;
  }
};

#ifdef _WIN32
const char* kWhere = "real dialog and list box (Win32)";
constexpr bool kHasShownWindow = true;
constexpr int kRunShown = 0x7F01;  // a command id no control of the template uses

class Win32BenchDlg : public BenchDlg {
 public:
  Win32BenchDlg(Platform& platform, bool shown) : BenchDlg(platform), m_shown(shown) {}

  // A hidden run does all its work here, during initialisation, and then closes the dialog. A
  // shown run only posts itself a command and returns, and RunShown does the work later.
  bool OnInitDialog() override {
    BenchDlg::OnInitDialog();
    if (m_shown) {
      // Runs from the modal loop, once the window has been shown.
      PostMessageW(Hwnd(), WM_COMMAND, MAKEWPARAM(kRunShown, BN_CLICKED), 0);
    } else {
      RunCommands();
      OnCancel();
    }
    return true;
  }

 protected:
  MessageMap GetMessageMap() const override {
    // Copies the base routes and adds one. The vector is built on the first call and, being
    // static, outlives it, so the returned pointer stays valid.
    static const std::vector<Route> routes = [this] {
      const MessageMap base = CTarnwickDlg::GetMessageMap();
      std::vector<Route> all(base.routes, base.routes + base.count);
      all.push_back({DialogMessage::Command, kRunShown, kClicked, MapHandler(&Win32BenchDlg::RunShown), nullptr});
      return all;
    }();
    return {routes.data(), static_cast<int>(routes.size())};
  }

  // Everything the window has to draw is drawn, every queued message handled.
  void Settle() override {
    MSG message;
    // The null window takes in the messages of all windows of this thread, the list box included.
    // Windows hands out paint messages while a part still needs drawing, so an empty queue means
    // the drawing is done.
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      if (!IsDialogMessageW(Hwnd(), &message)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
      }
    }
  }

  void Select(int count) override {
    // Set-up: spread over the whole list, drawn once.
    HWND list = GetDlgItem(Hwnd(), IDC_FILE_LIST);
    const int lines = static_cast<int>(SendMessageW(list, LB_GETCOUNT, 0, 0));
    // Redrawing is off while the selection is made, so that thousands of changes do not each
    // repaint the list.
    SendMessageW(list, WM_SETREDRAW, FALSE, 0);
    for (int i = 0; i < count; ++i) {
      SendMessageW(list, LB_SETSEL, TRUE, static_cast<LPARAM>(static_cast<long long>(i) * lines / count));
    }
    SendMessageW(list, WM_SETREDRAW, TRUE, 0);
    // Turning redrawing on again does not repaint by itself. RDW_UPDATENOW paints before the call
    // returns, ahead of the timed delete.
    RedrawWindow(list, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_UPDATENOW);
  }

  bool Visible() override { return IsWindowVisible(Hwnd()) != FALSE; }

 private:
  // The cast holds only while the dialog runs under a Win32DialogHost, which RunOnce sees to.
  HWND Hwnd() { return static_cast<Win32DialogHost&>(Window()).Handle(); }

  // Draws the whole window and empties the queue first, so that the first paint is not charged to
  // the first add. OnCancel then closes the dialog, as in a hidden run.
  void RunShown() {
    RedrawWindow(Hwnd(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
    Settle();
    RunCommands();
    OnCancel();
  }

  bool m_shown;
};

// Each run gets a new platform and a new dialog, so no list or table carries over. The timings are
// read after the modal loop has ended.
Timings RunOnce(const std::u16string& folder, bool shown) {
  ScriptedFolder<Win32Platform> platform;
  platform.folder = folder;
  Win32BenchDlg dialog(platform, shown);
  Win32DialogHost::RunModal(dialog);
  return dialog.timings;
}

std::u16string MakeFolder() {
  namespace fs = std::filesystem;
  wchar_t temp[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, temp);
  // The process id keeps two benchmarks running at once out of each other's folder.
  const fs::path root = fs::path(temp) / ("tarnwick-list-bench-" + std::to_string(GetCurrentProcessId()));
  for (int i = 0; i < kFiles; ++i) {
    const fs::path folder = root / ("d" + std::to_string(i / 100));
    fs::create_directories(folder);
    std::ofstream(folder / ("f" + std::to_string(i) + ".dat")) << i;
  }
  const std::wstring wide = root.wstring();
  // wchar_t has 16 bits on Windows, so copying unit by unit keeps the UTF-16 text.
  return std::u16string(wide.begin(), wide.end());
}

void RemoveFolder(const std::u16string& folder) {
  // With an error code remove_all reports a failure there instead of throwing, and the result is
  // ignored: files left behind do not spoil the timings.
  std::error_code error;
  std::filesystem::remove_all(std::filesystem::path(std::wstring(folder.begin(), folder.end())), error);
}
#else
const char* kWhere = "headless list box";
constexpr bool kHasShownWindow = false;

// Set by MakeFolder and dereferenced by RunOnce, so MakeFolder has to run first.
MemoryFileTree* g_tree = nullptr;

class HeadlessBenchDlg : public BenchDlg {
 public:
  HeadlessBenchDlg(Platform& platform, HeadlessWindow*& window) : BenchDlg(platform), m_window(window) {}
  bool OnInitDialog() override {
    BenchDlg::OnInitDialog();
    RunCommands();
    OnCancel();
    return true;
  }

 protected:
  void Select(int count) override {
    HeadlessListBox& list = m_window->List(IDC_FILE_LIST);
    const int lines = list.GetCount();
    for (int i = 0; i < count; ++i) list.ToggleSel(static_cast<int>(static_cast<long long>(i) * lines / count));
  }

 private:
  // Refers to the pointer in RunOnce, not to a copy of it. The dialog is built before its window,
  // so the pointer is still null in the constructor and is set before Open.
  HeadlessWindow*& m_window;
};

// The flag is ignored, since main asks for no shown run in this build.
Timings RunOnce(const std::u16string& folder, bool) {
  ScriptedMessageBoxes boxes;
  ScriptedFolder<HeadlessPlatform> platform(*g_tree);
  platform.folder = folder;
  HeadlessWindow* window = nullptr;
  HeadlessBenchDlg dialog(platform, window);
  HeadlessWindow host(dialog, MainDialogControls(), boxes);
  window = &host;
  host.Open();
  return dialog.timings;
}

std::u16string MakeFolder() {
  // Static because g_tree keeps pointing at it after the function returns.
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

// Keeps the minimum of each command on its own, so the three figures may come from different runs.
// The start value of 1e300 lets the first real run replace it.
struct Best {
  Timings t{1e300, 1e300, 1e300, false, {}};
  void Take(const Timings& run) {
    if (run.add < t.add) t.add = run.add;
    if (run.del < t.del) t.del = run.del;
    if (run.clear < t.clear) t.clear = run.clear;
  }
};

void PrintRow(const char* command, double hidden, double shown) {
  // In this case the shown best was never filled and still holds 1e300, so only the hidden time is
  // printed.
  if (!kHasShownWindow) {
    std::printf("  %-30s %10.1f\n", command, hidden);
    return;
  }
  // 30 ms hidden and 45 ms shown give a ratio of 1.50.
  std::printf("  %-30s %10.1f %10.1f %9.2f\n", command, hidden, shown, shown / hidden);
}

}  // namespace
}  // namespace tarnwick

int main(int argc, char** argv) {
  using namespace tarnwick;
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  const std::u16string folder = MakeFolder();
  Best hidden;
  Best shown;
  for (int run = 0; run < runs; ++run) {
    // Hidden and shown runs alternate, so that other load on the machine falls on both alike.
    for (bool showWindow : {false, true}) {
      if (showWindow && !kHasShownWindow) continue;
      const Timings t = RunOnce(folder, showWindow);
      // Rejects a run whose window was not in the state it is meant to measure. A run with a fault
      // skips this test and is reported by the next one with its own reason.
      if (t.fault.empty() && t.shown != showWindow) {
        std::printf("run %d: the window was %s visible: not a valid run\n", run, t.shown ? "" : "not");
        RemoveFolder(folder);
        return 1;
      }
      if (!t.fault.empty()) {
        std::printf("run %d (%s): %s: not a valid run\n", run, showWindow ? "shown" : "hidden", t.fault.c_str());
        // The folder is removed on this way out as well, since the normal removal comes after the
        // loop.
        RemoveFolder(folder);
        return 1;
      }
      (showWindow ? shown : hidden).Take(t);
    }
  }
  RemoveFolder(folder);
  std::printf("%s, best of %d\n", kWhere, runs);
  if (kHasShownWindow) {
    std::printf("  %-30s %10s %10s %9s\n", "command", "hidden ms", "shown ms", "shown/hidden");
  } else {
    std::printf("  no window is shown here: only the time without drawing; the shown window is timed in the "
                "Windows build\n");
    std::printf("  %-30s %10s\n", "command", "ms");
  }
  const std::string addName = "add folder (" + std::to_string(kFiles) + " files)";
  const std::string delName = "delete files (" + std::to_string(kSelected) + " selected)";
  const std::string clearName = "clear list (" + std::to_string(kFiles) + " lines)";
  PrintRow(addName.c_str(), hidden.t.add, shown.t.add);
  PrintRow(delName.c_str(), hidden.t.del, shown.t.del);
  PrintRow(clearName.c_str(), hidden.t.clear, shown.t.clear);
  if (kHasShownWindow) {
    std::printf("  goals: shown/hidden at most 2.00 for each command; add folder shown at most 2000 ms\n");
  }
  return 0;
}
