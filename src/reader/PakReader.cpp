#include "PakReader.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace tarnwick::pak {

namespace {

// The file's UTF-16 is little-endian: there a name's units copy as they are.
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
constexpr bool kLittleEndian = false;
#else
constexpr bool kLittleEndian = true;
#endif

// How much of the directory is read at a time: a directory of ten thousand
// names is some 700 KiB, and each read is a system call.
constexpr size_t kWindowBytes = 64 * 1024;

uint32_t Le32(const uint8_t* in) {
  return static_cast<uint32_t>(in[0]) | (static_cast<uint32_t>(in[1]) << 8) | (static_cast<uint32_t>(in[2]) << 16) |
         (static_cast<uint32_t>(in[3]) << 24);
}

Problem Fail(Defect defect, int32_t record = 0, int64_t found = 0, int64_t expected = 0) {
  return Problem{defect, record, found, expected};
}

std::string RecordText(int32_t record) { return "record " + std::to_string(record) + ": "; }

std::string Hex32(int64_t value) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string text = "0x00000000";
  for (int i = 0; i < 8; ++i) text[9 - i] = kDigits[(static_cast<uint64_t>(value) >> (4 * i)) & 0xF];
  return text;
}

// The directory is read through a window of a few KiB, so a package of
// thousands of records costs a few hundred reads rather than three per record,
// and a hostile length still costs no more than the bytes present plus one window.
class Window {
 public:
  Window(ByteSource& source, uint64_t size) : m_source(source), m_size(size), m_bytes(new uint8_t[kWindowBytes]) {}
  // Bytes from at on that are in the window, at least want of them unless the
  // source ends first (the caller has checked it does not); null when a read fails.
  const uint8_t* At(uint64_t at, size_t want, size_t& available) {
    if (at < m_base || at + want > m_base + m_length) {
      const uint64_t length = std::min<uint64_t>(kWindowBytes, m_size - at);
      if (!m_source.ReadAt(at, m_bytes.get(), static_cast<size_t>(length))) return nullptr;
      m_base = at;
      m_length = static_cast<size_t>(length);
    }
    available = static_cast<size_t>(m_base + m_length - at);
    return m_bytes.get() + (at - m_base);
  }

 private:
  ByteSource& m_source;
  uint64_t m_size;
  uint64_t m_base = 0;
  size_t m_length = 0;
  std::unique_ptr<uint8_t[]> m_bytes;
};

}  // namespace

bool MemorySource::ReadAt(uint64_t offset, uint8_t* out, size_t size) {
  if (offset > m_size || size > m_size - offset) return false;
  if (size != 0) std::memcpy(out, m_data + offset, size);
  return true;
}

std::string Describe(const Problem& p) {
  const std::string found = std::to_string(p.found);
  const std::string expected = std::to_string(p.expected);
  switch (p.defect) {
    case Defect::None:
      return "no defect";
    case Defect::ReadFailed:
      return "the package could not be read";
    case Defect::HeaderTruncated:
      return "the package is " + found + " bytes long, shorter than its 16-byte header";
    case Defect::BadMark:
      return "the mark is " + Hex32(p.found) + ", not 0xFFFFFFFF: not a package";
    case Defect::BadCount:
      return "the entry count is " + found + ", outside 0 to 9999";
    case Defect::DirectoryTruncated:
      return RecordText(p.record) + "runs past the end of the package (needs " + expected + " bytes, the package has " +
             found + ")";
    case Defect::BadNameLength:
      return RecordText(p.record) + "name length " + found + " is below 1";
    case Defect::NameTooLong:
      return RecordText(p.record) + "name length " + found + " is beyond the longest name a package holds (" +
             expected + " units with the terminator)";
    case Defect::NameNotTerminated:
      return RecordText(p.record) + "name is not terminated by 0x0000";
    case Defect::NameHasNul:
      return RecordText(p.record) + "name holds 0x0000 at unit " + found + ", before its end";
    case Defect::NegativeSize:
      return RecordText(p.record) + "size " + found + " is negative";
    case Defect::BadOffset:
      return RecordText(p.record) + "data offset is " + found + ", the layout puts it at " + expected;
    case Defect::DataBeyondEnd:
      return RecordText(p.record) + "data runs past the end of the package (needs " + expected +
             " bytes, the package has " + found + ")";
    case Defect::TotalMismatch:
      return "the header's total data size is " + found + ", the sizes add up to " + expected;
    case Defect::LengthMismatch:
      return "the package is " + found + " bytes long, the layout ends at " + expected;
  }
  return "unknown defect";
}

Problem ReadDirectory(ByteSource& source, Directory& out, RecordSink& sink) {
  out = Directory();
  const uint64_t size = source.Size();
  if (size < kHeaderSize) return Fail(Defect::HeaderTruncated, 0, static_cast<int64_t>(size), kHeaderSize);
  uint8_t header[kHeaderSize];
  if (!source.ReadAt(0, header, sizeof header)) return Fail(Defect::ReadFailed);
  const uint32_t mark = Le32(header);
  if (mark != kMark) return Fail(Defect::BadMark, 0, mark);
  out.key = static_cast<int32_t>(Le32(header + 4));
  const uint32_t count = Le32(header + 8);
  out.totalDataSize = static_cast<int32_t>(Le32(header + 12));
  if (count > static_cast<uint32_t>(kMaxEntries)) return Fail(Defect::BadCount, 0, count);
  out.count = static_cast<int32_t>(count);

  // A record takes at least 14 bytes, so the source bounds what is reserved.
  const uint64_t fitting = (size - kHeaderSize) / (kRecordFixedSize + 2);
  sink.Expect(static_cast<size_t>(std::min<uint64_t>(fitting, count)));

  Window window(source, size);
  size_t available = 0;
  uint64_t at = kHeaderSize;
  // One buffer for every name, the longest allowed; not cleared, as only
  // what is written is read.
  const std::unique_ptr<char16_t[]> name(new char16_t[kMaxNameUnits]);
  size_t length = 0;
  for (int32_t i = 1; i <= out.count; ++i) {
    if (size - at < 4) return Fail(Defect::DirectoryTruncated, i, static_cast<int64_t>(size), at + 4);
    const uint8_t* bytes = window.At(at, 4, available);
    if (!bytes) return Fail(Defect::ReadFailed, i);
    const uint32_t units = Le32(bytes);
    if (units < 1) return Fail(Defect::BadNameLength, i, units);
    if (units > kMaxNameUnits) return Fail(Defect::NameTooLong, i, units, kMaxNameUnits);
    // Name and the two words after it.
    const uint64_t restSize = 2 * static_cast<uint64_t>(units) + 8;
    if (size - at - 4 < restSize) {
      return Fail(Defect::DirectoryTruncated, i, static_cast<int64_t>(size), static_cast<int64_t>(at + 4 + restSize));
    }

    // Only as far as the first 0x0000, whatever length is claimed.
    length = 0;
    uint64_t nameAt = at + 4;
    for (uint32_t done = 0; done < units;) {
      bytes = window.At(nameAt, 2, available);
      if (!bytes) return Fail(Defect::ReadFailed, i);
      const uint32_t take = std::min<uint32_t>(units - done, static_cast<uint32_t>(available / 2));
      // The units of the name in this piece, then its terminator if that is here too.
      const uint32_t inner = done + take == units ? take - 1 : take;
      // A NUL unit is looked for four units a step: this runs over every unit.
      uint32_t u = 0;
      for (uint64_t units; u + 4 <= inner; u += 4) {
        std::memcpy(&units, bytes + 2 * u, sizeof units);
        if ((units - 0x0001000100010001u) & ~units & 0x8000800080008000u) break;
      }
      for (; u < inner; ++u) {
        if ((bytes[2 * u] | bytes[2 * u + 1]) == 0) return Fail(Defect::NameHasNul, i, done + u + 1);
      }
      if (kLittleEndian) {
        std::memcpy(name.get() + length, bytes, 2 * size_t{inner});
      } else {
        for (u = 0; u < inner; ++u) name[length + u] = static_cast<char16_t>(bytes[2 * u] | (bytes[2 * u + 1] << 8));
      }
      length += inner;
      if (inner < take && (bytes[2 * inner] | bytes[2 * inner + 1]) != 0) return Fail(Defect::NameNotTerminated, i);
      done += take;
      nameAt += 2 * uint64_t{take};
    }
    bytes = window.At(nameAt, 8, available);
    if (!bytes) return Fail(Defect::ReadFailed, i);
    sink.Take(std::u16string_view(name.get(), length),
              Placement{static_cast<int32_t>(Le32(bytes)), static_cast<int32_t>(Le32(bytes + 4))});
    at += 4 + restSize;
  }
  out.dataStart = at;
  return {};
}

Problem ReadDirectory(ByteSource& source, Directory& out) {
  struct Entries : RecordSink {
    std::vector<Entry> entries;
    void Expect(size_t records) override { entries.reserve(records); }
    void Take(std::u16string_view name, Placement placement) override {
      entries.push_back(Entry{std::u16string(name), placement.size, placement.offset});
    }
  } sink;
  const Problem problem = ReadDirectory(source, out, sink);
  out.entries = std::move(sink.entries);  // what was read, even before a defect
  return problem;
}

namespace {

// Placement of record k (0-based) from wherever the caller keeps it.
template <typename PlacementAt>
Problem CheckPlacements(const Directory& header, size_t count, PlacementAt placementAt, uint64_t sourceSize) {
  const int64_t length = static_cast<int64_t>(sourceSize);
  int64_t expected = static_cast<int64_t>(header.dataStart);
  int64_t sum = 0;
  for (size_t k = 0; k < count; ++k) {
    const Placement placement = placementAt(k);
    const int32_t record = static_cast<int32_t>(k + 1);
    if (placement.size < 0) return Fail(Defect::NegativeSize, record, placement.size);
    if (placement.offset != expected) return Fail(Defect::BadOffset, record, placement.offset, expected);
    if (expected + placement.size > length) {
      return Fail(Defect::DataBeyondEnd, record, length, expected + placement.size);
    }
    expected += placement.size;
    sum += placement.size;
  }
  if (sum != header.totalDataSize) return Fail(Defect::TotalMismatch, 0, header.totalDataSize, sum);
  if (length != expected) return Fail(Defect::LengthMismatch, 0, length, expected);
  return {};
}

}  // namespace

Problem CheckLayout(const Directory& directory, uint64_t sourceSize) {
  return CheckPlacements(
      directory, directory.entries.size(),
      [&](size_t k) {
        return Placement{directory.entries[k].size, directory.entries[k].offset};
      },
      sourceSize);
}

Problem CheckLayout(const Directory& header, const std::vector<Placement>& placements, uint64_t sourceSize) {
  return CheckPlacements(
      header, placements.size(), [&](size_t k) { return placements[k]; }, sourceSize);
}

Problem ReadAndVerify(ByteSource& source, Directory& out) {
  if (Problem problem = ReadDirectory(source, out)) return problem;
  return CheckLayout(out, source.Size());
}

void Unscramble(const Directory& directory, uint8_t* bytes, size_t size) {
  const uint8_t scramble = ScrambleByte(directory.key);
  if (scramble == 0) return;
  // Eight words a step, which compilers turn into vector operations: this
  // runs over every byte an engine reads.
  const uint64_t wide = scramble * uint64_t{0x0101010101010101};
  size_t i = 0;
  for (; i + 64 <= size; i += 64) {
    uint64_t words[8];
    std::memcpy(words, bytes + i, 64);
    for (uint64_t& word : words) word ^= wide;
    std::memcpy(bytes + i, words, 64);
  }
  for (; i < size; ++i) bytes[i] ^= scramble;
}

bool ReadEntry(ByteSource& source, const Directory& directory, const Entry& entry, uint64_t from, uint8_t* out,
               size_t size) {
  if (entry.size < 0 || entry.offset < 0) return false;
  const uint64_t entrySize = static_cast<uint64_t>(entry.size);
  if (from > entrySize || size > entrySize - from) return false;
  const uint64_t start = static_cast<uint64_t>(entry.offset) + from;
  if (start > source.Size() || size > source.Size() - start) return false;
  if (!source.ReadAt(start, out, size)) return false;
  Unscramble(directory, out, size);
  return true;
}

}  // namespace tarnwick::pak
