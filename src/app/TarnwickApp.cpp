#include "app/TarnwickApp.h"

#include <commctrl.h>

#include "platform/win32/DialogHost_win.h"
#include "platform/win32/Platform_win.h"
#include "ui/PasswordPrompt.h"
#include "ui/TarnwickDlg.h"

namespace tarnwick {

namespace {
class AppPlatform : public Win32Platform {
 public:
  PromptResult AskPassword(const PasswordTaker& takePassword) override { return RunPasswordPrompt(takePassword); }
};
}  // namespace

CTarnwickApp theApp;

CTarnwickApp::CTarnwickApp() { m_dwRestartManagerSupportFlags = kRestartSupportRestart; }

BOOL CTarnwickApp::InitInstance() {
  INITCOMMONCONTROLSEX controls{};
  controls.dwSize = sizeof controls;
  controls.dwICC = ICC_WIN95_CLASSES;
  InitCommonControlsEx(&controls);

  WinApp::InitInstance();
  // No shell manager and no registry key: nothing here uses them, and the
  // program keeps no settings.

  AppPlatform platform;
  CTarnwickDlg dialog(platform);
  m_pMainWnd = &dialog;
  Win32DialogHost::RunModal(dialog);
  m_pMainWnd = nullptr;
  return FALSE;
}

}  // namespace tarnwick
