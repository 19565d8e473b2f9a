#include <windows.h>

#include <algorithm>

#include "platform/win32/Centre_win.h"
#include "res/resource.h"
#include "ui/PasswordPrompt.h"

namespace tarnwick {

namespace {
// The field is read with room for 31 units and a terminator.
constexpr int kPasswordCapacity = 32;
}  // namespace

INT_PTR CALLBACK PasswordDlgProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, lParam);
    // Keys typed as soon as the prompt shows must land in the field, not on
    // "确认" (first in tab order); Enter there still confirms.
    SetFocus(GetDlgItem(hwnd, IDC_PASSWORD));
    return FALSE;
  }
  if (message != WM_COMMAND) return FALSE;
  switch (LOWORD(wParam)) {
    case IDOK: {
      wchar_t buffer[kPasswordCapacity] = {};
      GetDlgItemTextW(hwnd, IDC_PASSWORD, buffer, kPasswordCapacity);
      std::u16string password(reinterpret_cast<const char16_t*>(buffer));
      const auto* takePassword = reinterpret_cast<const PasswordTaker*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
      if (takePassword && *takePassword) (*takePassword)(password);
      // The typed text does not outlast this step.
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

PromptResult RunPasswordPrompt(const PasswordTaker& takePassword) {
  CentreNextActivated centred;
  const INT_PTR result = DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_PASSWORD), nullptr,
                                         PasswordDlgProc, reinterpret_cast<LPARAM>(&takePassword));
  if (result == 1) return PromptResult::Confirmed;
  if (result == 0) return PromptResult::Cancelled;
  return PromptResult::Failed;  // the prompt could not be shown
}

}  // namespace tarnwick
