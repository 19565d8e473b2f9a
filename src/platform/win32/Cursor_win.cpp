/*
 * Shows the wait cursor, keeping the one it replaced to put back afterwards.
 */
#include "platform/win32/Cursor_win.h"

namespace tarnwick {

void Win32Cursor::Show(CursorShape shape) {
  if (shape == CursorShape::Wait) {
    m_normal = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
  } else {
    SetCursor(m_normal ? m_normal : LoadCursorW(nullptr, IDC_ARROW));
  }
}

}  // namespace tarnwick
