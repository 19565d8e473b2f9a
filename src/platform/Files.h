#pragma once
// File operations the core needs beyond the C library: wide names on
// Windows, UTF-8 names elsewhere, and telling whether two paths are one file.
#include <cstdint>
#include <cstdio>
#include <string>

namespace tarnwick {

// Read-only: a read-only source must pack, and nothing may ever write to one.
FILE* OpenForReading(const std::u16string& path);

// A regular file opened read-only, or null. Anything else at the path (a
// FIFO, a device, a folder) is refused at once, without waiting for a writer,
// and notRegular says so.
FILE* OpenRegularFileForReading(const std::u16string& path, bool& notRegular);

// Positions beyond 2 GiB must be measurable so that they can be refused.
bool SeekTo(FILE* stream, int64_t offset, int origin);
int64_t TellOf(FILE* stream);

// The same file under any spelling of its path (case, separators, links).
struct FileIdentity {
  bool known = false;
  uint64_t volume = 0;
  uint64_t index = 0;
  bool operator==(const FileIdentity& other) const {
    return known && other.known && volume == other.volume && index == other.index;
  }
};
// What shows that a file was rewritten, even with its size kept: the size
// and the time of the last write.
struct FileStamp {
  int64_t size = -1;
  int64_t lastWrite = 0;
  bool operator==(const FileStamp& other) const { return size == other.size && lastWrite == other.lastWrite; }
  bool operator!=(const FileStamp& other) const { return !(*this == other); }
};

// The name resolved as the system resolves a typed one. With stamp, also the
// file's size and last write, read in the same call. On Windows asking for an
// identity also asks the volume: far dearer than an open, so ask only where
// the answer can decide something.
FileIdentity IdentityOfPath(const std::u16string& path, FileStamp* stamp = nullptr);
// A listed source's identity, its name taken literally as the copy takes it.
FileIdentity IdentityOfSource(const std::u16string& path);
FileIdentity IdentityOfStream(FILE* stream);
// A file descriptor elsewhere, a HANDLE on Windows.
FileIdentity IdentityOfNativeHandle(intptr_t handle);

// A file opened read-only and read in the caller's own chunks, with no buffer
// of its own: the writer's copy needs no second one. On Windows the file is
// opened by its literal name (a trailing dot or space, or a device's name,
// is part of it), nothing but a disk file opens, and no other program may
// write to it while it is open: one that holds it for writing already makes
// the open fail. Elsewhere others may go on writing, and the stamp tells.
class ReadOnlyFile {
 public:
  ReadOnlyFile() = default;
  ~ReadOnlyFile() { Close(); }
  ReadOnlyFile(const ReadOnlyFile&) = delete;
  ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

  // False when the file cannot be opened for reading. On Windows a directory
  // cannot; elsewhere Measure refuses one.
  bool Open(const std::u16string& path);
  void Close();
  // The bytes a copy will read (for what is not a regular file, up to its
  // end) and the stamp. False for a directory or when it cannot be known.
  bool Measure(int64_t& size, FileStamp& stamp) const;
  // Bytes read, 0 at the end, -1 on failure.
  int64_t Read(uint8_t* buffer, size_t size);
  // Asks the open file, not its volume: cheap enough for every source.
  bool Stamp(FileStamp& stamp) const;

 private:
  intptr_t m_handle = -1;  // a file descriptor, or a HANDLE on Windows
};

// Size and stamp of the listed file at path, as ReadOnlyFile::Measure gives
// them and its Stamp would give them. Where the system can tell them from
// the path alone the file is not opened: with thousands of small sources
// that open is a large part of packing. False when the file is a directory
// or cannot be measured.
bool MeasureFile(const std::u16string& path, int64_t& size, FileStamp& stamp);

// True for an existing file and for an existing directory.
bool PathExists(const std::u16string& path);
bool IsDirectory(const std::u16string& path);
// The same, with the name taken literally as sources are opened (on Windows
// its "\\?\" form): a device's name or a trailing dot is part of it.
bool LiteralPathExists(const std::u16string& path);

// Whether another program holds the existing file open in a way that keeps it
// from being replaced (on Windows: without delete sharing). Opens nothing
// that stays open; false where the system has no such hold.
bool HeldByAnotherProgram(const std::u16string& path);

// A new, empty file opened for writing in binary mode; null when anything
// already stands at the path or the file cannot be made there.
FILE* CreateExclusive(const std::u16string& path);

// Whether an existing file could be opened for writing and replaced. Opens it
// without truncating, so its bytes stay as they are.
bool CanOpenForWriting(const std::u16string& path);

bool RemoveFile(const std::u16string& path);

// Whether the last part of path is short enough to be a name in its folder
// (the folder need not exist). Tells a name that is too long from one that is
// refused for what it holds, without making anything.
bool PartLengthFits(const std::u16string& path);

// The system's reason for the file operation that failed last on this
// thread, as one line of text; empty when it gave none.
std::string LastFileError();

// Asks the system to put what was written to stream on the disk itself.
bool FlushToDisk(FILE* stream);

// Puts `from` in the place of `to` in one step, replacing a file there.
bool MoveOver(const std::u16string& from, const std::u16string& to);

// The spelling of path that the system takes whatever its length: on Windows
// a path of MAX_PATH units or more becomes its "\\?\" form. For files of our
// own, never for the user's destination, whose limits stay as they are.
std::u16string WithoutPathLimit(const std::u16string& path);

// Everything up to and including the last separator of path; empty when it
// has none.
std::u16string FolderOfPath(const std::u16string& path);

}  // namespace tarnwick
