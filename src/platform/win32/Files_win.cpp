#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include "platform/Files.h"
#include "platform/FullPath.h"
#include "platform/win32/FullPath_win.h"
#include "platform/win32/HandleStream_win.h"
#include "platform/win32/Win32Helpers_win.h"

namespace tarnwick {

FILE* OpenForReading(const std::u16string& path) {
  return _wfopen(Wide(path), L"rb");
}

FILE* OpenRegularFileForReading(const std::u16string& path, bool& notRegular) {
  notRegular = false;
  // Backup semantics let a folder open too, so that it is named as what it is;
  // a pipe without a free instance fails at once instead of waiting.
  UniqueHandle handle(CreateFileW(Wide(path), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!handle.IsValid()) return nullptr;
  BY_HANDLE_FILE_INFORMATION info;
  if (GetFileType(handle.Get()) != FILE_TYPE_DISK || !GetFileInformationByHandle(handle.Get(), &info) ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
    notRegular = true;
    return nullptr;
  }
  return StreamFromHandle(std::move(handle), false);
}

static FileIdentity FromInformation(const BY_HANDLE_FILE_INFORMATION& info) {
  FileIdentity id;
  // Some network redirectors give every file the index 0: that tells no
  // file from another.
  if (info.nFileIndexHigh == 0 && info.nFileIndexLow == 0) return id;
  id.known = true;
  id.volume = info.dwVolumeSerialNumber;
  id.index = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  return id;
}

static int64_t Ticks(const FILETIME& time) {
  return static_cast<int64_t>((static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime);
}

static int64_t Size(DWORD high, DWORD low) {
  return static_cast<int64_t>((static_cast<uint64_t>(high) << 32) | low);
}

static FileIdentity FromHandle(HANDLE handle, FileStamp* stamp = nullptr) {
  BY_HANDLE_FILE_INFORMATION info;
  if (handle == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(handle, &info)) return {};
  if (stamp) {
    stamp->size = Size(info.nFileSizeHigh, info.nFileSizeLow);
    stamp->lastWrite = Ticks(info.ftLastWriteTime);
  }
  return FromInformation(info);
}

static FileIdentity IdentityOfName(const std::u16string& name, FileStamp* stamp) {
  // No access rights asked: only the identity is read, and any sharing is allowed.
  const UniqueHandle handle(CreateFileW(Wide(name), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  return FromHandle(handle.Get(), stamp);
}

FileIdentity IdentityOfPath(const std::u16string& path, FileStamp* stamp) { return IdentityOfName(path, stamp); }

FileIdentity IdentityOfSource(const std::u16string& path) { return IdentityOfName(LiteralExtendedPath(path), nullptr); }

FileIdentity IdentityOfNativeHandle(intptr_t handle) { return FromHandle(reinterpret_cast<HANDLE>(handle)); }

FileIdentity IdentityOfStream(FILE* stream) {
  return FromHandle(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream))));
}

bool ReadOnlyFile::Open(const std::u16string& path) {
  Close();
  // Without write sharing a file is packed as one version of itself: a writer
  // that holds it already makes this open fail, a later one is refused.
  UniqueHandle handle(CreateFileW(Wide(LiteralExtendedPath(path)), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  // A device or a pipe (under Wine also a FIFO) could block a read for good.
  if (handle.Get() == INVALID_HANDLE_VALUE || GetFileType(handle.Get()) != FILE_TYPE_DISK) return false;
  m_handle = reinterpret_cast<intptr_t>(handle.Release());
  return true;
}

bool ReadOnlyFile::Stamp(FileStamp& stamp) const {
  HANDLE handle = reinterpret_cast<HANDLE>(m_handle);
  LARGE_INTEGER size;
  FILETIME written;
  if (handle == INVALID_HANDLE_VALUE || !GetFileSizeEx(handle, &size) ||
      !GetFileTime(handle, nullptr, nullptr, &written)) {
    return false;
  }
  stamp.size = size.QuadPart;
  stamp.lastWrite = Ticks(written);
  return true;
}

void ReadOnlyFile::Close() {
  UniqueHandle(reinterpret_cast<HANDLE>(m_handle)).Reset();
  m_handle = reinterpret_cast<intptr_t>(INVALID_HANDLE_VALUE);
}

bool ReadOnlyFile::Measure(int64_t& size, FileStamp& stamp) const {
  // Only a disk file opens, and a folder does not: its size is the copy's.
  if (!Stamp(stamp)) return false;
  size = stamp.size;
  return true;
}

int64_t ReadOnlyFile::Read(uint8_t* buffer, size_t size) {
  const DWORD want = size < (1u << 30) ? static_cast<DWORD>(size) : (1u << 30);
  DWORD got = 0;
  if (!ReadFile(reinterpret_cast<HANDLE>(m_handle), buffer, want, &got, nullptr)) return -1;
  return got;
}

bool MeasureFile(const std::u16string& path, int64_t& size, FileStamp& stamp) {
  // From the name alone: under Wine this costs a fraction of an open, and
  // nothing asks the volume.
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(Wide(LiteralExtendedPath(path)), GetFileExInfoStandard, &data)) return false;
  if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
    // What opening it as a file says.
    SetLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  if (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
    // A link's own size and time are not its target's; the handle's are.
    ReadOnlyFile file;
    return file.Open(path) && file.Measure(size, stamp);
  }
  stamp.size = Size(data.nFileSizeHigh, data.nFileSizeLow);
  stamp.lastWrite = Ticks(data.ftLastWriteTime);
  size = stamp.size;
  return true;
}

bool PathExists(const std::u16string& path) {
  return GetFileAttributesW(Wide(path)) != INVALID_FILE_ATTRIBUTES;
}

bool LiteralPathExists(const std::u16string& path) {
  return GetFileAttributesW(Wide(LiteralExtendedPath(path))) != INVALID_FILE_ATTRIBUTES;
}

bool HeldByAnotherProgram(const std::u16string& path) {
  // Delete access is what the move over the file needs; full sharing, so
  // that only a holder that denies it stands in the way.
  const UniqueHandle handle(CreateFileW(Wide(path), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  return !handle.IsValid() && GetLastError() == ERROR_SHARING_VIOLATION;
}

bool IsDirectory(const std::u16string& path) {
  const DWORD attributes = GetFileAttributesW(Wide(path));
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

FILE* StreamFromHandle(UniqueHandle handle, bool forWriting) {
  const int fd =
      _open_osfhandle(reinterpret_cast<intptr_t>(handle.Get()), (forWriting ? _O_WRONLY : _O_RDONLY) | _O_BINARY);
  if (fd < 0) return nullptr;
  handle.Release();  // the descriptor owns it now
  FILE* stream = _fdopen(fd, forWriting ? "wb" : "rb");
  if (!stream) _close(fd);
  return stream;
}

FILE* CreateExclusive(const std::u16string& path) {
  // Delete sharing lets an interrupted command remove the file while it is open.
  UniqueHandle handle(CreateFileW(Wide(path), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                  CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!handle.IsValid()) return nullptr;
  return StreamFromHandle(std::move(handle), true);
}

bool CanOpenForWriting(const std::u16string& path) {
  // A read-only file refuses the move over it as it refuses writing; say so
  // here even where the file system would let this process write to it.
  // Creating over a hidden or system file with ordinary attributes is
  // refused too, so such a file is not replaced either.
  const DWORD attributes = GetFileAttributesW(Wide(path));
  if (attributes == INVALID_FILE_ATTRIBUTES ||
      (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM))) {
    return false;
  }
  // Replacing needs delete access too, which a handle held open by another
  // program without FILE_SHARE_DELETE denies.
  const UniqueHandle handle(CreateFileW(Wide(path), GENERIC_WRITE | DELETE,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  return handle.IsValid();
}

bool RemoveFile(const std::u16string& path) {
  return DeleteFileW(Wide(path)) != 0;
}

bool PartLengthFits(const std::u16string& path) {
  // Every file system Windows names files on stops at 255 units a name.
  const size_t separator = path.find_last_of(u"\\/");
  return path.size() - (separator == std::u16string::npos ? 0 : separator + 1) <= 255;
}

std::string LastFileError() {
  const DWORD error = GetLastError();
  return error == 0 ? std::string() : SystemErrorText(error);
}

bool FlushToDisk(FILE* stream) {
  return FlushFileBuffers(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)))) != 0;
}

bool MoveOver(const std::u16string& from, const std::u16string& to) {
  return MoveFileExW(Wide(from), Wide(to), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

bool SystemFullPath(const std::u16string& path, std::u16string& full) {
  const DWORD needed = GetFullPathNameW(Wide(path), 0, nullptr, nullptr);
  if (needed == 0) return false;
  full.assign(needed, u'\0');
  const DWORD length = GetFullPathNameW(Wide(path), needed, reinterpret_cast<wchar_t*>(&full[0]), nullptr);
  if (length == 0 || length >= needed) return false;
  full.resize(length);
  return true;
}

std::u16string InExtendedForm(const std::u16string& full) {
  // Already in the extended or the device namespace.
  if (full.compare(0, 4, u"\\\\?\\") == 0 || full.compare(0, 4, u"\\\\.\\") == 0) return full;
  if (full.compare(0, 2, u"\\\\") == 0) return u"\\\\?\\UNC\\" + full.substr(2);
  return u"\\\\?\\" + full;
}

std::u16string LiteralAbsolutePath(const std::u16string& path) {
  std::u16string literal = LiteralFullPath(path);
  std::u16string full;
  // A relative path takes the system's resolution, trimming included.
  if (literal.empty() && SystemFullPath(path, full)) literal = LiteralFullPath(full);
  return literal;
}

std::u16string LiteralExtendedPath(const std::u16string& path) {
  const std::u16string literal = LiteralAbsolutePath(path);
  return literal.empty() ? path : InExtendedForm(literal);
}

std::u16string WithoutPathLimit(const std::u16string& path) {
  if (path.size() < MAX_PATH || path.compare(0, 4, u"\\\\?\\") == 0) return path;
  std::u16string full;
  return SystemFullPath(path, full) ? InExtendedForm(full) : path;
}

std::u16string FolderOfPath(const std::u16string& path) {
  const size_t separator = path.find_last_of(u"\\/");
  return separator == std::u16string::npos ? std::u16string() : path.substr(0, separator + 1);
}

}  // namespace tarnwick
