#pragma once
// Drives a running Tarnwick.exe from another process: finds its windows,
// reads and sets texts, clicks, presses keys and answers its dialogs. Every
// wait is bounded, so a dialog that never comes fails the test instead of
// hanging it.
// The driver runs only here, under Wine: it may use what newer Windows offers.
#undef _WIN32_WINNT
#define _WIN32_WINNT 0x0601
#include <windows.h>

#include <memory>
#include <string>
#include <vector>

namespace tarnwick::e2e {

constexpr DWORD kWaitMs = 15000;

// The exe under test and its window caption; set by the driver's main.
std::wstring& ExePath();
extern const wchar_t kMainCaption[];

std::string Utf8(const std::wstring& text);
std::wstring WideFrom(const char* utf8);

struct ChildInfo {
  HWND hwnd;
  std::wstring className;
  int id;
  std::wstring text;
  LONG style;
};

class App {
 public:
  // Starts the exe in workDir and waits for its main window; null on failure.
  static std::unique_ptr<App> Start(const std::wstring& workDir, const std::wstring& exe = ExePath());
  // Takes a main window that is already open, started by someone else; the
  // program is left running when this object goes.
  static std::unique_ptr<App> Attach(DWORD ms = kWaitMs);
  ~App();
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  HWND Main() const { return m_main; }
  DWORD Pid() const { return m_process.dwProcessId; }
  HWND Item(int id) const { return GetDlgItem(m_main, id); }
  bool Running() const;
  bool WaitExit(DWORD ms = kWaitMs);

  // A top-level window of the process, other than the main one, that is
  // visible and has this caption (any caption when empty).
  HWND WaitForWindow(const std::wstring& caption, DWORD ms = kWaitMs) const;
  bool NoOtherWindowFor(DWORD ms) const;

 private:
  App() = default;
  PROCESS_INFORMATION m_process{};
  HWND m_main = nullptr;
  bool m_attached = false;
};

std::wstring Text(HWND hwnd);
bool SetText(HWND hwnd, const std::wstring& text);
void Click(HWND button);  // posted: the handler may open a modal window
void PostKey(HWND target, UINT virtualKey);
std::vector<ChildInfo> Children(HWND parent);
HWND FocusOf(HWND window);
// True when the window stands in the middle of the screen's work area.
bool IsCentredOnScreen(HWND window);
std::vector<std::wstring> ListLines(HWND list);
bool WaitUntil(DWORD ms, bool (*check)(void*), void* context);
// The list's line count, -1 when it does not answer.
int LineCount(HWND list);
bool WaitForLineCount(HWND list, int count, DWORD ms = kWaitMs);

// Full paths taken literally through the "\\?\" form, for names that Win32
// would rewrite ("name.", "nul.txt") and paths past MAX_PATH.
bool MakeDirLiteral(const std::wstring& path);
bool WriteLiteral(const std::wstring& path, const std::string& bytes);

struct MessageBoxSeen {
  HWND hwnd = nullptr;
  std::wstring caption;
  std::wstring text;
  bool hasCancel = false;
};
// Waits for a message box of the app (caption any) and reads it.
MessageBoxSeen WaitForMessageBox(const App& app, DWORD ms = kWaitMs);
// Clicks OK (IDOK) or Cancel (IDCANCEL) on a dialog and waits for it to go.
bool Answer(HWND dialog, int buttonId);

// A folder of the test's own under the system's temp folder, removed at the end.
class WorkDir {
 public:
  // Under the system's temp folder, or under base when given.
  explicit WorkDir(const std::wstring& base = L"");
  ~WorkDir();
  const std::wstring& Path() const { return m_path; }
  std::wstring Write(const std::wstring& relative, const std::string& bytes) const;
  std::wstring MakeDir(const std::wstring& relative) const;

 private:
  std::wstring m_path;
};

}  // namespace tarnwick::e2e
