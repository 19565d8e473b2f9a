/*
 * Serves lookups, reads and listings of files below one folder, opening the name afresh for each
 * call. Open keeps a descriptor of the folder for openat2 and its resolved path for the realpath
 * fallback, and has to succeed before the other methods are of use. They go through OpenBelow,
 * which returns a descriptor the caller must close, and then judge what was opened by fstat on
 * that descriptor rather than by a second look at the path.
 */
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#ifdef SYS_openat2
#include <linux/openat2.h>
#endif

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <system_error>

#include "FolderSource.h"

namespace tarnwick::pak {

namespace {

std::string ErrnoText(int error) { return std::generic_category().message(error); }

std::string IdentityOf(const struct stat& st) {
  return std::to_string(static_cast<unsigned long long>(st.st_dev)) + ":" +
         std::to_string(static_cast<unsigned long long>(st.st_ino));
}

#ifdef O_PATH
// Looking needs only fstat, so O_PATH lets Stat see a file that the process has no permission to
// read.
constexpr int kLookFlags = O_PATH;
#else
constexpr int kLookFlags = O_RDONLY | O_NONBLOCK;
#endif

// Opens name (with '\' between parts) beneath the folder: openat2 refuses
// any step out of it, links included, in the one resolution it makes.
// Systems without it resolve the path first and open only a result inside.
int OpenBelow(int root, const std::string& real, const std::string& name, int flags) {
  std::string relative = name.empty() ? std::string(".") : name;
  for (char& c : relative) {
    if (c == '\\') c = '/';
  }
  flags |= O_CLOEXEC;
#ifdef O_PATH
  // openat2 refuses O_PATH with any flag it ignores.
  if (!(flags & O_PATH)) flags |= O_NOCTTY;
#endif
#ifdef SYS_openat2
  // Shared by all folders and threads. Relaxed order is enough because the flag guards no other
  // data: a thread that sees it late merely makes one more call that fails.
  static std::atomic<bool> unavailable{false};
  if (!unavailable.load(std::memory_order_relaxed)) {
    struct open_how how = {};
    how.flags = static_cast<uint64_t>(flags);
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    for (int attempt = 0; attempt < 8; ++attempt) {
      const long fd = syscall(SYS_openat2, root, relative.c_str(), &how, sizeof how);
      if (fd >= 0) return static_cast<int>(fd);
      // EAGAIN: a rename raced the resolution.
      if (errno != EINTR && errno != EAGAIN) break;
    }
    // Only a kernel without the call leads to the fallback. A refusal, a missing name or eight
    // interrupted attempts end here, with errno left as openat2 set it.
    if (errno != ENOSYS) return -1;
    unavailable.store(true, std::memory_order_relaxed);
  }
#else
  (void)root;
#endif
  char* resolved = realpath((real + "/" + relative).c_str(), nullptr);
  if (!resolved) return -1;
  const std::string path(resolved);
  std::free(resolved);
  // The separator keeps siblings out: with real "/data/mod", the path "/data/mod2/x" does not
  // start with "/data/mod/". A root of "/" already ends in one.
  const std::string prefix = real.size() > 1 ? real + "/" : real;
  if (path != real && path.compare(0, prefix.size(), prefix) != 0) {
    // The same error openat2 gives for a step outside, so both ways fail alike.
    errno = EXDEV;
    return -1;
  }
  return ::open(path.c_str(), flags);
}

bool ReadFully(int fd, uint64_t offset, uint8_t* out, size_t size) {
  while (size > 0) {
    const ssize_t got = ::pread(fd, out, size, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    out += got;
    offset += static_cast<uint64_t>(got);
    size -= static_cast<size_t>(got);
  }
  return true;
}

// A regular file beneath the folder, open for reading, with its size.
int OpenFile(int root, const std::string& real, const std::string& name, uint64_t& size) {
  // Without O_NONBLOCK, opening a FIFO that has no writer would hang here before fstat could
  // refuse it.
  const int fd = OpenBelow(root, real, name, O_RDONLY | O_NONBLOCK);
  if (fd < 0) return -1;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return -1;
  }
  size = static_cast<uint64_t>(st.st_size);
  return fd;
}

}  // namespace

FolderSource::~FolderSource() {
  if (m_fd >= 0) ::close(m_fd);
}

bool FolderSource::Open(const std::string& pathUtf8) {
  const int fd = ::open(pathUtf8.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    m_error = errno == ENOTDIR ? "not a folder" : ErrnoText(errno);
    return false;
  }
  struct stat st;
  char* real = realpath(pathUtf8.c_str(), nullptr);
  if (!real || fstat(fd, &st) != 0) {
    m_error = ErrnoText(errno);
    std::free(real);
    ::close(fd);
    return false;
  }
  m_real = real;
  std::free(real);
  m_fd = fd;
  m_identity = IdentityOf(st);
  return true;
}

// Links are followed, so the answer describes their target. A FIFO, socket or device counts as
// None, and *size is written only for a File.
FolderSource::Kind FolderSource::Stat(const std::string& name, int64_t* size) const {
  const int fd = OpenBelow(m_fd, m_real, name, kLookFlags);
  if (fd < 0) return Kind::None;
  struct stat st;
  const bool measured = fstat(fd, &st) == 0;
  ::close(fd);
  if (!measured) return Kind::None;
  if (S_ISDIR(st.st_mode)) return Kind::Folder;
  if (!S_ISREG(st.st_mode)) return Kind::None;
  if (size) *size = static_cast<int64_t>(st.st_size);
  return Kind::File;
}

bool FolderSource::Read(const std::string& name, uint64_t from, uint8_t* out, size_t size) const {
  uint64_t length = 0;
  const int fd = OpenFile(m_fd, m_real, name, length);
  if (fd < 0) return false;
  const bool ok = from <= length && size <= length - from && ReadFully(fd, from, out, size);
  ::close(fd);
  return ok;
}

bool FolderSource::ReadAll(const std::string& name, std::vector<uint8_t>& out, uint64_t limit,
                           uint64_t* measured) const {
  uint64_t length = 0;
  const int fd = OpenFile(m_fd, m_real, name, length);
  if (fd < 0) return false;
  if (measured) *measured = length;
  out.clear();
  // A file over the limit still succeeds, with out empty: for a length of 250 and a limit of 100,
  // *measured becomes 250 and nothing is read. The SIZE_MAX test matters where size_t is narrower
  // than 64 bits.
  bool ok = length > limit || length <= SIZE_MAX;
  if (ok && length <= limit) {
    out.resize(static_cast<size_t>(length));
    ok = ReadFully(fd, 0, out.data(), out.size());
  }
  ::close(fd);
  return ok;
}

bool FolderSource::List(const std::string& name, std::vector<std::pair<std::string, bool>>& out) const {
  const int fd = OpenBelow(m_fd, m_real, name, O_RDONLY | O_DIRECTORY);
  if (fd < 0) return false;
  // On success the stream owns fd and closedir closes it, so fd is closed by hand only when this
  // fails.
  DIR* dir = fdopendir(fd);
  if (!dir) {
    ::close(fd);
    return false;
  }
  const std::string below = name.empty() ? std::string() : name + "\\";
  while (const dirent* item = readdir(dir)) {
    const std::string child = item->d_name;
    // A '\' inside a name would read as a separator.
    if (child == "." || child == ".." || child.find('\\') != std::string::npos) continue;
    // Links, and entries whose file system reports no type (DT_UNKNOWN), go on to Stat, which
    // costs an open each.
    if (item->d_type == DT_DIR || item->d_type == DT_REG) {
      out.emplace_back(child, item->d_type == DT_DIR);
      continue;
    }
    const Kind kind = Stat(below + child, nullptr);  // a link: only where it leads, if inside
    if (kind != Kind::None) out.emplace_back(child, kind == Kind::Folder);
  }
  closedir(dir);
  return true;
}

std::string FileIdentity(const FileSource& file) {
  struct stat st;
  // A closed source has the handle -1, so fstat fails and the identity is empty.
  if (fstat(static_cast<int>(file.NativeHandle()), &st) != 0) return std::string();
  return IdentityOf(st);
}

}  // namespace tarnwick::pak
