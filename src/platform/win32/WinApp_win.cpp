#include "platform/win32/WinApp_win.h"

namespace tarnwick {

namespace {
WinApp* g_currentApp = nullptr;
using RegisterRestart = HRESULT(WINAPI*)(PCWSTR, DWORD);
}  // namespace

WinApp::WinApp() { g_currentApp = this; }

WinApp::~WinApp() {
  if (g_currentApp == this) g_currentApp = nullptr;
}

WinApp* WinApp::Current() { return g_currentApp; }

BOOL WinApp::InitInstance() {
  if (!(m_dwRestartManagerSupportFlags & kRestartSupportRestart)) return TRUE;
  HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  auto registerRestart = reinterpret_cast<RegisterRestart>(
      reinterpret_cast<void*>(kernel ? GetProcAddress(kernel, "RegisterApplicationRestart") : nullptr));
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
