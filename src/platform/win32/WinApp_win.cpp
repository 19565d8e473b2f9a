#include "platform/win32/WinApp_win.h"

#include "platform/win32/LateBound_win.h"

namespace tarnwick {

namespace {
WinApp* g_currentApp = nullptr;
}  // namespace

WinApp::WinApp() { g_currentApp = this; }

WinApp::~WinApp() {
  if (g_currentApp == this) g_currentApp = nullptr;
}

WinApp* WinApp::Current() { return g_currentApp; }

BOOL WinApp::InitInstance() {
  if (!(m_dwRestartManagerSupportFlags & kRestartSupportRestart)) return TRUE;
  const auto registerRestart = late_bound::Find<late_bound::RegisterApplicationRestartFn>(
      L"kernel32.dll", "RegisterApplicationRestart");
  if (registerRestart) registerRestart(nullptr, 0);
  return TRUE;
}

int WinApp::RunCurrent() {
  WinApp* app = Current();
  if (!app) return 1;
  if (app->InitInstance()) {
    // This program always returns FALSE: it has no message loop of its own.
  }
  return app->ExitInstance();
}

}  // namespace tarnwick
