/*
 * Works another process through its windows: App launches the program or attaches to it, finds its
 * top-level windows by process id, and the free functions read and change the controls inside
 * them. Messages that need an answer go out through SendMessageTimeoutW with kWaitMs, while clicks
 * and keys are posted, so the caller can go on to a modal dialog they open. A posted command may
 * not have run yet when the call returns, so callers follow it with one of the polling waits.
 * WorkDir and the literal-path helpers build the folders that the program works on.
 */
#include "Driver.h"

#include <filesystem>
#include <fstream>

namespace tarnwick::e2e {

namespace fs = std::filesystem;

const wchar_t kMainCaption[] = L"Tarnwick (ver 1.1)";

std::wstring& ExePath() {
  static std::wstring path;
  return path;
}

// The length is passed without the terminator, so the result carries none. Empty text returns
// early because WideCharToMultiByte treats a length of zero as an error.
std::string Utf8(const std::wstring& text) {
  if (text.empty()) return {};
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0, nullptr,
                                       nullptr);
  std::string out(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), out.data(), size, nullptr, nullptr);
  return out;
}

// Passing -1 makes the measured size include the terminator, which the final resize drops: "ab"
// measures 3 and ends as 2 units. A failed conversion measures 0 and gives an empty string.
std::wstring WideFrom(const char* utf8) {
  const int size = MultiByteToWideChar(CP_UTF8, 0, utf8, -1, nullptr, 0);
  std::wstring out(static_cast<size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8, -1, out.data(), size);
  out.resize(static_cast<size_t>(size > 0 ? size - 1 : 0));
  return out;
}

// The check runs before the deadline is looked at, so it is made at least once even when ms is 0.
// A slow check can carry the wait past ms.
bool WaitUntil(DWORD ms, bool (*check)(void*), void* context) {
  const ULONGLONG end = GetTickCount64() + ms;
  for (;;) {
    if (check(context)) return true;
    if (GetTickCount64() >= end) return false;
    Sleep(50);
  }
}

int LineCount(HWND list) {
  DWORD_PTR count = 0;
  // LB_ERR is -1 as well, so a window that answers with an error gives the same result as one that
  // does not answer.
  if (!SendMessageTimeoutW(list, LB_GETCOUNT, 0, 0, SMTO_ABORTIFHUNG, kWaitMs, &count)) return -1;
  return static_cast<int>(count);
}

bool WaitForLineCount(HWND list, int count, DWORD ms) {
  struct Wanted {
    HWND list;
    int count;
  } wanted{list, count};
  // Only a lambda without captures converts to the plain function pointer WaitUntil takes, so the
  // list and the count travel through the context pointer. The local struct outlives the wait
  // because WaitUntil returns only when it is done.
  return WaitUntil(ms, [](void* self) {
    const auto* w = static_cast<Wanted*>(self);
    return LineCount(w->list) == w->count;
  }, &wanted);
}

namespace {

// The prefix switches off Win32's path parsing, so the path must already be absolute, use
// backslashes and hold no "." or ".." parts.
std::wstring Extended(const std::wstring& path) { return L"\\\\?\\" + path; }

// Removes through the literal form, so odd names and long paths go too; links
// are removed, never followed.
void RemoveTreeLiteral(const std::wstring& path) {
  WIN32_FIND_DATAW found{};
  HANDLE find = FindFirstFileW(Extended(path + L"\\*").c_str(), &found);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      const std::wstring name = found.cFileName;
      if (name == L"." || name == L"..") continue;
      const std::wstring child = Extended(path + L"\\" + name);
      // DeleteFileW refuses read-only files, so the attributes are reset first. The branches below
      // still go by the attributes the search returned, so the reset does not hide a folder or a
      // link.
      SetFileAttributesW(child.c_str(), FILE_ATTRIBUTE_NORMAL);
      if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        DeleteFileW(child.c_str());
      } else if (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        // On a link to a folder this removes the link itself and leaves the target's contents
        // alone.
        RemoveDirectoryW(child.c_str());
      } else {
        // The recursion gets the path without the prefix, because each level adds it again.
        RemoveTreeLiteral(path + L"\\" + name);
      }
    } while (FindNextFileW(find, &found));
    // The search holds the folder open, so it is closed before the folder itself is removed.
    FindClose(find);
  }
  RemoveDirectoryW(Extended(path).c_str());
}

}  // namespace

// CreateDirectoryW makes only the last level, so a deep chain has to be made from the top down.
bool MakeDirLiteral(const std::wstring& path) {
  return CreateDirectoryW(Extended(path).c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS;
}

bool WriteLiteral(const std::wstring& path, const std::string& bytes) {
  HANDLE file = CreateFileW(Extended(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                            nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const bool ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
                  written == bytes.size();
  // CloseHandle comes first in the condition so that the file is closed even when the write
  // failed.
  return CloseHandle(file) && ok;
}

namespace {

// Carries the search terms into the EnumWindows callback and the match back out. The caption is
// only pointed to, which holds because EnumWindows returns after its last callback.
struct FindRequest {
  DWORD pid;
  HWND exclude;
  const std::wstring* caption;
  HWND found;
};

// Returning TRUE moves on to the next window and FALSE stops at the first match. The process id is
// tested before the caption, so windows of other programs are never sent a text request.
BOOL CALLBACK FindTopLevel(HWND hwnd, LPARAM lParam) {
  auto* request = reinterpret_cast<FindRequest*>(lParam);
  DWORD pid = 0;
  GetWindowThreadProcessId(hwnd, &pid);
  if (pid != request->pid || hwnd == request->exclude || !IsWindowVisible(hwnd)) return TRUE;
  if (!request->caption->empty() && Text(hwnd) != *request->caption) return TRUE;
  request->found = hwnd;
  return FALSE;
}

HWND FindWindowOf(DWORD pid, HWND exclude, const std::wstring& caption) {
  FindRequest request{pid, exclude, &caption, nullptr};
  EnumWindows(FindTopLevel, reinterpret_cast<LPARAM>(&request));
  return request.found;
}

}  // namespace

std::unique_ptr<App> App::Start(const std::wstring& workDir, const std::wstring& exe) {
  std::unique_ptr<App> app(new App());
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  // CreateProcessW may write into the command line, hence a string of its own rather than a
  // literal. The quotes keep a path with spaces together as one argument.
  std::wstring commandLine = L"\"" + exe + L"\"";
  if (!CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, workDir.c_str(), &startup,
                      &app->m_process)) {
    return nullptr;
  }
  const ULONGLONG end = GetTickCount64() + kWaitMs;
  while (!app->m_main && GetTickCount64() < end) {
    app->m_main = FindWindowOf(app->Pid(), nullptr, kMainCaption);
    if (!app->m_main) Sleep(50);
  }
  // Dropping app here runs the destructor, which ends a process that is still running without
  // having shown its main window.
  if (!app->m_main) return nullptr;
  // The window can be visible before its thread has started to wait for input.
  WaitForInputIdle(app->m_process.hProcess, kWaitMs);
  return app;
}

std::unique_ptr<App> App::Attach(DWORD ms) {
  const ULONGLONG end = GetTickCount64() + ms;
  HWND main = nullptr;
  while (!(main = FindWindowW(nullptr, kMainCaption)) && GetTickCount64() < end) Sleep(100);
  if (!main) return nullptr;
  std::unique_ptr<App> app(new App());
  // Set before anything can fail, so that the destructor never terminates a program this object
  // did not start.
  app->m_attached = true;
  app->m_main = main;
  GetWindowThreadProcessId(main, &app->m_process.dwProcessId);
  // SYNCHRONIZE is what lets Running and WaitExit wait on this handle.
  app->m_process.hProcess = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_INFORMATION, FALSE, app->m_process.dwProcessId);
  if (!app->m_process.hProcess) return nullptr;
  WaitForInputIdle(app->m_process.hProcess, kWaitMs);
  return app;
}

App::~App() {
  if (m_attached) {
    CloseHandle(m_process.hProcess);
  } else if (m_process.hProcess) {
    if (Running()) {
      TerminateProcess(m_process.hProcess, 1);
      // TerminateProcess returns before the process is gone. Waiting lets go of its working
      // folder, which a WorkDir destroyed afterwards has to remove.
      WaitForSingleObject(m_process.hProcess, kWaitMs);
    }
    CloseHandle(m_process.hThread);
    CloseHandle(m_process.hProcess);
  }
}

// A process handle becomes signalled on exit, so a wait of zero that times out means the process
// is still alive.
bool App::Running() const { return WaitForSingleObject(m_process.hProcess, 0) == WAIT_TIMEOUT; }

bool App::WaitExit(DWORD ms) { return WaitForSingleObject(m_process.hProcess, ms) == WAIT_OBJECT_0; }

HWND App::WaitForWindow(const std::wstring& caption, DWORD ms) const {
  const ULONGLONG end = GetTickCount64() + ms;
  for (;;) {
    if (HWND found = FindWindowOf(Pid(), m_main, caption)) return found;
    if (GetTickCount64() >= end) return nullptr;
    Sleep(50);
  }
}

// Takes the full ms to succeed, but fails as soon as another visible window is found.
bool App::NoOtherWindowFor(DWORD ms) const { return WaitForWindow(L"", ms) == nullptr; }

std::wstring Text(HWND hwnd) {
  DWORD_PTR length = 0;
  if (!SendMessageTimeoutW(hwnd, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, kWaitMs, &length)) return {};
  // The extra unit is for the terminator, which WM_GETTEXT writes but does not count in its
  // result. Trimming to the copied count also covers a text that became shorter after it was
  // measured.
  std::wstring buffer(length + 1, L'\0');
  DWORD_PTR copied = 0;
  SendMessageTimeoutW(hwnd, WM_GETTEXT, length + 1, reinterpret_cast<LPARAM>(buffer.data()), SMTO_ABORTIFHUNG, kWaitMs,
                      &copied);
  buffer.resize(copied);
  return buffer;
}

bool SetText(HWND hwnd, const std::wstring& text) {
  DWORD_PTR result = 0;
  return SendMessageTimeoutW(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()), SMTO_ABORTIFHUNG, kWaitMs,
                             &result) != 0;
}

void Click(HWND button) { PostMessageW(button, BM_CLICK, 0, 0); }

// The low word of lParam is the repeat count and the scan code sits from bit 16. Key-up also sets
// bit 30 (was down) and bit 31 (being released). Scan code 0x1C gives 0x001C0001 for the press and
// 0xC01C0001 for the release.
void PostKey(HWND target, UINT virtualKey) {
  const UINT scan = MapVirtualKeyW(virtualKey, 0);
  PostMessageW(target, WM_KEYDOWN, virtualKey, 1 | (scan << 16));
  PostMessageW(target, WM_KEYUP, virtualKey, 1 | (scan << 16) | (1u << 30) | (1u << 31));
}

// Visits direct children only, in Z order; controls nested deeper are not listed.
std::vector<ChildInfo> Children(HWND parent) {
  std::vector<ChildInfo> out;
  for (HWND child = GetWindow(parent, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    wchar_t className[64] = {};
    GetClassNameW(child, className, 64);
    out.push_back({child, className, GetDlgCtrlID(child), Text(child),
                   static_cast<LONG>(GetWindowLongPtrW(child, GWL_STYLE))});
  }
  return out;
}

// GetFocus sees only the calling thread's own input queue, so the focus is asked of the thread
// that owns the window.
HWND FocusOf(HWND window) {
  GUITHREADINFO info{};
  info.cbSize = sizeof info;
  if (!GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &info)) return nullptr;
  return info.hwndFocus;
}

bool IsCentredOnScreen(HWND window) {
  RECT area{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
  RECT frame{};
  GetWindowRect(window, &frame);
  const LONG dx = (frame.left + frame.right) / 2 - (area.left + area.right) / 2;
  const LONG dy = (frame.top + frame.bottom) / 2 - (area.top + area.bottom) / 2;
  // Two pixels of slack absorb the halving of odd sizes: a frame from 100 to 401 has its centre at
  // 250, not 250.5.
  return dx >= -2 && dx <= 2 && dy >= -2 && dy <= 2;
}

namespace {
// One reading of every line; false when the list changed under it (a line
// gone between its length and its text) or did not answer.
bool ReadLines(HWND list, std::vector<std::wstring>& lines) {
  lines.clear();
  DWORD_PTR count = 0;
  if (!SendMessageTimeoutW(list, LB_GETCOUNT, 0, 0, SMTO_ABORTIFHUNG, kWaitMs, &count) ||
      static_cast<LRESULT>(count) == LB_ERR) {
    return false;
  }
  for (DWORD_PTR i = 0; i < count; ++i) {
    DWORD_PTR length = 0;
    if (!SendMessageTimeoutW(list, LB_GETTEXTLEN, i, 0, SMTO_ABORTIFHUNG, kWaitMs, &length) ||
        static_cast<LRESULT>(length) == LB_ERR) {
      return false;
    }
    std::wstring line(length + 1, L'\0');
    DWORD_PTR copied = 0;
    if (!SendMessageTimeoutW(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(line.data()), SMTO_ABORTIFHUNG, kWaitMs,
                             &copied) ||
        static_cast<LRESULT>(copied) == LB_ERR || copied > length) {
      return false;
    }
    line.resize(copied);
    lines.push_back(line);
  }
  DWORD_PTR after = 0;
  // A second count catches lines added or removed during the reading, such as 4 before and 5
  // after; the caller then reads again.
  return SendMessageTimeoutW(list, LB_GETCOUNT, 0, 0, SMTO_ABORTIFHUNG, kWaitMs, &after) && after == count;
}
}  // namespace

std::vector<std::wstring> ListLines(HWND list) {
  // A command may still be changing the list while it is read.
  std::vector<std::wstring> lines;
  for (int attempt = 0; attempt < 100 && !ReadLines(list, lines); ++attempt) Sleep(20);
  return lines;
}

MessageBoxSeen WaitForMessageBox(const App& app, DWORD ms) {
  MessageBoxSeen seen;
  const ULONGLONG end = GetTickCount64() + ms;
  while (GetTickCount64() < end) {
    // Short slices let the loop look again when the window found is some other dialog without that
    // static.
    HWND box = app.WaitForWindow(L"", 200);
    // A message box is the dialog whose text sits in the static with id 0xFFFF.
    if (box && GetDlgItem(box, 0xFFFF)) {
      seen.hwnd = box;
      seen.caption = Text(box);
      seen.text = Text(GetDlgItem(box, 0xFFFF));
      seen.hasCancel = GetDlgItem(box, IDCANCEL) != nullptr && IsWindowVisible(GetDlgItem(box, IDCANCEL));
      return seen;
    }
  }
  return seen;
}

// Success is judged by the dialog being destroyed or hidden, since the click is only posted. A
// dialog without a control of this id is sent the command such a button would have raised.
bool Answer(HWND dialog, int buttonId) {
  HWND button = GetDlgItem(dialog, buttonId);
  if (button) {
    Click(button);
  } else {
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(buttonId, BN_CLICKED), 0);
  }
  const ULONGLONG end = GetTickCount64() + kWaitMs;
  while (IsWindow(dialog) && IsWindowVisible(dialog)) {
    if (GetTickCount64() >= end) return false;
    Sleep(50);
  }
  return true;
}

WorkDir::WorkDir(const std::wstring& base) {
  wchar_t temp[MAX_PATH] = {};
  if (base.empty()) {
    GetTempPathW(MAX_PATH, temp);
  } else {
    // A relative base is made absolute because removal uses the literal form. The added backslash
    // lets the folder name be appended directly, as it can be to what GetTempPathW returns.
    GetFullPathNameW((base + L"\\").c_str(), MAX_PATH, temp, nullptr);
  }
  // Tick count and process id only pick a starting number. CreateDirectoryW fails on a name
  // already in use, so the loop moves on and the folder is always a new one.
  for (unsigned n = GetTickCount() ^ GetCurrentProcessId();; ++n) {
    std::wstring candidate = std::wstring(temp) + L"tarnwick-e2e-" + std::to_wstring(n);
    if (CreateDirectoryW(candidate.c_str(), nullptr)) {
      wchar_t full[MAX_PATH] = {};
      // Replaces short 8.3 parts of the path with their long names, so that paths built from it
      // compare equal to long spellings; if that fails, the candidate is kept.
      GetLongPathNameW(candidate.c_str(), full, MAX_PATH);
      m_path = full[0] ? full : candidate;
      return;
    }
  }
}

WorkDir::~WorkDir() { RemoveTreeLiteral(m_path); }

std::wstring WorkDir::Write(const std::wstring& relative, const std::string& bytes) const {
  const fs::path target = fs::path(m_path) / relative;
  fs::create_directories(target.parent_path());
  // The temporary stream is closed at the end of this statement, so the bytes are written out
  // before the path is returned.
  std::ofstream(target, std::ios::binary) << bytes;
  return target.wstring();
}

std::wstring WorkDir::MakeDir(const std::wstring& relative) const {
  const fs::path target = fs::path(m_path) / relative;
  fs::create_directories(target);
  return target.wstring();
}

}  // namespace tarnwick::e2e
