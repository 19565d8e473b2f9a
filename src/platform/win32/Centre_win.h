#pragma once
// Dialogs open centred on the screen, whatever their template says of position.
#include <windows.h>

namespace tarnwick {

void CentreOnScreen(HWND window);

// While alive, centres the first window that the calling thread activates:
// for dialogs run by the system, whose procedure should not have to do it.
class CentreNextActivated {
 public:
  CentreNextActivated();
  ~CentreNextActivated();
  CentreNextActivated(const CentreNextActivated&) = delete;
  CentreNextActivated& operator=(const CentreNextActivated&) = delete;

 private:
  static LRESULT CALLBACK Hook(int code, WPARAM wParam, LPARAM lParam);
  HHOOK m_hook;
};

}  // namespace tarnwick
