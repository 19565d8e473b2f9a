#pragma once
// A package file as a ByteSource. Reads go to the system at the offset asked
// (pread; ReadFile with an OVERLAPPED offset), with no shared file position
// and no buffering, so several threads may read one package through one
// source without a lock, and nothing is read beyond what is asked.
#include <cstdint>
#include <filesystem>
#include <string>

#include "PakReader.h"

namespace tarnwick::pak {

class FileSource : public ByteSource {
 public:
  FileSource() = default;
  ~FileSource() override;
  FileSource(const FileSource&) = delete;
  FileSource& operator=(const FileSource&) = delete;

  // A regular file only: a FIFO, a device or a folder is refused without
  // being read from. The path is UTF-8; on Windows it is opened in its
  // extended-length form, so long paths and names such as "nul.pak" or
  // "name." are taken literally.
  bool Open(const std::string& pathUtf8);
  bool Open(const std::filesystem::path& path);
  void Close();
  bool IsOpen() const;
  // The open file for the system's own calls: a file descriptor, or on
  // Windows a HANDLE; -1 when closed. The source still owns it.
  intptr_t NativeHandle() const;

  // After a failed Open: whether the path named something other than a
  // regular file, and the system's reason (empty when it gave none).
  bool NotRegular() const { return m_notRegular; }
  const std::string& Error() const { return m_error; }

  uint64_t Size() const override { return m_size; }
  bool ReadAt(uint64_t offset, uint8_t* out, size_t size) override;

 private:
#ifdef _WIN32
  bool OpenWide(const std::wstring& path);
  void* m_handle = reinterpret_cast<void*>(static_cast<intptr_t>(-1));
#else
  bool OpenNative(const std::string& path);
  int m_fd = -1;
#endif
  uint64_t m_size = 0;
  bool m_notRegular = false;
  std::string m_error;
};

}  // namespace tarnwick::pak
