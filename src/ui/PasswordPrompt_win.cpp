#include <windows.h>

#include <algorithm>

#include "pack/PackFormat.h"
#include "platform/win32/Centre_win.h"
#include "res/resource.h"
#include "ui/PasswordPrompt.h"

namespace tarnwick {

namespace {
// The field is read with room for 31 units and a terminator.
constexpr int kPasswordCapacity = 32;
}  // namespace

INT_PTR CALLBACK PasswordDlgProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM) {
  if (message == WM_INITDIALOG) return TRUE;  // the focus goes to "确认", first in tab order
  if (message != WM_COMMAND) return FALSE;
  switch (LOWORD(wParam)) {
    case IDOK: {
      wchar_t buffer[kPasswordCapacity] = {};
      GetDlgItemTextW(hwnd, IDC_PASSWORD, buffer, kPasswordCapacity);
      std::u16string password(reinterpret_cast<const char16_t*>(buffer));
      g_packKey = MakePackKey(password);
      // Only the key lives on; the typed text does not outlast this step.
      SecureZeroMemory(buffer, sizeof buffer);
      std::fill(password.begin(), password.end(), u'\0');
      EndDialog(hwnd, 1);
      return TRUE;
    }
    case IDCANCEL:
      EndDialog(hwnd, 0);
      return TRUE;
    default:
      return TRUE;
  }
}

PromptResult RunPasswordPrompt() {
  CentreNextActivated centred;
  const INT_PTR result = DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_PASSWORD), nullptr,
                                         PasswordDlgProc, 0);
  if (result == 1) return PromptResult::Confirmed;
  if (result == 0) return PromptResult::Cancelled;
  return PromptResult::Failed;  // the prompt could not be shown
}

}  // namespace tarnwick
