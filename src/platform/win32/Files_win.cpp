#include <windows.h>
#include <io.h>

#include "platform/Files.h"

namespace tarnwick {

static const wchar_t* Wide(const std::u16string& text) {
  return reinterpret_cast<const wchar_t*>(text.c_str());
}

FILE* OpenForReading(const std::u16string& path) {
  return _wfopen(Wide(path), L"rb");
}

static FileIdentity FromHandle(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION info;
  if (handle == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(handle, &info)) return {};
  FileIdentity id;
  id.known = true;
  id.volume = info.dwVolumeSerialNumber;
  id.index = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  return id;
}

FileIdentity IdentityOfPath(const std::u16string& path) {
  // No access rights asked: only the identity is read, and any sharing is allowed.
  HANDLE handle = CreateFileW(Wide(path), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  FileIdentity id = FromHandle(handle);
  if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
  return id;
}

FileIdentity IdentityOfStream(FILE* stream) {
  return FromHandle(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream))));
}

bool PathExists(const std::u16string& path) {
  return GetFileAttributesW(Wide(path)) != INVALID_FILE_ATTRIBUTES;
}

}  // namespace tarnwick
