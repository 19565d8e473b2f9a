#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <system_error>

#include "platform/Files.h"
#include "platform/Text.h"

namespace tarnwick {

FILE* OpenForReading(const std::u16string& path) {
  FILE* stream = std::fopen(Utf16ToUtf8(path).c_str(), "rb");
  // Windows refuses to open a directory as a file; do the same here.
  struct stat st;
  if (stream && (fstat(fileno(stream), &st) != 0 || S_ISDIR(st.st_mode))) {
    std::fclose(stream);
    return nullptr;
  }
  return stream;
}

FILE* OpenRegularFileForReading(const std::u16string& path, bool& notRegular) {
  notRegular = false;
  // Non-blocking, so that a FIFO without a writer is refused rather than waited on.
  const std::string native = Utf16ToUtf8(path);
  int fd = open(native.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0 && (errno == EWOULDBLOCK || errno == EAGAIN)) fd = open(native.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat st;
  const bool measured = fstat(fd, &st) == 0;
  if (!measured || !S_ISREG(st.st_mode)) {
    notRegular = measured;
    close(fd);
    return nullptr;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  FILE* stream = fdopen(fd, "rb");
  if (!stream) close(fd);
  return stream;
}

static FileIdentity FromStat(const struct stat& st) {
  FileIdentity id;
  id.known = true;
  id.volume = static_cast<uint64_t>(st.st_dev);
  id.index = static_cast<uint64_t>(st.st_ino);
  return id;
}

static FileStamp StampOf(const struct stat& st) {
  FileStamp stamp;
  stamp.size = static_cast<int64_t>(st.st_size);
  stamp.lastWrite = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  return stamp;
}

FileIdentity IdentityOfPath(const std::u16string& path, FileStamp* stamp) {
  struct stat st;
  if (stat(Utf16ToUtf8(path).c_str(), &st) != 0) return {};
  if (stamp) *stamp = StampOf(st);
  return FromStat(st);
}

FileIdentity IdentityOfSource(const std::u16string& path) { return IdentityOfPath(path); }

FileIdentity IdentityOfNativeHandle(intptr_t handle) {
  struct stat st;
  if (fstat(static_cast<int>(handle), &st) != 0) return {};
  return FromStat(st);
}

FileIdentity IdentityOfStream(FILE* stream) {
  struct stat st;
  if (fstat(fileno(stream), &st) != 0) return {};
  return FromStat(st);
}

bool ReadOnlyFile::Open(const std::u16string& path) {
  Close();
  // Non-blocking, so that a FIFO without a writer does not hang the pack;
  // reads of a regular file take no notice of it. A file under another
  // program's lease refuses such an open: wait for it as a plain open does.
  const std::string native = Utf16ToUtf8(path);
  m_handle = open(native.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (m_handle < 0 && (errno == EWOULDBLOCK || errno == EAGAIN)) {
    m_handle = open(native.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
  }
  return m_handle >= 0;
}

void ReadOnlyFile::Close() {
  if (m_handle >= 0) close(static_cast<int>(m_handle));
  m_handle = -1;
}

bool ReadOnlyFile::Measure(int64_t& size, FileStamp& stamp) const {
  struct stat st;
  if (m_handle < 0 || fstat(static_cast<int>(m_handle), &st) != 0 || S_ISDIR(st.st_mode)) return false;
  stamp = StampOf(st);
  if (S_ISREG(st.st_mode)) {
    size = stamp.size;
    return true;
  }
  // Anything else measures as the C library's streams would: by its end.
  const off_t end = lseek(static_cast<int>(m_handle), 0, SEEK_END);
  if (end < 0 || lseek(static_cast<int>(m_handle), 0, SEEK_SET) != 0) return false;
  size = static_cast<int64_t>(end);
  return true;
}

int64_t ReadOnlyFile::Read(uint8_t* buffer, size_t size) {
  for (;;) {
    const ssize_t got = read(static_cast<int>(m_handle), buffer, size);
    if (got >= 0) return static_cast<int64_t>(got);
    if (errno != EINTR) return -1;
  }
}

bool ReadOnlyFile::Stamp(FileStamp& stamp) const {
  struct stat st;
  if (m_handle < 0 || fstat(static_cast<int>(m_handle), &st) != 0) return false;
  stamp = StampOf(st);
  return true;
}

bool MeasureFile(const std::u16string& path, int64_t& size, FileStamp& stamp) {
  struct stat st;
  if (stat(Utf16ToUtf8(path).c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
  if (S_ISREG(st.st_mode)) {
    stamp = StampOf(st);
    size = stamp.size;
    return true;
  }
  ReadOnlyFile file;
  return file.Open(path) && file.Measure(size, stamp);
}

bool PathExists(const std::u16string& path) {
  struct stat st;
  return stat(Utf16ToUtf8(path).c_str(), &st) == 0;
}

bool LiteralPathExists(const std::u16string& path) { return PathExists(path); }

bool HeldByAnotherProgram(const std::u16string&) { return false; }

bool IsDirectory(const std::u16string& path) {
  struct stat st;
  return stat(Utf16ToUtf8(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

FILE* CreateExclusive(const std::u16string& path) {
  const int fd = open(Utf16ToUtf8(path).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return nullptr;
  FILE* stream = fdopen(fd, "wb");
  if (!stream) close(fd);
  return stream;
}

bool CanOpenForWriting(const std::u16string& path) {
  // Non-blocking, so that a FIFO without a reader does not hang us.
  const int fd = open(Utf16ToUtf8(path).c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  // A device or FIFO would be replaced by a plain file, not written into.
  const bool regular = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  close(fd);
  // The system failed nothing: an errno left from before is no reason.
  if (!regular) errno = 0;
  return regular;
}

bool RemoveFile(const std::u16string& path) {
  return unlink(Utf16ToUtf8(path).c_str()) == 0;
}

bool PartLengthFits(const std::u16string& path) {
  const size_t slash = path.rfind(u'/');
  const std::string part = Utf16ToUtf8(slash == std::u16string::npos ? path : path.substr(slash + 1));
  const std::u16string folder = FolderOfPath(path);
  const long limit = pathconf(folder.empty() ? "." : Utf16ToUtf8(folder).c_str(), _PC_NAME_MAX);
  return part.size() <= static_cast<size_t>(limit > 0 ? limit : 255);
}

std::string LastFileError() { return errno ? std::generic_category().message(errno) : std::string(); }

bool FlushToDisk(FILE* stream) { return fsync(fileno(stream)) == 0; }

bool MoveOver(const std::u16string& from, const std::u16string& to) {
  return std::rename(Utf16ToUtf8(from).c_str(), Utf16ToUtf8(to).c_str()) == 0;
}

std::u16string WithoutPathLimit(const std::u16string& path) { return path; }

std::u16string FolderOfPath(const std::u16string& path) {
  const size_t slash = path.rfind(u'/');
  return slash == std::u16string::npos ? std::u16string() : path.substr(0, slash + 1);
}

}  // namespace tarnwick
