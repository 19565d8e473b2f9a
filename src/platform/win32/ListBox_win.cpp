/*
 * Turns list-box calls into synchronous calls on the window, so the lines and the selection live
 * in the control and nothing is cached here. For a bulk change, call SetRedraw(false), change the
 * lines, call SetRedraw(true) and then Redraw, which paints at once.
 */
#include "platform/win32/ListBox_win.h"

#include <vector>

namespace tarnwick {

int Win32ListBox::AddString(const std::u16string& line) {
  return static_cast<int>(SendMessageW(m_hwnd, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.c_str())));
}

int Win32ListBox::GetCount() const { return static_cast<int>(SendMessageW(m_hwnd, LB_GETCOUNT, 0, 0)); }

std::u16string Win32ListBox::GetText(int index) const {
  const LRESULT length = SendMessageW(m_hwnd, LB_GETTEXTLEN, static_cast<WPARAM>(index), 0);
  if (length == LB_ERR) return {};
  // LB_GETTEXTLEN leaves out the terminator that LB_GETTEXT writes, so a line of 5 units needs a
  // buffer of 6.
  std::vector<char16_t> buffer(static_cast<size_t>(length) + 1, u'\0');
  const LRESULT copied = SendMessageW(m_hwnd, LB_GETTEXT, static_cast<WPARAM>(index),
                                      reinterpret_cast<LPARAM>(buffer.data()));
  if (copied == LB_ERR) return {};
  return std::u16string(buffer.data(), static_cast<size_t>(copied));
}

bool Win32ListBox::GetSel(int index) const {
  // LB_ERR is -1, so an index out of range reads as not selected.
  return SendMessageW(m_hwnd, LB_GETSEL, static_cast<WPARAM>(index), 0) > 0;
}

int Win32ListBox::GetSelCount() const { return static_cast<int>(SendMessageW(m_hwnd, LB_GETSELCOUNT, 0, 0)); }

void Win32ListBox::DeleteString(int index) { SendMessageW(m_hwnd, LB_DELETESTRING, static_cast<WPARAM>(index), 0); }

void Win32ListBox::ResetContent() { SendMessageW(m_hwnd, LB_RESETCONTENT, 0, 0); }

void Win32ListBox::SetRedraw(bool redraw) { SendMessageW(m_hwnd, WM_SETREDRAW, redraw ? TRUE : FALSE, 0); }

void Win32ListBox::Redraw() {
  // The frame holds the scroll bar, which changed with the lines.
  RedrawWindow(m_hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_UPDATENOW);
}

}  // namespace tarnwick
