#pragma once
// A fresh folder per test with helpers to make fixture files in it.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace tarnwick::test {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& Path() const { return m_path; }
  // The folder's path in the system's own spelling, as UTF-16.
  std::u16string Text() const;
  // Writes a file below the folder (parents made) and returns its full path.
  std::u16string Write(const std::u16string& relative, const std::vector<uint8_t>& bytes);
  std::u16string Write(const std::u16string& relative, const std::string& bytes);

 private:
  std::filesystem::path m_path;
};

std::filesystem::path ToPath(const std::u16string& text);
std::u16string FromPath(const std::filesystem::path& path);
std::vector<uint8_t> ReadAll(const std::filesystem::path& path);
std::vector<uint8_t> Bytes(const std::string& text);

// Sets a file's size, growing it without writing (sparse where the file
// system allows). On Windows through the system itself: the MinGW runtime
// behind std::filesystem::resize_file first asks for the volume's free space
// and calls any failure of that query "File too large".
bool SetFileSize(const std::filesystem::path& path, int64_t size);

}  // namespace tarnwick::test
