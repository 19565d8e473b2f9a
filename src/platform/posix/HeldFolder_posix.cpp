/*
 * Keeps folders open by descriptor and reaches their contents one name at a time, so that a path
 * renamed meanwhile does not redirect the work. OpenTop opens the first folder by path; OpenChild
 * goes down from a held folder without following links. A new file is made under its name, or
 * unnamed by CreateUnnamed and linked in later by Name. Failures that pass through Failed leave
 * their reason in the folder object, while NewFile leaves its own in errno.
 */
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/HeldFolder.h"
#include "platform/Text.h"

namespace tarnwick {

void HeldFolder::Failed(unsigned long systemError) const {
  const int error = static_cast<int>(systemError);
  m_error = std::strerror(error);
  // The process's or the system's descriptor table is full; set again on each failure, so it
  // describes the latest one.
  m_outOfDescriptors = error == EMFILE || error == ENFILE;
}

namespace {

int Descriptor(intptr_t handle) { return static_cast<int>(handle); }

Child ChildFromStat(const struct stat& st) {
  Child child;
  child.identity.known = true;
  child.identity.volume = static_cast<uint64_t>(st.st_dev);
  child.identity.index = static_cast<uint64_t>(st.st_ino);
  // Seen only when the caller's stat did not follow links, as in Look.
  if (S_ISLNK(st.st_mode)) {
    child.kind = ChildKind::Link;
  } else if (S_ISDIR(st.st_mode)) {
    child.kind = ChildKind::Folder;
  } else if (S_ISREG(st.st_mode)) {
    child.kind = ChildKind::File;
  } else {
    child.kind = ChildKind::Other;
  }
  return child;
}

}  // namespace

HeldFolder::HeldFolder(HeldFolder&& other) noexcept { *this = std::move(other); }

HeldFolder& HeldFolder::operator=(HeldFolder&& other) noexcept {
  if (this != &other) {
    Close();
    m_handle = other.m_handle;
    m_path = std::move(other.m_path);
    m_identity = other.m_identity;
    // One object alone may own the descriptor: left set here, both would close the same number,
    // which might by then belong to another file.
    other.m_handle = -1;
  }
  return *this;
}

bool HeldFolder::IsOpen() const { return m_handle >= 0; }

void HeldFolder::Close() {
  if (m_handle >= 0) close(Descriptor(m_handle));
  m_handle = -1;
}

FolderOutcome HeldFolder::OpenTop(const std::u16string& path, bool create) {
  Close();
  const std::string native = Utf16ToUtf8(path);
  // The first folder that could not be made says why the open fails: on a
  // read-only file system the open alone would only say it is missing.
  int notMade = 0;
  const auto make = [&notMade](const std::string& folder) {
    if (mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST && notMade == 0) notMade = errno;
  };
  if (create) {
    // Each missing folder above, then the folder itself.
    for (size_t slash = native.find('/', 1); slash != std::string::npos; slash = native.find('/', slash + 1)) {
      // For "/a/b/c" this makes "/a" and "/a/b"; the search starts at 1 so that the leading slash
      // does not yield an empty name.
      make(native.substr(0, slash));
    }
    make(native);
  }
  // Links are followed here, unlike in OpenChild: the caller's path may itself lead through one.
  const int fd = open(native.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    // With "/a" missing on a read-only file system, mkdir gives EROFS and open gives ENOENT;
    // reporting EROFS makes the outcome Failed instead of Missing.
    const int error = errno == ENOENT && notMade != 0 ? notMade : errno;
    Failed(error);
    if (error == ENOENT) return FolderOutcome::Missing;
    return error == ENOTDIR ? FolderOutcome::NotFolder : FolderOutcome::Failed;
  }
  m_handle = fd;
  m_path = path;
  return FolderOutcome::Opened;
}

FolderOutcome HeldFolder::OpenChild(const std::u16string& name, bool create, HeldFolder& child) const {
  child.Close();
  const std::string native = Utf16ToUtf8(name);
  // EEXIST is accepted whatever holds the name; the open below decides whether it is a folder.
  if (create && mkdirat(Descriptor(m_handle), native.c_str(), 0777) != 0 && errno != EEXIST) {
    Failed(errno);
    return FolderOutcome::Failed;
  }
  const int fd = openat(Descriptor(m_handle), native.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd >= 0) {
    struct stat st;
    // Measured from the open descriptor, not the name, so the identity belongs to the folder
    // actually held.
    if (fstat(fd, &st) != 0) {
      Failed(errno);
      close(fd);
      return FolderOutcome::Failed;
    }
    child.m_handle = fd;
    child.m_path = PathOf(name);
    child.m_identity = ChildFromStat(st).identity;
    return FolderOutcome::Opened;
  }
  const int error = errno;
  Failed(error);
  if (error == ENOENT) return FolderOutcome::Missing;
  // A link refused by O_NOFOLLOW can show up as either error, so a second look at the name tells a
  // link from a plain file.
  if (error == ELOOP || error == ENOTDIR) {
    return Look(name).kind == ChildKind::Link ? FolderOutcome::Link : FolderOutcome::NotFolder;
  }
  return FolderOutcome::Failed;
}

// The copy has its own descriptor and can be closed separately. On failure it comes back closed,
// and the reason is kept in this folder, not in the copy.
HeldFolder HeldFolder::Duplicate() const {
  HeldFolder copy;
  const int fd = fcntl(Descriptor(m_handle), F_DUPFD_CLOEXEC, 0);
  if (fd < 0) {
    Failed(errno);
    return copy;
  }
  copy.m_handle = fd;
  copy.m_path = m_path;
  copy.m_identity = m_identity;
  return copy;
}

// Looks the name up afresh and compares identities. A link put in the folder's place does not
// count, even one leading to the same folder, because Look reports the link itself.
bool HeldFolder::StillAt(const HeldFolder& parent, const std::u16string& name) const {
  if (!IsOpen() || !parent.IsOpen() || !m_identity.known) return false;
  const Child now = parent.Look(name);
  return now.kind == ChildKind::Folder && now.identity == m_identity;
}

Child HeldFolder::Look(const std::u16string& name) const {
  struct stat st;
  if (fstatat(Descriptor(m_handle), Utf16ToUtf8(name).c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    return ChildFromStat(st);
  }
  Child child;
  child.kind = errno == ENOENT ? ChildKind::Missing : ChildKind::Unreadable;
  // Nothing there is an answer: the reason of a create that failed before stays.
  if (child.kind == ChildKind::Unreadable) Failed(errno);
  return child;
}

NewFile& NewFile::operator=(NewFile&& other) noexcept {
  if (this != &other) {
    Close();
    m_handle = other.m_handle;
    other.m_handle = -1;
  }
  return *this;
}

// A write may take only part of the data: of 100 bytes with 60 taken, the next round sends the
// remaining 40 from data + 60.
bool NewFile::Write(const uint8_t* data, size_t size) {
  while (size > 0) {
    const ssize_t written = write(Descriptor(m_handle), data, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      // Zero bytes taken sets no errno and could repeat forever, so it is turned into an I/O
      // error.
      if (written == 0) errno = EIO;
      return false;
    }
    data += written;
    size -= static_cast<size_t>(written);
  }
  return true;
}

// The handle is given up before close, so a failed close is not tried again on a number that may
// have been reused. The result matters: some file systems report a failed write only here.
bool NewFile::Close() {
  if (m_handle == -1) return true;
  const int fd = Descriptor(m_handle);
  m_handle = -1;
  return close(fd) == 0;
}

// On success the stream owns the descriptor, and fclose closes it.
FILE* NewFile::ToStream() {
  if (m_handle == -1) return nullptr;
  FILE* stream = fdopen(Descriptor(m_handle), "wb");
  if (!stream) return nullptr;  // Close, from the destructor, still owns it
  m_handle = -1;
  return stream;
}

// O_EXCL fails on a name already in use, even by a dangling link, so nothing existing is opened or
// truncated.
NewFile HeldFolder::CreateNewFile(const std::u16string& name) const {
  NewFile file;
  const int fd = openat(Descriptor(m_handle), Utf16ToUtf8(name).c_str(),
                        O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) {
    Failed(errno);
    return file;
  }
  file.m_handle = fd;
  return file;
}

FILE* HeldFolder::CreateNew(const std::u16string& name) const { return CreateNewFile(name).ToStream(); }

// The error means something only when the returned file is closed: after success it still holds
// ENOTSUP, which is also the answer where O_TMPFILE is not defined.
NewFile HeldFolder::CreateUnnamedIn(intptr_t folder, int& error) {
  NewFile file;
  error = ENOTSUP;
#ifdef O_TMPFILE
  // Without O_EXCL, so that it may be given a name.
  const int fd = openat(Descriptor(folder), ".", O_WRONLY | O_TMPFILE | O_CLOEXEC, 0666);
  if (fd < 0) {
    error = errno;
    return file;
  }
  file.m_handle = fd;
#endif
  return file;
}

NewFile HeldFolder::CreateUnnamed() const {
  int error = 0;
  NewFile file = CreateUnnamedIn(m_handle, error);
  if (!file.IsOpen()) Failed(error);
  return file;
}

// Gives an unnamed file its name by linking its descriptor into the folder. A link never replaces
// an existing name, so a name in use comes back as Taken.
MoveOutcome HeldFolder::NameIn(intptr_t folder, const NewFile& file, const std::string& name, int& error) {
  const int fd = Descriptor(file.m_handle);
  if (linkat(fd, "", Descriptor(folder), name.c_str(), AT_EMPTY_PATH) == 0) return MoveOutcome::Moved;
  // Linking by descriptor may take a privilege; the descriptor's name in
  // /proc does not.
  if (errno == ENOENT || errno == EPERM) {
    char path[40];
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
    // The /proc entry is itself a symbolic link; without AT_SYMLINK_FOLLOW the call would try to
    // link that entry, not the open file.
    if (linkat(AT_FDCWD, path, Descriptor(folder), name.c_str(), AT_SYMLINK_FOLLOW) == 0) return MoveOutcome::Moved;
  }
  error = errno;
  return error == EEXIST ? MoveOutcome::Taken : MoveOutcome::Failed;
}

MoveOutcome HeldFolder::Name(const NewFile& file, const std::u16string& name) const {
  int error = 0;
  const MoveOutcome named = NameIn(m_handle, file, Utf16ToUtf8(name), error);
  if (named != MoveOutcome::Moved) Failed(error);
  return named;
}

std::u16string HeldFolder::PathOf(const std::u16string& name) const { return m_path + u"/" + name; }

// Without AT_REMOVEDIR this does not remove folders. The reason for a failure stays in errno and
// is not passed to Failed.
bool HeldFolder::Remove(const std::u16string& name) const {
  return unlinkat(Descriptor(m_handle), Utf16ToUtf8(name).c_str(), 0) == 0;
}

MoveOutcome HeldFolder::Move(const std::u16string& from, const std::u16string& to, bool replace) const {
  const std::string source = Utf16ToUtf8(from);
  const std::string target = Utf16ToUtf8(to);
  const int fd = Descriptor(m_handle);
  if (replace) {
    if (renameat(fd, source.c_str(), fd, target.c_str()) == 0) return MoveOutcome::Moved;
    Failed(errno);
    return MoveOutcome::Failed;
  }
#ifdef RENAME_NOREPLACE
  if (renameat2(fd, source.c_str(), fd, target.c_str(), RENAME_NOREPLACE) == 0) return MoveOutcome::Moved;
  if (errno == EEXIST) {
    Failed(errno);
    return MoveOutcome::Taken;
  }
  // File systems without the flag: a new link fails on a name in use.
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) {
    Failed(errno);
    return MoveOutcome::Failed;
  }
#endif
  // Link first, then unlink: the file has a name at every moment, and for a short while it has
  // both.
  if (linkat(fd, source.c_str(), fd, target.c_str(), 0) != 0) {
    Failed(errno);
    return errno == EEXIST ? MoveOutcome::Taken : MoveOutcome::Failed;
  }
  unlinkat(fd, source.c_str(), 0);
  return MoveOutcome::Moved;
}

NameLimits LimitsForFolder(const std::u16string& path) {
  NameLimits limits;
  limits.partInUtf8Bytes = true;
  // The nearest folder that exists tells the file system a new one would be in.
  std::string native = Utf16ToUtf8(path);
  for (;;) {
    // pathconf also returns -1 when there is no limit, and then leaves errno alone; clearing it
    // first tells that case from a missing folder.
    errno = 0;
    const long longest = pathconf(native.empty() ? "/" : native.c_str(), _PC_NAME_MAX);
    if (longest > 0) {
      limits.part = static_cast<size_t>(longest);
      break;
    }
    if (errno != ENOENT && errno != ENOTDIR) break;
    const size_t slash = native.find_last_of('/');
    if (slash == std::string::npos || native.empty()) break;
    // If only "/a" exists, "/a/b/c" is tried, then "/a/b", then "/a". An absolute path can shrink
    // to nothing, which is asked about as "/".
    native.resize(slash);
  }
  // Everything below the folder is reached from a held folder one name at a
  // time, so no whole-path limit applies.
  limits.path = 0;
  return limits;
}

}  // namespace tarnwick
