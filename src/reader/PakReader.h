#pragma once
// Reads .pak packages from bytes. Standalone: needs only the C++17 standard
// library, so it can be lifted into an engine as these files and PakFormat.h.
//
// Every length, count and offset in a package is checked in 64-bit arithmetic
// against the size of the source before anything is allocated or read, and a
// name is read in small pieces only as far as its first 0x0000, so a damaged
// or hostile package gives a Problem, never a crash, a huge allocation or a
// long read: memory stays within the directory actually present plus a
// constant, whatever size the source claims.
//
//   pak::MemorySource source(bytes, size);
//   pak::Directory dir;
//   pak::Problem problem = pak::ReadAndVerify(source, dir);
//   if (!problem) for (const pak::Entry& e : dir.entries) pak::ReadEntry(source, dir, e, 0, buf, e.size);
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "PakFormat.h"

namespace tarnwick::pak {

// The longest name a package can hold, in UTF-16 units with its terminator:
// a stored name is a path, and no system names a file by a longer one
// (Windows stops at 32767 units, Linux at 4096 bytes).
constexpr uint32_t kMaxNameUnits = 32768;

// Random access to a package's bytes: a file, a memory block, an archive member.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual uint64_t Size() const = 0;
  // Fills out with exactly size bytes from offset; false when that fails.
  // The reader never asks for bytes beyond Size().
  virtual bool ReadAt(uint64_t offset, uint8_t* out, size_t size) = 0;
};

class MemorySource : public ByteSource {
 public:
  MemorySource(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
  uint64_t Size() const override { return m_size; }
  bool ReadAt(uint64_t offset, uint8_t* out, size_t size) override;

 private:
  const uint8_t* m_data;
  size_t m_size;
};

enum class Defect {
  None,
  ReadFailed,          // the source could not deliver bytes it has
  HeaderTruncated,     // fewer than 16 bytes
  BadMark,             // the first word is not 0xFFFFFFFF
  BadCount,            // entry count outside 0 to 9999
  DirectoryTruncated,  // a record runs past the end of the source
  BadNameLength,       // nameLength below 1
  NameTooLong,         // nameLength above kMaxNameUnits
  NameNotTerminated,   // the last unit of a name is not 0x0000
  NameHasNul,          // a 0x0000 before the last unit of a name
  NegativeSize,        // fileSize below 0
  BadOffset,           // dataOffset is not where the previous entry ends
  DataBeyondEnd,       // an entry's data runs past the end of the source
  TotalMismatch,       // totalDataSize differs from the sum of the sizes
  LengthMismatch,      // the source is longer than the layout
};

// The first defect found; converts to true when there is one.
struct Problem {
  Defect defect = Defect::None;
  int32_t record = 0;    // 1-based record concerned, 0 for the header or the whole file
  int64_t found = 0;     // the value read (or the source size), where it helps; a
                         // 32-bit mark, count or name length as read, unsigned
  int64_t expected = 0;  // the value the layout requires, where there is one
  explicit operator bool() const { return defect != Defect::None; }
};

// One line of English naming the defect, its record and the values involved.
std::string Describe(const Problem& problem);

struct Entry {
  std::u16string name;  // without its terminator
  int32_t size = 0;
  int32_t offset = 0;
};

struct Directory {
  int32_t key = 0;  // the packing key; its low byte unscrambles the data
  int32_t count = 0;
  int32_t totalDataSize = 0;
  uint64_t dataStart = 0;  // the byte after the last record
  std::vector<Entry> entries;
};

// Header and records: enough to list a package. Checks what reading them
// needs: the mark, the count, every record within the source, names
// terminated and free of inner NULs.
Problem ReadDirectory(ByteSource& source, Directory& out);

// The rest of the layout for a directory that ReadDirectory returned: sizes
// not negative, offsets consecutive from dataStart, data within the source,
// totalDataSize equal to the sum, the source exactly as long as the layout.
Problem CheckLayout(const Directory& directory, uint64_t sourceSize);

// Both of the above: a package that passes may be read. Its names are not
// checked as paths: SafeName.h says whether one may become a file.
Problem ReadAndVerify(ByteSource& source, Directory& out);

// Where a record puts its entry's data.
struct Placement {
  int32_t size = 0;
  int32_t offset = 0;
};

// For a caller that keeps the names its own way (Package does): the records
// as they are read, with no Entry made for each.
class RecordSink {
 public:
  // Once, before the first record: how many records there are at most.
  virtual void Expect(size_t records) { (void)records; }
  // The name is valid only during the call.
  virtual void Take(std::u16string_view name, Placement placement) = 0;

 protected:
  ~RecordSink() = default;
};

// ReadDirectory with the records handed to sink; header gets all but the
// entries. The same checks and Problems.
Problem ReadDirectory(ByteSource& source, Directory& header, RecordSink& sink);

// CheckLayout over placements kept apart from the names, in record order.
Problem CheckLayout(const Directory& header, const std::vector<Placement>& placements, uint64_t sourceSize);

// Turns bytes of entries as stored into their content, in place.
void Unscramble(const Directory& directory, uint8_t* bytes, size_t size);

// Unscrambled bytes [from, from + size) of an entry; false when the range is
// outside the entry or the source, or the read fails.
bool ReadEntry(ByteSource& source, const Directory& directory, const Entry& entry, uint64_t from, uint8_t* out,
               size_t size);

}  // namespace tarnwick::pak
