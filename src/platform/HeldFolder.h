#pragma once
// Folders held open while files are made below them, so that every name is
// taken relative to a folder already checked, and a link put in the way
// (before or while we work) is refused instead of followed.
//
// POSIX: a descriptor per folder; children through openat, mkdirat and
// renameat with O_NOFOLLOW. Windows: a handle per folder opened without
// FILE_SHARE_DELETE, so that the folder cannot be renamed or replaced while
// held, and every child checked for a reparse point before it is used.
#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/Files.h"

namespace tarnwick {

enum class ChildKind { Missing, File, Folder, Link, Other, Unreadable };

struct Child {
  ChildKind kind = ChildKind::Unreadable;
  FileIdentity identity;  // of the entry itself, never of what a link leads to
};

enum class FolderOutcome {
  Opened,
  Missing,    // only when not asked to create it
  Link,       // a symbolic link, junction or other reparse point stands there
  NotFolder,  // a file or something else stands there
  Failed,     // the system refused; see error
};

enum class MoveOutcome { Moved, Taken, Failed };

// A file made in a held folder, written straight to the system with no
// stream of the C library between: an extracted file is written in a call or
// two, and a stream would add a buffer, a look at the file and a split write.
class NewFile {
 public:
  NewFile() = default;
  ~NewFile() { Close(); }
  NewFile(NewFile&& other) noexcept : m_handle(other.m_handle) { other.m_handle = -1; }
  NewFile& operator=(NewFile&& other) noexcept;
  NewFile(const NewFile&) = delete;
  NewFile& operator=(const NewFile&) = delete;

  bool IsOpen() const { return m_handle != -1; }
  // All of data, or false with the system's reason in LastFileError().
  bool Write(const uint8_t* data, size_t size);
  // False when the system reports a failure on closing.
  bool Close();
  // Hands the file to a stream opened for writing in binary mode; null on
  // failure, and the file is closed either way.
  FILE* ToStream();

 private:
  friend class HeldFolder;
  intptr_t m_handle = -1;  // a descriptor, or a HANDLE on Windows
};

class HeldFolder {
 public:
  HeldFolder() = default;
  ~HeldFolder() { Close(); }
  HeldFolder(HeldFolder&& other) noexcept;
  HeldFolder& operator=(HeldFolder&& other) noexcept;
  HeldFolder(const HeldFolder&) = delete;
  HeldFolder& operator=(const HeldFolder&) = delete;

  // The folder that the user named, links and all, made first when missing.
  FolderOutcome OpenTop(const std::u16string& path, bool create);
  // A folder directly inside this one; a link there is refused, not followed.
  FolderOutcome OpenChild(const std::u16string& name, bool create, HeldFolder& child) const;
  bool IsOpen() const;
  void Close();
  // The descriptor, or the HANDLE on Windows.
  intptr_t Native() const { return m_handle; }
  // Whether other holds the same folder: the same file where both know it
  // (names that a file system folds to one lead to one folder), else the same path.
  bool Same(const HeldFolder& other) const {
    return m_identity.known && other.m_identity.known ? m_identity == other.m_identity : m_path == other.m_path;
  }

  // Whether this folder, opened by OpenChild as name of parent, is still what
  // stands there: then it may serve the next file without being opened again.
  // A folder moved away, or a link put in its place, says false.
  bool StillAt(const HeldFolder& parent, const std::u16string& name) const;
  // Whether a folder may stay held from one file to the next. Not on
  // Windows, where holding one keeps every other program from renaming it.
  static constexpr bool kKeptBetweenFiles =
#ifdef _WIN32
      false;
#else
      true;
#endif

  // What stands at name, without following a link.
  Child Look(const std::u16string& name) const;
  // A new file at name opened for writing in binary mode; null when anything
  // stands there (a link included) or the file cannot be made.
  FILE* CreateNew(const std::u16string& name) const;
  // The same, written without a stream; not open on failure.
  NewFile CreateNewFile(const std::u16string& name) const;
  // A file in this folder with no name yet, which Name gives it once whole;
  // until then no other program sees it, and a kill leaves nothing. Not open
  // where the system or the file system has no such files (Windows among them).
  NewFile CreateUnnamed() const;
  // Names an unnamed file, only while the name is free: Taken when anything
  // stands there, under any spelling the file system takes as it; Failed
  // when the system cannot name it (then nothing was named).
  MoveOutcome Name(const NewFile& file, const std::u16string& name) const;
#ifndef _WIN32
  // The same two on a folder's descriptor alone, for a second thread: no
  // HeldFolder is read or changed, and the reason comes back as an errno value.
  static NewFile CreateUnnamedIn(intptr_t folder, int& error);
  static MoveOutcome NameIn(intptr_t folder, const NewFile& file, const std::string& name, int& error);
#endif
  // The same folder held once more, through a descriptor or handle of its
  // own: for work that may outlive this hold. Not open when the system refuses.
  HeldFolder Duplicate() const;
  bool Remove(const std::u16string& name) const;
  // The full path of name in this folder, for what must work without the
  // handle (removal from an interrupt handler).
  std::u16string PathOf(const std::u16string& name) const;
  // Moves from to to inside this folder. Without replace a name already in
  // use, under any spelling the file system takes as it, gives Taken.
  MoveOutcome Move(const std::u16string& from, const std::u16string& to, bool replace) const;

  // The system's reason for the last failure of this object, for messages.
  const std::string& Error() const { return m_error; }
  // Whether that failure was the process or the system out of descriptors:
  // ones in use elsewhere come back soon, so the work may wait and retry.
  bool OutOfDescriptors() const { return m_outOfDescriptors; }

 private:
  // Records a failure with its system error code (errno, or GetLastError).
  void Failed(unsigned long systemError) const;

  intptr_t m_handle = -1;  // a descriptor, or a HANDLE on Windows
  std::u16string m_path;   // the folder's full path; on Windows in its "\\?\" form
  FileIdentity m_identity;  // where StillAt needs it
  mutable std::string m_error;
  mutable bool m_outOfDescriptors = false;
};

// The longest name a part may have, and the longest full path, in the
// file system that holds path (or would, for a folder not made yet).
struct NameLimits {
  size_t part = 255;
  bool partInUtf8Bytes = false;  // Linux counts bytes of the UTF-8 name
  size_t path = 0;               // 0: no limit on the whole path
};
NameLimits LimitsForFolder(const std::u16string& path);

}  // namespace tarnwick
