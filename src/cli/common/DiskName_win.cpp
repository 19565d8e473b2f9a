/*
 * Looks the path up as a directory search and takes the name from the entry found, so the stored
 * spelling comes back instead of the typed one.
 */
#include <windows.h>

#include <cwchar>

#include "cli/common/DiskName.h"
#include "platform/Files.h"
#include "platform/win32/Win32Helpers_win.h"

namespace tarnwick {

DiskName NameOnDisk(const std::filesystem::path& path) {
  DiskName result;
  const std::wstring& typed = path.filename().native();
  // The search below reads these as wildcards and would answer with whatever
  // name they match.
  if (typed.find_first_of(L"*?<>\"") != std::wstring::npos) {
    result.refusal = "it holds a character that Windows file names cannot have";
    return result;
  }
  const std::wstring& native = path.native();
  const std::u16string full = WithoutPathLimit(std::u16string(native.begin(), native.end()));
  WIN32_FIND_DATAW data;
  const UniqueFindHandle find(FindFirstFileExW(Wide(full), FindExInfoStandard, &data,
                                                FindExSearchNameMatch, nullptr, 0));
  if (!find.IsValid()) {
    // Other failures leave both found and refusal unset, which Gather reports as a path that does
    // not exist.
    if (GetLastError() == ERROR_ACCESS_DENIED) result.refusal = "its folder cannot be listed to find its name";
    return result;
  }
  result.found = true;
  const wchar_t* name = data.cFileName;
  // wchar_t and char16_t are both 16 bits on Windows, so units are copied one for one up to the
  // terminator.
  result.name.assign(name, name + wcslen(name));
  return result;
}

}  // namespace tarnwick
