#include <windows.h>

#include <vector>

#include "FileSource.h"
#include "ReadAt_win.h"

namespace tarnwick::pak {

namespace {

std::string SystemText(DWORD code) {
  if (code == 0) return std::string();
  wchar_t* text = nullptr;
  const DWORD length =
      FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string utf8;
  if (length > 0 && text) {
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
    utf8.resize(bytes > 0 ? static_cast<size_t>(bytes) : 0);
    if (bytes > 0) WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), &utf8[0], bytes, nullptr, nullptr);
  }
  if (text) LocalFree(text);
  while (!utf8.empty() && (utf8.back() == '\n' || utf8.back() == '\r' || utf8.back() == '.')) utf8.pop_back();
  return utf8.empty() ? "system error " + std::to_string(code) : utf8;
}

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

bool IsDrive(const std::wstring& path) {
  const wchar_t letter = path.empty() ? L'\0' : static_cast<wchar_t>(path[0] | 0x20);
  return path.size() >= 2 && path[1] == L':' && letter >= L'a' && letter <= L'z';
}

// Splits an absolute path into its root ("C:" or "UNC\server\share") and
// the rest; false for a relative one.
bool SplitAbsolute(const std::wstring& path, std::wstring& root, std::wstring& rest) {
  if (path.compare(0, 8, L"\\\\?\\UNC\\") == 0) return SplitAbsolute(L"\\\\" + path.substr(8), root, rest);
  if (path.compare(0, 4, L"\\\\?\\") == 0) return SplitAbsolute(path.substr(4), root, rest);
  if (IsDrive(path) && path.size() >= 3 && IsSeparator(path[2])) {
    root = path.substr(0, 2);
    rest = path.substr(3);
    return true;
  }
  if (path.size() > 2 && IsSeparator(path[0]) && IsSeparator(path[1])) {
    size_t end = 2;
    for (int part = 0; part < 2 && end < path.size(); ++part) {
      if (part == 1) ++end;
      while (end < path.size() && !IsSeparator(path[end])) ++end;
    }
    root = L"UNC\\" + path.substr(2, end - 2);
    for (wchar_t& c : root) c = c == L'/' ? L'\\' : c;
    rest = end < path.size() ? path.substr(end + 1) : std::wstring();
    return true;
  }
  return false;
}

// The parts of rest added to parts, "." dropped and ".." taking one back:
// as text, so every other part, "nul", "con" or "name." too, stays a name.
void AddParts(const std::wstring& rest, std::vector<std::wstring>& parts) {
  for (size_t at = 0; at < rest.size();) {
    size_t end = at;
    while (end < rest.size() && !IsSeparator(rest[end])) ++end;
    const std::wstring part = rest.substr(at, end - at);
    if (part == L"..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != L".") {
      parts.push_back(part);
    }
    at = end + 1;
  }
}

std::wstring CurrentFolder(const wchar_t* drive) {
  // Only a drive's own current folder is asked of GetFullPathNameW: "C:"
  // holds no name for its rules to rewrite.
  const DWORD needed = drive ? GetFullPathNameW(drive, 0, nullptr, nullptr) : GetCurrentDirectoryW(0, nullptr);
  if (needed == 0) return std::wstring();
  std::wstring folder(needed, L'\0');
  const DWORD length =
      drive ? GetFullPathNameW(drive, needed, &folder[0], nullptr) : GetCurrentDirectoryW(needed, &folder[0]);
  folder.resize(length < needed ? length : 0);
  return folder;
}

// The path made absolute as text and put in the \\?\ form, in which the
// system takes every name literally. GetFullPathNameW on the whole path would
// turn "nul.pak" into \\.\nul and drop the dot of "name.".
std::wstring Extended(const std::wstring& path) {
  if (path.empty() || path.compare(0, 4, L"\\\\?\\") == 0 || path.compare(0, 4, L"\\\\.\\") == 0) return path;
  std::wstring root, rest;
  std::vector<std::wstring> parts;
  if (!SplitAbsolute(path, root, rest)) {
    const bool onDrive = IsDrive(path);
    const std::wstring drive = onDrive ? path.substr(0, 2) : std::wstring();
    std::wstring folderRest;
    if (!SplitAbsolute(CurrentFolder(onDrive ? drive.c_str() : nullptr), root, folderRest)) return path;
    rest = onDrive ? path.substr(2) : path;
    // "\name" starts at the root of the current folder's drive.
    if (rest.empty() || !IsSeparator(rest[0])) AddParts(folderRest, parts);
  }
  AddParts(rest, parts);
  std::wstring full = L"\\\\?\\" + root;
  for (const std::wstring& part : parts) full += L"\\" + part;
  if (parts.empty() || IsSeparator(path.back())) full += L'\\';
  return full;
}

}  // namespace

FileSource::~FileSource() { Close(); }

void FileSource::Close() {
  if (m_handle != INVALID_HANDLE_VALUE) CloseHandle(m_handle);
  m_handle = INVALID_HANDLE_VALUE;
  m_size = 0;
}

bool FileSource::IsOpen() const { return m_handle != INVALID_HANDLE_VALUE; }

intptr_t FileSource::NativeHandle() const { return reinterpret_cast<intptr_t>(m_handle); }

bool FileSource::Open(const std::string& pathUtf8) {
  const int units = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, pathUtf8.data(),
                                        static_cast<int>(pathUtf8.size()), nullptr, 0);
  if (units <= 0 && !pathUtf8.empty()) {
    Close();
    m_notRegular = false;
    m_error = "the path is not valid UTF-8";
    return false;
  }
  std::wstring wide(static_cast<size_t>(units > 0 ? units : 0), L'\0');
  if (units > 0) {
    MultiByteToWideChar(CP_UTF8, 0, pathUtf8.data(), static_cast<int>(pathUtf8.size()), &wide[0], units);
  }
  return OpenWide(wide);
}

bool FileSource::Open(const std::filesystem::path& path) { return OpenWide(path.native()); }

bool FileSource::OpenWide(const std::wstring& path) {
  Close();
  m_notRegular = false;
  m_error.clear();
  // Backup semantics let a folder open too, so that it is named as what it is.
  // Sharing delete lets the package be replaced or deleted while it is read.
  HANDLE handle = CreateFileW(Extended(path).c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    m_error = SystemText(error);
    SetLastError(error);
    return false;
  }
  BY_HANDLE_FILE_INFORMATION info;
  LARGE_INTEGER size;
  if (GetFileType(handle) != FILE_TYPE_DISK || !GetFileInformationByHandle(handle, &info) ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || !GetFileSizeEx(handle, &size) || size.QuadPart < 0) {
    m_notRegular = true;
    m_error = "not a regular file";
    CloseHandle(handle);
    SetLastError(0);
    return false;
  }
  m_handle = handle;
  m_size = static_cast<uint64_t>(size.QuadPart);
  return true;
}

bool FileSource::ReadAt(uint64_t offset, uint8_t* out, size_t size) {
  if (m_handle == INVALID_HANDLE_VALUE || offset > m_size || size > m_size - offset) return false;
  return ReadFullyAt(m_handle, offset, out, size);
}

}  // namespace tarnwick::pak
