/*
 * Shows a modal box and reduces its result to Ok or Cancel, titling it with the program's name
 * when no caption is given. That name is the running module's path without folder and extension.
 */
#include "platform/win32/MessageBox_win.h"

#include <windows.h>

#include "platform/win32/Win32Helpers_win.h"

namespace tarnwick {

MessageAnswer Win32MessageBoxes::ShowMessage(const std::u16string& text, const std::u16string& caption,
                                             MessageButtons buttons) {
  const std::u16string title = caption.empty() ? ApplicationName() : caption;
  // No icon flag: the program's boxes carry none.
  const UINT type = buttons == MessageButtons::OkCancel ? MB_OKCANCEL : MB_OK;
  const int result = MessageBoxW(static_cast<HWND>(m_owner), Wide(text),
                                 Wide(title), type);
  return result == IDCANCEL ? MessageAnswer::Cancel : MessageAnswer::Ok;
}

std::u16string ApplicationName() {
  std::u16string path(MAX_PATH, u'\0');
  for (;;) {
    const DWORD length =
        GetModuleFileNameW(nullptr, reinterpret_cast<wchar_t*>(&path[0]), static_cast<DWORD>(path.size()));
    if (length == 0) return {};
    // A path cut to fit returns the whole buffer size, so only a smaller length is a complete
    // path. The buffer grows from 260 units to 520, then 1040.
    if (length < path.size()) {
      path.resize(length);
      return ApplicationNameOf(path);
    }
    path.resize(path.size() * 2);
  }
}

std::u16string ApplicationNameOf(const std::u16string& modulePath) {
  const size_t slash = modulePath.find_last_of(u"\\/");
  std::u16string name = slash == std::u16string::npos ? modulePath : modulePath.substr(slash + 1);
  // The folder is already gone, so its dots do not count: C:\v1.2\tool.x.exe gives tool.x.
  const size_t dot = name.rfind(u'.');
  if (dot != std::u16string::npos) name.resize(dot);
  return name;
}

}  // namespace tarnwick
