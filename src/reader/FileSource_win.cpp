#include <windows.h>

#include "FileSource.h"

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

// Relative paths, "." and ".." resolved by the system, then the \\?\ form,
// in which the rest of the path is taken literally.
std::wstring Extended(const std::wstring& path) {
  if (path.compare(0, 4, L"\\\\?\\") == 0 || path.compare(0, 4, L"\\\\.\\") == 0) return path;
  const DWORD needed = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (needed == 0) return path;
  std::wstring full(needed, L'\0');
  const DWORD length = GetFullPathNameW(path.c_str(), needed, &full[0], nullptr);
  if (length == 0 || length >= needed) return path;
  full.resize(length);
  if (full.compare(0, 2, L"\\\\") == 0) return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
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
  HANDLE handle = CreateFileW(Extended(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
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
  while (size > 0) {
    // Each read names its offset, so no file position is shared between threads.
    OVERLAPPED at = {};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    const DWORD take = size > 0x40000000u ? 0x40000000u : static_cast<DWORD>(size);
    DWORD got = 0;
    if (!ReadFile(m_handle, out, take, &got, &at) || got == 0) return false;
    out += got;
    offset += got;
    size -= got;
  }
  return true;
}

}  // namespace tarnwick::pak
