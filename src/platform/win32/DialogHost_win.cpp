/*
 * Runs a Dialog as a modal system dialog. RunModal keeps a host on the stack while the window
 * exists; Proc finds it again through the window's user data and passes commands, painting and
 * icon queries to the dialog, which calls back into the host to reach its window. While a session
 * end is held, requests to end the session are refused. A long command can call KeepAnswering to
 * let waiting messages through.
 */
#include "platform/win32/DialogHost_win.h"

#include <vector>

#include "platform/InterruptCleanup.h"
#include "platform/win32/Centre_win.h"
#include "platform/win32/LateBound_win.h"
#include "platform/win32/ListBox_win.h"
#include "platform/win32/MessageBox_win.h"
#include "platform/win32/Win32Helpers_win.h"

namespace tarnwick {

// Ties BeginPaint and EndPaint to the object's lifetime, so the device context is valid only while
// the painter exists.
class Win32DialogHost::Win32Painter : public Painter {
 public:
  explicit Win32Painter(HWND hwnd) : m_hwnd(hwnd) { m_dc = ::BeginPaint(hwnd, &m_paint); }
  ~Win32Painter() override { ::EndPaint(m_hwnd, &m_paint); }
  void EraseIconBackground() override {
    SendMessageW(m_hwnd, WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(m_dc), 0);
  }
  void DrawIcon(IconHandle icon, Point at) override { ::DrawIcon(m_dc, at.x, at.y, static_cast<HICON>(icon)); }

 private:
  HWND m_hwnd;
  PAINTSTRUCT m_paint;
  HDC m_dc;
};

Win32DialogHost::Win32DialogHost(Dialog& dialog) : m_dialog(dialog) {}
Win32DialogHost::~Win32DialogHost() = default;

intptr_t Win32DialogHost::RunModal(Dialog& dialog, HWND owner) {
  Win32DialogHost host(dialog);
  const INT_PTR result = DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(dialog.TemplateId()), owner,
                                         &Win32DialogHost::Proc, reinterpret_cast<LPARAM>(&host));
  // The host is about to go out of scope, so the dialog must let go of it first.
  dialog.Detach();
  return result;
}

INT_PTR CALLBACK Win32DialogHost::Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    auto* host = reinterpret_cast<Win32DialogHost*>(lParam);
    host->m_hwnd = hwnd;
    // Only WM_INITDIALOG carries the host pointer; later messages find it here.
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, lParam);
    host->m_dialog.Attach(host);
    const bool defaultFocus = host->m_dialog.OnInitDialog();
    // After OnInitDialog, so that a size changed there is the one centred.
    CentreOnScreen(hwnd);
    return defaultFocus ? TRUE : FALSE;
  }
  auto* host = reinterpret_cast<Win32DialogHost*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (!host) return FALSE;  // messages before WM_INITDIALOG
  return host->OnMessage(message, wParam, lParam);
}

INT_PTR Win32DialogHost::OnMessage(UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_QUERYENDSESSION:
      if (!m_sessionHeld) return FALSE;
      // A dialog procedure gives its answer through DWLP_MSGRESULT and returns TRUE to say it is
      // set; returning FALSE alone would leave the message to default handling, which lets the
      // session end.
      SetWindowLongPtrW(m_hwnd, DWLP_MSGRESULT, FALSE);
      return TRUE;
    case WM_ENDSESSION:
      if (m_sessionHeld && wParam) {
        // Ended anyway: nothing of the command may stay behind, and the
        // command must not go on writing once its files are gone.
        RemoveRegisteredFiles();
        TerminateProcess(GetCurrentProcess(), 1);
      }
      return FALSE;
    case WM_COMMAND:
      return m_dialog.Dispatch(DialogMessage::Command, LOWORD(wParam), HIWORD(wParam)) ? TRUE : FALSE;
    case WM_PAINT:
      m_defaultPaint = false;
      // FALSE leaves the painting to the system's dialog handling, which also validates the area;
      // otherwise WM_PAINT would keep coming.
      if (!m_dialog.Dispatch(DialogMessage::Paint, 0, 0) || m_defaultPaint) return FALSE;
      return TRUE;
    case WM_QUERYDRAGICON: {
      IconHandle icon = nullptr;
      if (!m_dialog.Dispatch(DialogMessage::QueryDragIcon, 0, 0, &icon)) return FALSE;
      // One of the few messages whose answer is the dialog procedure's own return value, not
      // DWLP_MSGRESULT.
      return reinterpret_cast<INT_PTR>(icon);
    }
    case WM_NCDESTROY:
      // Any message after this finds no host and is left unhandled.
      SetWindowLongPtrW(m_hwnd, GWLP_USERDATA, 0);
      return FALSE;
    default:
      return FALSE;
  }
}

namespace {
std::u16string TextOf(HWND item) {
  const int length = item ? GetWindowTextLengthW(item) : 0;
  if (length <= 0) return {};
  std::vector<wchar_t> buffer(static_cast<size_t>(length) + 1, L'\0');
  const int copied = GetWindowTextW(item, buffer.data(), length + 1);
  // The reported length can exceed the real one, so the count copied decides the size. Five
  // characters need a buffer of six, for the terminating zero.
  return std::u16string(reinterpret_cast<const char16_t*>(buffer.data()), static_cast<size_t>(copied));
}
}  // namespace

std::u16string Win32DialogHost::GetItemText(int id) const { return TextOf(GetDlgItem(m_hwnd, id)); }
std::u16string Win32DialogHost::GetCaption() const { return TextOf(m_hwnd); }
void Win32DialogHost::SetCaption(const std::u16string& text) { SetWindowTextW(m_hwnd, Wide(text)); }

void Win32DialogHost::KeepAnswering() {
  // Messages sent by other programs (the system's "is it hung?" probes among
  // them) are answered inside PeekMessage; posted ones are dispatched. The
  // bound keeps a flood of them from holding the command up.
  MSG msg;
  for (int i = 0; i < 256 && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE); ++i) {
    if (msg.message == WM_QUIT) {
      // For the modal loop that owns it.
      PostQuitMessage(static_cast<int>(msg.wParam));
      break;
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

void Win32DialogHost::HoldSessionEnd(const std::u16string& reason) {
  m_sessionHeld = true;
  // Windows XP has no reasons: there the refusal alone holds the session.
  const auto create =
      late_bound::Find<late_bound::ShutdownBlockReasonCreateFn>(L"user32.dll", "ShutdownBlockReasonCreate");
  // Remembered so that ReleaseSessionEnd withdraws a reason only if one was accepted.
  m_reasonGiven = create && create(m_hwnd, Wide(reason));
}

void Win32DialogHost::ReleaseSessionEnd() {
  m_sessionHeld = false;
  if (!m_reasonGiven) return;
  m_reasonGiven = false;
  const auto destroy =
      late_bound::Find<late_bound::ShutdownBlockReasonDestroyFn>(L"user32.dll", "ShutdownBlockReasonDestroy");
  if (destroy) destroy(m_hwnd);
}

void Win32DialogHost::SetItemText(int id, const std::u16string& text) { SetDlgItemTextW(m_hwnd, id, Wide(text)); }

// Wraps each control once and returns the same object for later calls; the host owns it, so
// callers must not delete it. An id without a control gives nullptr and is not remembered.
ListBox* Win32DialogHost::GetListBox(int id) {
  auto it = m_lists.find(id);
  if (it != m_lists.end()) return it->second.get();
  HWND item = GetDlgItem(m_hwnd, id);
  if (!item) return nullptr;
  return (m_lists[id] = std::make_unique<Win32ListBox>(item)).get();
}

void Win32DialogHost::EnableWindow(bool enable) { ::EnableWindow(m_hwnd, enable ? TRUE : FALSE); }
bool Win32DialogHost::IsWindowEnabled() const { return ::IsWindowEnabled(m_hwnd) != FALSE; }
void Win32DialogHost::UpdateWindow() { ::UpdateWindow(m_hwnd); }

void Win32DialogHost::SetIcons(IconHandle big, IconHandle small) {
  SendMessageW(m_hwnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big));
  SendMessageW(m_hwnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small));
}

void Win32DialogHost::EndDialog(intptr_t result) { ::EndDialog(m_hwnd, result); }
bool Win32DialogHost::IsIconic() const { return ::IsIconic(m_hwnd) != FALSE; }

Size Win32DialogHost::ClientSize() const {
  RECT rect{};
  GetClientRect(m_hwnd, &rect);
  return {rect.right - rect.left, rect.bottom - rect.top};
}

Size Win32DialogHost::StandardIconSize() const { return {GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON)}; }

// The painter belongs to the host; the pointer is good until EndPaint destroys it, which ends the
// system's paint too.
Painter* Win32DialogHost::BeginPaint() {
  m_painter = std::make_unique<Win32Painter>(m_hwnd);
  return m_painter.get();
}

void Win32DialogHost::EndPaint() { m_painter.reset(); }

MessageAnswer Win32DialogHost::ShowMessage(const std::u16string& text, const std::u16string& caption,
                                           MessageButtons buttons) {
  return Win32MessageBoxes(m_hwnd).ShowMessage(text, caption, buttons);
}

}  // namespace tarnwick
