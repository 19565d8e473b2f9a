#include <windows.h>

#include <string>

#include "cli/common/DeviceFile.h"
#include "pack/Destination.h"
#include "platform/win32/Win32Helpers_win.h"

namespace tarnwick {

bool IsWindowsDevice(const std::filesystem::path& path) {
  const std::wstring& native = path.native();
  const std::u16string text(native.begin(), native.end());
  // Outside the "\\?\" form the system opens the device for such a name in
  // any folder, whether it answers an open now (COM1) or not.
  if (text.compare(0, 4, u"\\\\?\\") != 0 && NamesDevice(text)) return true;
  const UniqueHandle handle(CreateFileW(native.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  return handle.IsValid() && GetFileType(handle.Get()) != FILE_TYPE_DISK;
}

}  // namespace tarnwick
