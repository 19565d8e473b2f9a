/*
 * Centres a window in the work area, directly or through a hook on the calling thread's window
 * events. The hook procedure receives no object, so its handle and the flag that limits it to one
 * window are kept per thread.
 */
#include "platform/win32/Centre_win.h"

namespace tarnwick {

namespace {
thread_local HHOOK t_hook = nullptr;
thread_local bool t_done = false;
}  // namespace

void CentreOnScreen(HWND window) {
  RECT area{};
  if (!SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0)) {
    area = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  }
  RECT frame{};
  GetWindowRect(window, &frame);
  const int width = frame.right - frame.left;
  const int height = frame.bottom - frame.top;
  int x = area.left + (area.right - area.left - width) / 2;
  int y = area.top + (area.bottom - area.top - height) / 2;
  // A window larger than the area keeps its top left corner visible: width 1200 in an area from 0
  // to 1000 gives -100, raised to 0.
  if (x < area.left) x = area.left;
  if (y < area.top) y = area.top;
  SetWindowPos(window, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

CentreNextActivated::CentreNextActivated() {
  t_done = false;
  m_hook = SetWindowsHookExW(WH_CBT, &CentreNextActivated::Hook, nullptr, GetCurrentThreadId());
  t_hook = m_hook;
}

CentreNextActivated::~CentreNextActivated() {
  if (m_hook) UnhookWindowsHookEx(m_hook);
  t_hook = nullptr;
}

LRESULT CALLBACK CentreNextActivated::Hook(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HCBT_ACTIVATE && !t_done) {
    t_done = true;
    CentreOnScreen(reinterpret_cast<HWND>(wParam));
  }
  return CallNextHookEx(t_hook, code, wParam, lParam);
}

}  // namespace tarnwick
