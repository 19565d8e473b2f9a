/*
 * Turns a Win32 error code into a single line of text for messages.
 */
#include "platform/win32/Win32Helpers_win.h"

#include "platform/Text.h"

namespace tarnwick {

std::string SystemErrorText(DWORD code) {
  wchar_t* text = nullptr;
  // Inserts are ignored because no arguments are passed for placeholders such as %1.
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
      0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::u16string reason;
  if (length > 0 && text) reason.assign(reinterpret_cast<const char16_t*>(text), length);
  if (text) LocalFree(text);
  // "Access is denied." followed by CR and LF loses three units here.
  while (!reason.empty() && (reason.back() == u'\n' || reason.back() == u'\r' || reason.back() == u'.')) {
    reason.pop_back();
  }
  return reason.empty() ? "system error " + std::to_string(code) : Utf16ToUtf8(reason);
}

}  // namespace tarnwick
