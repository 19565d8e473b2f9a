#include <windows.h>

#include "platform/HeldFolder.h"
#include "platform/win32/FullPath_win.h"
#include "platform/win32/HandleStream_win.h"
#include "platform/win32/Win32Helpers_win.h"

namespace tarnwick {

void HeldFolder::Failed(unsigned long systemError) const {
  m_error = SystemErrorText(systemError);
  m_outOfDescriptors = systemError == ERROR_TOO_MANY_OPEN_FILES;
}

namespace {

HANDLE AsHandle(intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

// The full path in the form that takes no length limit and no reinterpretation.
std::u16string ExtendedPath(const std::u16string& path) {
  if (path.compare(0, 4, u"\\\\?\\") == 0) return path;
  std::u16string full;
  if (!SystemFullPath(path, full)) return path;
  while (full.size() > 3 && full.back() == u'\\') full.pop_back();
  return InExtendedForm(full);
}

std::u16string Below(const std::u16string& folder, const std::u16string& name) {
  return (!folder.empty() && folder.back() == u'\\') ? folder + name : folder + u"\\" + name;
}

// Held without FILE_SHARE_DELETE: while we hold it, nobody can rename the
// folder or put a link in its place. FILE_FLAG_OPEN_REPARSE_POINT opens a
// link itself, so that its attributes show what it is.
UniqueHandle OpenFolderHandle(const std::u16string& path) {
  return UniqueHandle(CreateFileW(Wide(path), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
}

FolderOutcome KindOfAttributes(DWORD attributes) {
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return FolderOutcome::Link;
  if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) return FolderOutcome::NotFolder;
  return FolderOutcome::Opened;
}

}  // namespace

HeldFolder::HeldFolder(HeldFolder&& other) noexcept { *this = std::move(other); }

HeldFolder& HeldFolder::operator=(HeldFolder&& other) noexcept {
  if (this != &other) {
    Close();
    m_handle = other.m_handle;
    m_path = std::move(other.m_path);
    m_identity = other.m_identity;
    other.m_handle = -1;
  }
  return *this;
}

bool HeldFolder::IsOpen() const { return m_handle != -1; }

void HeldFolder::Close() {
  UniqueHandle(AsHandle(m_handle)).Reset();
  m_handle = -1;
}

FolderOutcome HeldFolder::OpenTop(const std::u16string& path, bool create) {
  Close();
  const std::u16string full = ExtendedPath(path);
  // The first folder that could not be made says why the open fails: the
  // open alone would only say it is missing.
  DWORD notMade = 0;
  const auto make = [&notMade](const std::u16string& folder) {
    if (!CreateDirectoryW(Wide(folder), nullptr)) {
      const DWORD error = GetLastError();
      if (error != ERROR_ALREADY_EXISTS && notMade == 0) notMade = error;
    }
  };
  if (create) {
    // Each missing folder above, then the folder itself; the prefix and the
    // drive or share are never made.
    const size_t first = full.compare(0, 8, u"\\\\?\\UNC\\") == 0 ? full.find(u'\\', full.find(u'\\', 8) + 1)
                                                                 : full.find(u'\\', 4);
    for (size_t at = first; at != std::u16string::npos; at = full.find(u'\\', at + 1)) {
      if (at > first) make(full.substr(0, at));
    }
    make(full);
  }
  // The user's own folder may be reached through links; only what is made
  // below it must not be.
  UniqueHandle handle(CreateFileW(Wide(full), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!handle.IsValid()) {
    DWORD error = GetLastError();
    if ((error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) && notMade != 0) error = notMade;
    Failed(error);
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return FolderOutcome::Missing;
    return FolderOutcome::Failed;
  }
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(handle.Get(), &info) || !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
    return FolderOutcome::NotFolder;
  }
  m_handle = reinterpret_cast<intptr_t>(handle.Release());
  m_path = full;
  return FolderOutcome::Opened;
}

HeldFolder HeldFolder::Duplicate() const {
  HeldFolder copy;
  HANDLE handle = nullptr;
  if (!DuplicateHandle(GetCurrentProcess(), AsHandle(m_handle), GetCurrentProcess(), &handle, 0, FALSE,
                       DUPLICATE_SAME_ACCESS)) {
    Failed(GetLastError());
    return copy;
  }
  copy.m_handle = reinterpret_cast<intptr_t>(handle);
  copy.m_path = m_path;
  copy.m_identity = m_identity;
  return copy;
}

FolderOutcome HeldFolder::OpenChild(const std::u16string& name, bool create, HeldFolder& child) const {
  child.Close();
  const std::u16string path = Below(m_path, name);
  bool stands = false;
  if (create && !CreateDirectoryW(Wide(path), nullptr)) {
    if (GetLastError() != ERROR_ALREADY_EXISTS) {
      Failed(GetLastError());
      return FolderOutcome::Failed;
    }
    stands = true;
  }
  // Wine shows a link to a folder only in the attributes read by path, not
  // through a handle, so look both ways: before opening and once it is held.
  DWORD attributes = GetFileAttributesW(Wide(path));
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = GetLastError();
    Failed(error);
    const bool missing = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
    // Taken, yet not found: Wine's view of a link that leads nowhere.
    if (missing && stands) return FolderOutcome::Link;
    return missing ? FolderOutcome::Missing : FolderOutcome::Failed;
  }
  FolderOutcome kind = KindOfAttributes(attributes);
  if (kind != FolderOutcome::Opened) return kind;
  UniqueHandle handle = OpenFolderHandle(path);
  if (!handle.IsValid()) {
    Failed(GetLastError());
    return FolderOutcome::Failed;
  }
  BY_HANDLE_FILE_INFORMATION info;
  kind = GetFileInformationByHandle(handle.Get(), &info) ? KindOfAttributes(info.dwFileAttributes)
                                                         : FolderOutcome::Failed;
  attributes = GetFileAttributesW(Wide(path));
  if (kind == FolderOutcome::Opened && attributes == INVALID_FILE_ATTRIBUTES) kind = FolderOutcome::Failed;
  if (kind == FolderOutcome::Opened) kind = KindOfAttributes(attributes);
  if (kind != FolderOutcome::Opened) return kind;
  child.m_handle = reinterpret_cast<intptr_t>(handle.Release());
  child.m_path = path;
  return FolderOutcome::Opened;
}

Child HeldFolder::Look(const std::u16string& name) const {
  const std::u16string path = Below(m_path, name);
  Child child;
  const DWORD attributes = GetFileAttributesW(Wide(path));
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = GetLastError();
    child.kind = (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) ? ChildKind::Missing
                                                                                : ChildKind::Unreadable;
    // Nothing there is an answer: the reason of a create that failed before stays.
    if (child.kind == ChildKind::Unreadable) Failed(error);
    return child;
  }
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
    child.kind = ChildKind::Link;
  } else if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
    child.kind = ChildKind::Folder;
  } else if (attributes & FILE_ATTRIBUTE_DEVICE) {
    child.kind = ChildKind::Other;
  } else {
    child.kind = ChildKind::File;
  }
  // No access asked: only the identity, of the link itself where one stands.
  const UniqueHandle handle(CreateFileW(Wide(path), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING,
                                        FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  BY_HANDLE_FILE_INFORMATION info;
  if (handle.IsValid() && GetFileInformationByHandle(handle.Get(), &info) &&
      (info.nFileIndexHigh != 0 || info.nFileIndexLow != 0)) {
    child.identity.known = true;
    child.identity.volume = info.dwVolumeSerialNumber;
    child.identity.index = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  }
  return child;
}

// Held folders are let go after each file here (kKeptBetweenFiles), so
// none is ever asked to serve another.
bool HeldFolder::StillAt(const HeldFolder&, const std::u16string&) const { return false; }

NewFile& NewFile::operator=(NewFile&& other) noexcept {
  if (this != &other) {
    Close();
    m_handle = other.m_handle;
    other.m_handle = -1;
  }
  return *this;
}

bool NewFile::Write(const uint8_t* data, size_t size) {
  while (size > 0) {
    const DWORD want = static_cast<DWORD>(size < (1u << 30) ? size : (1u << 30));
    DWORD written = 0;
    if (!WriteFile(AsHandle(m_handle), data, want, &written, nullptr)) return false;
    if (written == 0) {
      SetLastError(ERROR_WRITE_FAULT);
      return false;
    }
    data += written;
    size -= written;
  }
  return true;
}

bool NewFile::Close() {
  if (m_handle == -1) return true;
  const HANDLE handle = AsHandle(m_handle);
  m_handle = -1;
  return CloseHandle(handle) != 0;
}

FILE* NewFile::ToStream() {
  if (m_handle == -1) return nullptr;
  UniqueHandle handle(AsHandle(m_handle));
  m_handle = -1;
  return StreamFromHandle(std::move(handle), true);
}

NewFile HeldFolder::CreateNewFile(const std::u16string& name) const {
  NewFile file;
  UniqueHandle handle(CreateFileW(Wide(Below(m_path, name)), GENERIC_WRITE,
                                  // Delete sharing lets an interrupted command remove the file while it is open.
                                  FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!handle.IsValid()) {
    Failed(GetLastError());
    return file;
  }
  file.m_handle = reinterpret_cast<intptr_t>(handle.Release());
  return file;
}

FILE* HeldFolder::CreateNew(const std::u16string& name) const { return CreateNewFile(name).ToStream(); }

// Windows makes no file without a name: every file is written under its
// temporary name and moved.
NewFile HeldFolder::CreateUnnamed() const { return NewFile(); }

MoveOutcome HeldFolder::Name(const NewFile&, const std::u16string&) const { return MoveOutcome::Failed; }

std::u16string HeldFolder::PathOf(const std::u16string& name) const { return Below(m_path, name); }

bool HeldFolder::Remove(const std::u16string& name) const { return DeleteFileW(Wide(Below(m_path, name))) != 0; }

MoveOutcome HeldFolder::Move(const std::u16string& from, const std::u16string& to, bool replace) const {
  const DWORD flags = MOVEFILE_WRITE_THROUGH | (replace ? MOVEFILE_REPLACE_EXISTING : 0);
  if (MoveFileExW(Wide(Below(m_path, from)), Wide(Below(m_path, to)), flags)) return MoveOutcome::Moved;
  const DWORD error = GetLastError();
  Failed(error);
  if (!replace && (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS)) return MoveOutcome::Taken;
  return MoveOutcome::Failed;
}

NameLimits LimitsForFolder(const std::u16string& path) {
  NameLimits limits;
  // Every name below the folder is used in its "\\?\" form, whose limit is
  // 32767 units whatever MAX_PATH says.
  limits.path = 32767;
  const std::u16string full = ExtendedPath(path);
  std::u16string root(full.size() + 1, u'\0');
  if (GetVolumePathNameW(Wide(full), reinterpret_cast<wchar_t*>(&root[0]), static_cast<DWORD>(root.size()))) {
    root.resize(root.find(u'\0'));
    DWORD longest = 0;
    if (GetVolumeInformationW(Wide(root), nullptr, 0, nullptr, &longest, nullptr, nullptr, 0) && longest > 0) {
      limits.part = longest;
    }
  }
  return limits;
}

}  // namespace tarnwick
