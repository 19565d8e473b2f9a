/*
 * Opens a regular file by path and serves positioned reads from its descriptor. Both Open
 * overloads end in OpenNative, which closes whatever was open and sets the descriptor and size
 * only once fstat has shown a regular file. ReadAt checks each request against that size, so bytes
 * appended after opening stay out of reach until the next Open.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "FileSource.h"

namespace tarnwick::pak {

namespace {

std::string ErrnoText(int error) { return error ? std::generic_category().message(error) : std::string(); }

}  // namespace

FileSource::~FileSource() { Close(); }

void FileSource::Close() {
  if (m_fd >= 0) ::close(m_fd);
  m_fd = -1;
  m_size = 0;
}

bool FileSource::IsOpen() const { return m_fd >= 0; }

intptr_t FileSource::NativeHandle() const { return m_fd; }

bool FileSource::Open(const std::string& pathUtf8) { return OpenNative(pathUtf8); }

bool FileSource::Open(const std::filesystem::path& path) { return OpenNative(path.native()); }

bool FileSource::OpenNative(const std::string& path) {
  Close();
  m_notRegular = false;
  m_error.clear();
  // Non-blocking, so that a FIFO without a writer is refused rather than waited on.
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  // A lease held by another process makes a non-blocking open fail this way; the plain open waits
  // for it to be given up.
  if (fd < 0 && (errno == EWOULDBLOCK || errno == EAGAIN)) fd = ::open(path.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    m_error = ErrnoText(errno);
    return false;
  }
  struct stat st;
  const bool measured = fstat(fd, &st) == 0;
  if (!measured || !S_ISREG(st.st_mode)) {
    const int error = errno;
    m_notRegular = measured;
    m_error = measured ? "not a regular file" : ErrnoText(error);
    ::close(fd);
    errno = measured ? 0 : error;
    return false;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  m_fd = fd;
  m_size = static_cast<uint64_t>(st.st_size);
  return true;
}

bool FileSource::ReadAt(uint64_t offset, uint8_t* out, size_t size) {
  // Subtracting, rather than adding offset and size, cannot overflow: with m_size 100 and offset
  // 90, a size of 20 exceeds the 10 left and is refused.
  if (m_fd < 0 || offset > m_size || size > m_size - offset) return false;
  while (size > 0) {
    const ssize_t got = ::pread(m_fd, out, size, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;  // 0: the file shrank under us
    out += got;
    offset += static_cast<uint64_t>(got);
    size -= static_cast<size_t>(got);
  }
  return true;
}

}  // namespace tarnwick::pak
