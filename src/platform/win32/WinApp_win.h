#pragma once
// The application object: one global instance, constructed before the entry
// point runs; the entry point calls its InitInstance and the process ends
// when that returns FALSE.
#include <windows.h>

namespace tarnwick {

class Dialog;

// Restart support flag: restart only; recovery and autosave stay off.
constexpr DWORD kRestartSupportRestart = 0x01;

class WinApp {
 public:
  WinApp();
  virtual ~WinApp();
  WinApp(const WinApp&) = delete;
  WinApp& operator=(const WinApp&) = delete;

  // Registers with the system's restart facility when the flags ask for it
  // and the system has one (looked up at run time: Windows XP lacks it).
  virtual BOOL InitInstance();
  virtual int ExitInstance() { return 0; }

  static WinApp* Current();
  // What the entry point runs: InitInstance, then exit processing.
  static int RunCurrent();

  DWORD m_dwRestartManagerSupportFlags = 0;
  Dialog* m_pMainWnd = nullptr;
};

}  // namespace tarnwick
