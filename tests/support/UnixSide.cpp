/*
 * Finds Wine's path function at run time, so the program also loads where it does not exist, and
 * starts commands without waiting for them.
 */
#ifdef _WIN32
#include "support/UnixSide.h"

#include <windows.h>

namespace tarnwick::test {

std::wstring UnixPath(const std::u16string& path) {
  using UnixName = char*(CDECL*)(const wchar_t*);
  const auto unixName = reinterpret_cast<UnixName>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
  char* name = unixName ? unixName(reinterpret_cast<const wchar_t*>(path.c_str())) : nullptr;
  if (!name) return {};
  std::wstring wide;
  // Each byte becomes one wide character; without the unsigned step, 0xC3 would be sign-extended.
  for (const char* c = name; *c; ++c) wide += static_cast<wchar_t>(static_cast<unsigned char>(*c));
  HeapFree(GetProcessHeap(), 0, name);
  return wide;
}

// Taken by value because CreateProcessW may write into the command line buffer.
bool StartUnix(std::wstring command) {
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  if (!CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
    return false;
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return true;
}

}  // namespace tarnwick::test
#endif
