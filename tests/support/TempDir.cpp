/*
 * Gives a test a new folder below the system's temporary directory, removes it with its contents
 * when the object goes, and converts paths and bytes between the forms tests use. Path text
 * crosses between UTF-16 and the system's form in one pair of functions, which the fixture writer
 * also uses. Files are read and written in binary mode, so no line ending is translated.
 */
#include "support/TempDir.h"

#include <atomic>
#include <fstream>
#include <random>

#ifdef _WIN32
#include <windows.h>
#endif

namespace tarnwick::test {

namespace fs = std::filesystem;

std::filesystem::path ToPath(const std::u16string& text) {
#ifdef _WIN32
  // Windows wide characters are 16 bits, so each unit is copied as it is, lone surrogates
  // included.
  return fs::path(std::wstring(text.begin(), text.end()));
#else
  return fs::path(std::u16string(text));
#endif
}

std::u16string FromPath(const fs::path& path) {
#ifdef _WIN32
  const std::wstring wide = path.wstring();
  return std::u16string(wide.begin(), wide.end());
#else
  return path.u16string();
#endif
}

TempDir::TempDir() {
  static std::atomic<int> counter{0};
  std::random_device random;
  for (;;) {
    fs::path candidate = fs::temp_directory_path() /
                         ("tarnwick-test-" + std::to_string(random()) + "-" + std::to_string(counter++));
    std::error_code error;
    // False for a name that already exists, so the loop draws another and the folder is new. The
    // counter tells apart folders of one process.
    if (fs::create_directory(candidate, error)) {
      // Links are resolved here, so paths built from this one match those the system reports.
      m_path = fs::canonical(candidate);
      return;
    }
  }
}

TempDir::~TempDir() {
  std::error_code error;
  // The error code form does not throw on a failed removal, which in a destructor would end the
  // test program.
  fs::remove_all(m_path, error);
}

std::u16string TempDir::Text() const { return FromPath(m_path); }

std::u16string TempDir::Write(const std::u16string& relative, const std::vector<uint8_t>& bytes) {
  const fs::path target = m_path / ToPath(relative);
  fs::create_directories(target.parent_path());
  std::ofstream out(target, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return FromPath(target);
}

std::u16string TempDir::Write(const std::u16string& relative, const std::string& bytes) {
  return Write(relative, Bytes(bytes));
}

std::vector<uint8_t> ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::vector<uint8_t> Bytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

bool SetFileSize(const fs::path& path, int64_t size) {
#ifdef _WIN32
  HANDLE file = CreateFileW(path.wstring().c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  LARGE_INTEGER end;
  end.QuadPart = size;
  const bool done = SetFilePointerEx(file, end, nullptr, FILE_BEGIN) && SetEndOfFile(file);
  CloseHandle(file);
  return done;
#else
  std::error_code error;
  fs::resize_file(path, static_cast<uintmax_t>(size), error);
  return !error;
#endif
}

}  // namespace tarnwick::test
