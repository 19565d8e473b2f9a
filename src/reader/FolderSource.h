#pragma once
// The files below one folder, as a mount serves them: every name is resolved
// beneath the folder by the system itself, so a link or junction that leads
// out of it is refused, and nothing is cached, so a file added or edited
// after mounting is seen at the next lookup.
#include <cstdint>
#include <string>
#include <vector>

#include "FileSource.h"

namespace tarnwick::pak {

class FolderSource {
 public:
  FolderSource() = default;
  ~FolderSource();
  FolderSource(const FolderSource&) = delete;
  FolderSource& operator=(const FolderSource&) = delete;

  // The folder's path in UTF-8. False with Error() when it is not a folder
  // that can be read.
  bool Open(const std::string& pathUtf8);
  const std::string& Error() const { return m_error; }
  // The same folder gives the same text whatever path reached it.
  const std::string& Identity() const { return m_identity; }

  enum class Kind { None, File, Folder };
  // The names below take '\' between parts and must already be free of
  // empty, "." and ".." parts, drives, NULs and device names; "" is the
  // folder itself. One open of the name, resolved beneath the folder.
  Kind Stat(const std::string& name, int64_t* size) const;
  // Bytes [from, from + size) of the file as it is now; false outside it.
  bool Read(const std::string& name, uint64_t from, uint8_t* out, size_t size) const;
  // The whole file as it is now, and its size in *length when given; a file
  // longer than limit is not read, so asking its size costs no memory.
  bool ReadAll(const std::string& name, std::vector<uint8_t>& out, uint64_t limit = UINT64_MAX,
               uint64_t* length = nullptr) const;
  // The names directly in the sub-folder, with whether each is a folder.
  // Links that lead outside are left out.
  bool List(const std::string& name, std::vector<std::pair<std::string, bool>>& out) const;

 private:
#ifdef _WIN32
  std::wstring m_root;   // extended-length form, no trailing separator
  std::wstring m_final;  // what the system resolves the root to
#else
  int m_fd = -1;
  std::string m_real;  // the resolved root, for systems without openat2
#endif
  std::string m_error;
  std::string m_identity;
};

// The identity of an open package file, in the same terms as
// FolderSource::Identity: device or volume and file number.
std::string FileIdentity(const FileSource& file);

}  // namespace tarnwick::pak
