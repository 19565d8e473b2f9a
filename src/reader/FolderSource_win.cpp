/*
 * Serves lookups, reads and listings of files below one folder, opening the name afresh for each
 * call. Open stores the root in extended-length form together with the path the system resolves it
 * to, and has to succeed before the other methods are of use. Stat, Read and ReadAll pass both to
 * OpenBelow, which compares the resolved path of each new handle with the stored one and fills in
 * the file information they then work from. List enumerates by path instead, and relies on Stat
 * for the folder itself and for links inside it.
 */
#include <windows.h>

#include "FolderSource.h"
#include "ReadAt_win.h"

namespace tarnwick::pak {

namespace {

// False for malformed UTF-8. Empty text is answered first because MultiByteToWideChar returns 0
// for a length of zero, which would look like a failure.
bool Widen(const std::string& utf8, std::wstring& wide) {
  wide.clear();
  if (utf8.empty()) return true;
  const int units =
      MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  if (units <= 0) return false;
  wide.resize(static_cast<size_t>(units));
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), &wide[0], units);
  return true;
}

// The length -1 makes the call count the terminating NUL, so a result of 1 means empty text, and
// pop_back removes the NUL that was converted along with the rest.
std::string Narrow(const wchar_t* wide) {
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
  if (bytes <= 1) return std::string();
  std::string utf8(static_cast<size_t>(bytes), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide, -1, &utf8[0], bytes, nullptr, nullptr);
  utf8.pop_back();
  return utf8;
}

std::string SystemText(DWORD code) {
  wchar_t* text = nullptr;
  FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                 nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string utf8 = text ? Narrow(text) : std::string();
  if (text) LocalFree(text);
  while (!utf8.empty() && (utf8.back() == '\n' || utf8.back() == '\r' || utf8.back() == '.')) utf8.pop_back();
  return utf8.empty() ? "system error " + std::to_string(code) : utf8;
}

// Makes the path absolute before adding the prefix, since the system no longer resolves "..", "/"
// or relative names behind it. "C:/a/../b" becomes "\\?\C:\b", and "\\server\share" becomes
// "\\?\UNC\server\share". When the full path cannot be had, the path comes back as given.
std::wstring Extended(const std::wstring& path) {
  if (path.compare(0, 4, L"\\\\?\\") == 0) return path;
  const DWORD needed = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (needed == 0) return path;
  std::wstring full(needed, L'\0');
  const DWORD length = GetFullPathNameW(path.c_str(), needed, &full[0], nullptr);
  if (length == 0 || length >= needed) return path;
  full.resize(length);
  if (full.compare(0, 2, L"\\\\") == 0) return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}

// Vista and later; the build targets XP, so it is looked up.
using FinalPathFunction = DWORD(WINAPI*)(HANDLE, LPWSTR, DWORD, DWORD);
// Looked up once and kept; null where kernel32 has no such export, in which case FinalPath returns
// an empty string.
FinalPathFunction FinalPathCall() {
  static const FinalPathFunction call = reinterpret_cast<FinalPathFunction>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetFinalPathNameByHandleW")));
  return call;
}

// Where the system resolved an open handle to, links and junctions
// followed; empty when it cannot say.
std::wstring FinalPath(HANDLE handle) {
  const FinalPathFunction call = FinalPathCall();
  if (!call) return std::wstring();
  std::wstring path(MAX_PATH, L'\0');
  DWORD length = call(handle, &path[0], static_cast<DWORD>(path.size()), 0);
  // When the buffer is too small the result is the size needed, terminator included; on success it
  // is the length without the terminator. So a result below path.size() is a complete path, and
  // anything else calls for a second try with more room.
  if (length >= path.size()) {
    path.resize(length + 1);
    length = call(handle, &path[0], static_cast<DWORD>(path.size()), 0);
  }
  if (length == 0 || length >= path.size()) return std::wstring();
  path.resize(length);
  return path;
}

wchar_t AsciiLower(wchar_t c) { return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c + 32) : c; }

// Whether path is root itself or lies below it. The character after the root has to be a
// separator, so "\\?\C:\mod2\a" is not beneath "\\?\C:\mod"; a drive root such as "\\?\C:\" ends
// in its own. Only ASCII letters are compared without case, other letters must match exactly.
bool Beneath(const std::wstring& path, const std::wstring& root) {
  if (path.size() < root.size()) return false;
  for (size_t i = 0; i < root.size(); ++i) {
    if (AsciiLower(path[i]) != AsciiLower(root[i])) return false;
  }
  return path.size() == root.size() || path[root.size()] == L'\\' || root.back() == L'\\';
}

}  // namespace

FolderSource::~FolderSource() = default;

bool FolderSource::Open(const std::string& pathUtf8) {
  std::wstring wide;
  if (!Widen(pathUtf8, wide) || wide.empty()) {
    m_error = "the path is not valid UTF-8";
    return false;
  }
  // Trailing separators are then cut, but not below seven characters, the length of "\\?\C:\":
  // without its last separator that would name the volume and not its root folder.
  std::wstring root = Extended(wide);
  while (root.size() > 7 && (root.back() == L'\\' || root.back() == L'/')) root.pop_back();
  // Backup semantics are required to open a folder at all, and reading attributes is enough for
  // the checks below.
  HANDLE handle = CreateFileW(root.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    m_error = SystemText(GetLastError());
    return false;
  }
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(handle, &info) || !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
    m_error = "not a folder";
    CloseHandle(handle);
    return false;
  }
  // Not held open: the developer may rename or remove the folder meanwhile.
  m_final = FinalPath(handle);
  CloseHandle(handle);
  m_root = root;
  // The two halves of the file index form one 64-bit number: high 1 and low 5 give 4294967301.
  // FileIdentity has to build its text the same way, as Mounts compares the two.
  m_identity = std::to_string(info.dwVolumeSerialNumber) + ":" +
               std::to_string((static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow);
  return true;
}

namespace {

// Opens name beneath root; the handle is refused when the system resolved
// it outside (a link or junction on the way).
HANDLE OpenBelow(const std::wstring& root, const std::wstring& final, const std::string& name, DWORD access,
                 BY_HANDLE_FILE_INFORMATION& info) {
  std::wstring wide;
  if (!Widen(name, wide)) return INVALID_HANDLE_VALUE;
  // The root has no separator added for an empty name, which stands for the folder itself.
  const std::wstring path = wide.empty() ? root : root + L"\\" + wide;
  HANDLE handle = CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return handle;
  // The check is made on the handle already open, so the file that was judged is the one the
  // caller reads. The information is filled in last, and info holds nothing usable when
  // INVALID_HANDLE_VALUE is returned.
  if ((!final.empty() && !Beneath(FinalPath(handle), final)) || GetFileType(handle) != FILE_TYPE_DISK ||
      !GetFileInformationByHandle(handle, &info)) {
    CloseHandle(handle);
    return INVALID_HANDLE_VALUE;
  }
  return handle;
}

uint64_t SizeOf(const BY_HANDLE_FILE_INFORMATION& info) {
  return (static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
}

}  // namespace

FolderSource::Kind FolderSource::Stat(const std::string& name, int64_t* size) const {
  BY_HANDLE_FILE_INFORMATION info;
  HANDLE handle = OpenBelow(m_root, m_final, name, FILE_READ_ATTRIBUTES, info);
  if (handle == INVALID_HANDLE_VALUE) return Kind::None;
  // The handle can go before the answer is worked out, because info was filled in while it was
  // open.
  CloseHandle(handle);
  if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return Kind::Folder;
  if (size) *size = static_cast<int64_t>(SizeOf(info));
  return Kind::File;
}

bool FolderSource::Read(const std::string& name, uint64_t from, uint8_t* out, size_t size) const {
  BY_HANDLE_FILE_INFORMATION info;
  HANDLE handle = OpenBelow(m_root, m_final, name, GENERIC_READ, info);
  if (handle == INVALID_HANDLE_VALUE) return false;
  const uint64_t length = SizeOf(info);
  // The order matters: length - from is computed only once from <= length holds, as it would
  // otherwise wrap round to a huge number.
  const bool ok = !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && from <= length && size <= length - from &&
                  ReadFullyAt(handle, from, out, size);
  CloseHandle(handle);
  return ok;
}

bool FolderSource::ReadAll(const std::string& name, std::vector<uint8_t>& out, uint64_t limit,
                           uint64_t* measured) const {
  BY_HANDLE_FILE_INFORMATION info;
  HANDLE handle = OpenBelow(m_root, m_final, name, GENERIC_READ, info);
  if (handle == INVALID_HANDLE_VALUE) return false;
  const uint64_t length = SizeOf(info);
  if (measured) *measured = length;
  out.clear();
  // A folder opens too, so it is refused here. A file over the limit succeeds with out empty and
  // its size in *measured, which lets a caller learn the size without the read.
  bool ok = !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && (length > limit || length <= SIZE_MAX);
  if (ok && length <= limit) {
    out.resize(static_cast<size_t>(length));
    ok = ReadFullyAt(handle, 0, out.data(), out.size());
  }
  CloseHandle(handle);
  return ok;
}

bool FolderSource::List(const std::string& name, std::vector<std::pair<std::string, bool>>& out) const {
  // The search below takes a path and does not compare where it resolves to, so Stat first
  // establishes that the name is a folder beneath the root.
  if (Stat(name, nullptr) != Kind::Folder) return false;
  std::wstring wide;
  if (!Widen(name, wide)) return false;
  const std::wstring pattern = (wide.empty() ? m_root : m_root + L"\\" + wide) + L"\\*";
  WIN32_FIND_DATAW found;
  HANDLE find = FindFirstFileExW(pattern.c_str(), FindExInfoStandard, &found, FindExSearchNameMatch, nullptr, 0);
  // The root of an empty drive has not even a "." entry, so nothing found means an empty listing
  // rather than a failure.
  if (find == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_FILE_NOT_FOUND;
  const std::string below = name.empty() ? std::string() : name + "\\";
  do {
    const std::string child = Narrow(found.cFileName);
    if (child.empty() || child == "." || child == "..") continue;
    // For a link or junction the attributes describe the link and not its target, so only entries
    // without a reparse point are taken at their word.
    if (!(found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
      out.emplace_back(child, (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0);
      continue;
    }
    const Kind kind = Stat(below + child, nullptr);  // a link: only where it leads, if inside
    if (kind != Kind::None) out.emplace_back(child, kind == Kind::Folder);
  } while (FindNextFileW(find, &found));
  FindClose(find);
  return true;
}

// Empty when the system cannot describe the handle; Mounts then compares by path alone.
std::string FileIdentity(const FileSource& file) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(reinterpret_cast<HANDLE>(file.NativeHandle()), &info)) return std::string();
  return std::to_string(info.dwVolumeSerialNumber) + ":" +
         std::to_string((static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow);
}

}  // namespace tarnwick::pak
