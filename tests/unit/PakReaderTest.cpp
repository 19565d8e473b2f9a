/*
 * Checks the package reader on bytes held in memory, from the header to the unscrambled data.
 * Packages are built whole, then cut short or given one wrong field, and the Problem that comes
 * back is compared by defect, record and sometimes the values found or expected. Records are
 * numbered from 1 there, with 0 for a fault of the header or the package as a whole. The byte
 * sources used for verifying fail the test themselves when asked for a range outside their size,
 * so a correct verdict reached through a bad read still fails.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "reader/PakReader.h"
#include "support/CaseTrace.h"
#include "support/PackBuilder.h"

namespace tarnwick {
namespace {

using pak::Defect;
using test::BuildPackage;
using test::SetLE32;

// Fails the test on any read outside the bytes, which the reader must never ask for.
class StrictSource : public pak::ByteSource {
 public:
  explicit StrictSource(const std::vector<uint8_t>& bytes) : m_inner(bytes.data(), bytes.size()) {}
  uint64_t Size() const override { return m_inner.Size(); }
  bool ReadAt(uint64_t offset, uint8_t* out, size_t size) override {
    // Comparing size with what is left after offset avoids offset + size, which could wrap and
    // look small. The first half must come first, or the subtraction itself would wrap.
    EXPECT_TRUE(offset <= Size() && size <= Size() - offset) << "read of " << size << " at " << offset;
    return m_inner.ReadAt(offset, out, size);
  }

 private:
  pak::MemorySource m_inner;
};

pak::Problem Verify(const std::vector<uint8_t>& bytes) {
  StrictSource source(bytes);
  pak::Directory directory;
  return pak::ReadAndVerify(source, directory);
}

// The worked layout: a.txt at 16..39, bb.txt at 40..65, data 66..70.
std::vector<uint8_t> WorkedPackage() { return BuildPackage({{u"a.txt", "xyz"}, {u"bb.txt", "\x01\xFF"}}, 0x41); }

TEST(PakReader, ReadsTheWorkedLayoutAndUnscramblesAnyRange) {
  const std::vector<uint8_t> bytes = WorkedPackage();
  StrictSource source(bytes);
  pak::Directory dir;
  ASSERT_FALSE(pak::ReadAndVerify(source, dir)) << pak::Describe(pak::ReadAndVerify(source, dir));
  EXPECT_EQ(dir.key, 0x41);
  EXPECT_EQ(dir.count, 2);
  EXPECT_EQ(dir.totalDataSize, 5);
  // The 16-byte header is followed by records of 4 + 2n + 8 bytes, n counting the terminator: 24
  // for a.txt with n = 6 and 26 for bb.txt with n = 7, so 16 + 24 + 26 = 66.
  EXPECT_EQ(dir.dataStart, 66u);
  ASSERT_EQ(dir.entries.size(), 2u);
  EXPECT_EQ(dir.entries[0].name, u"a.txt");
  EXPECT_EQ(dir.entries[0].offset, 66);
  EXPECT_EQ(dir.entries[1].name, u"bb.txt");
  EXPECT_EQ(dir.entries[1].size, 2);
  EXPECT_EQ(dir.entries[1].offset, 69);

  uint8_t out[3] = {};
  ASSERT_TRUE(pak::ReadEntry(source, dir, dir.entries[0], 0, out, 3));
  EXPECT_EQ(std::string(out, out + 3), "xyz");
  ASSERT_TRUE(pak::ReadEntry(source, dir, dir.entries[1], 1, out, 1));
  EXPECT_EQ(out[0], 0xFF);
  // Nothing past an entry, even where the package has more bytes.
  EXPECT_FALSE(pak::ReadEntry(source, dir, dir.entries[0], 1, out, 3));
  // Entry 1 has two bytes. An empty read at 2, its very end, is allowed, but one at 3 is refused
  // although it would copy nothing.
  EXPECT_FALSE(pak::ReadEntry(source, dir, dir.entries[1], 3, out, 0));
  EXPECT_TRUE(pak::ReadEntry(source, dir, dir.entries[1], 2, out, 0));
}

TEST(PakReader, EmptyPackageIsTheHeaderAlone) {
  EXPECT_FALSE(Verify(BuildPackage({}, 7)));
  std::vector<uint8_t> longer = BuildPackage({}, 7);
  longer.push_back(0);
  EXPECT_EQ(Verify(longer).defect, Defect::LengthMismatch);
}

TEST(PakReader, EveryTruncationIsACleanDefect) {
  const std::vector<uint8_t> whole = WorkedPackage();
  ASSERT_EQ(whole.size(), 71u);
  for (size_t length = 0; length < whole.size(); ++length) {
    const pak::Problem problem = Verify(std::vector<uint8_t>(whole.begin(), whole.begin() + length));
    CASE_TRACE(length);
    if (length < 16) {
      EXPECT_EQ(problem.defect, Defect::HeaderTruncated);
    } else if (length < 66) {
      EXPECT_EQ(problem.defect, Defect::DirectoryTruncated);
      // At length 40 the first record is complete, so the fault moves to the second. In the data
      // the same happens at 69, once the three bytes from 66 on are there.
      EXPECT_EQ(problem.record, length < 40 ? 1 : 2);
    } else {
      EXPECT_EQ(problem.defect, Defect::DataBeyondEnd);
      EXPECT_EQ(problem.record, length < 69 ? 1 : 2);
    }
  }
}

struct Damage {
  const char* what;
  size_t at;  // where a 32-bit value is put; SIZE_MAX appends a byte instead
  uint32_t value;
  Defect defect;
  int32_t record;
};

TEST(PakReader, DamagedFieldsNameTheFirstDefect) {
  // Offsets follow the worked layout: record 1 has its name length at 16, size at 32 and offset at
  // 36; record 2 has size at 58 and offset at 62. With a count of 9999 the reader takes the data
  // at 66 for a third record, hence record 3. Length 0x80000001 doubled in 32 bits would wrap to
  // 2. The value put at 56 also covers the low half of the size at 58, so it carries a 2 there to
  // leave that size unchanged.
  const Damage cases[] = {
      {"mark", 0, 0, Defect::BadMark, 0},
      {"negative count", 8, 0xFFFFFFFF, Defect::BadCount, 0},
      {"count past the limit", 8, 10000, Defect::BadCount, 0},
      {"huge count", 8, 0x7FFFFFFF, Defect::BadCount, 0},
      {"count of 9999 in a small file", 8, 9999, Defect::NameTooLong, 3},
      {"name length 0", 16, 0, Defect::BadNameLength, 1},
      {"name length 2^32-1", 16, 0xFFFFFFFF, Defect::NameTooLong, 1},
      {"name length 2^31+1", 16, 0x80000001, Defect::NameTooLong, 1},
      {"name length overflowing 2n", 16, 0x40000000, Defect::NameTooLong, 1},
      {"name length at the 32-bit limit", 16, 0x7FFFFFFF, Defect::NameTooLong, 1},
      {"name length one past the longest name", 16, pak::kMaxNameUnits + 1, Defect::NameTooLong, 1},
      {"longest name length in a small file", 16, pak::kMaxNameUnits, Defect::DirectoryTruncated, 1},
      {"name length short of the terminator", 16, 5, Defect::NameNotTerminated, 1},
      {"name length past the terminator", 16, 7, Defect::NameHasNul, 1},
      {"terminator overwritten", 56, 0x00000078 | (0x78u << 8) | (2u << 16), Defect::NameNotTerminated, 2},
      {"negative size", 32, 0xFFFFFFFF, Defect::NegativeSize, 1},
      {"size overflowing the file", 32, 0x7FFFFFFF, Defect::DataBeyondEnd, 1},
      {"last size past the end", 58, 3, Defect::DataBeyondEnd, 2},
      {"negative offset", 36, 0xFFFFFFFB, Defect::BadOffset, 1},
      {"offset at the 32-bit limit", 36, 0x7FFFFFFF, Defect::BadOffset, 1},
      {"overlapping data", 62, 66, Defect::BadOffset, 2},
      {"gap between data", 62, 70, Defect::BadOffset, 2},
      {"total too small", 12, 4, Defect::TotalMismatch, 0},
      {"negative total", 12, 0xFFFFFFFF, Defect::TotalMismatch, 0},
      {"trailing byte", SIZE_MAX, 0, Defect::LengthMismatch, 0},
  };
  for (const Damage& c : cases) {
    std::vector<uint8_t> bytes = WorkedPackage();
    if (c.at == SIZE_MAX) {
      bytes.push_back(0);
    } else {
      SetLE32(bytes, c.at, c.value);
    }
    const pak::Problem problem = Verify(bytes);
    EXPECT_EQ(problem.defect, c.defect) << c.what << ": " << pak::Describe(problem);
    EXPECT_EQ(problem.record, c.record) << c.what;
    EXPECT_FALSE(pak::Describe(problem).empty());
  }
}

// A source as long as it claims, zeros past the bytes given, as a sparse
// file is; it counts what the reader asks for.
class SparseSource : public pak::ByteSource {
 public:
  SparseSource(std::vector<uint8_t> start, uint64_t size) : m_start(std::move(start)), m_size(size) {}
  uint64_t Size() const override { return m_size; }
  bool ReadAt(uint64_t offset, uint8_t* out, size_t size) override {
    EXPECT_TRUE(offset <= m_size && size <= m_size - offset) << "read of " << size << " at " << offset;
    largestRead = std::max(largestRead, size);
    bytesRead += size;
    // Only the given start takes memory; bytes past it are made up as zeros, so a source can claim
    // many gigabytes.
    for (size_t i = 0; i < size; ++i) out[i] = offset + i < m_start.size() ? m_start[offset + i] : 0;
    return true;
  }
  size_t largestRead = 0;
  uint64_t bytesRead = 0;

 private:
  std::vector<uint8_t> m_start;
  uint64_t m_size;
};

TEST(PakReader, HugeClaimedNamesCostNoMoreThanTheBytesPresent) {
  struct Case {
    const char* what;
    uint32_t count;
    uint32_t units;
    std::u16string present;  // the units before the sparse zeros
    Defect defect;
    int64_t found;
  };
  // For a name that is too long, found is the length claimed; for one with a NUL, it is the
  // position of the first zero unit counted from 1, so 5000 units of x give 5001.
  const Case cases[] = {
      {"2^28 units", 1, 1u << 28, u"ab", Defect::NameTooLong, int64_t{1} << 28},
      {"2^32-1 units, unsigned", 1, 0xFFFFFFFFu, u"ab", Defect::NameTooLong, 0xFFFFFFFFll},
      {"longest name, zeros at once", 9999, pak::kMaxNameUnits, u"", Defect::NameHasNul, 1},
      {"longest name, zeros after a while", 9999, pak::kMaxNameUnits, std::u16string(5000, u'x'), Defect::NameHasNul,
       5001},
  };
  for (const Case& c : cases) {
    CASE_TRACE(c.what);
    std::vector<uint8_t> start;
    test::AppendLE32(start, pak::kMark);
    test::AppendLE32(start, 0x41);
    test::AppendLE32(start, c.count);
    test::AppendLE32(start, 0);
    test::AppendLE32(start, c.units);
    for (char16_t unit : c.present) {
      start.push_back(static_cast<uint8_t>(unit));
      start.push_back(static_cast<uint8_t>(unit >> 8));
    }
    // At 2^34 bytes the source has room even for 2^32 - 1 units of two bytes, so these names
    // cannot be turned down merely for running past the end.
    SparseSource source(start, uint64_t{1} << 34);
    pak::Directory dir;
    const pak::Problem problem = pak::ReadAndVerify(source, dir);
    EXPECT_EQ(problem.defect, c.defect) << pak::Describe(problem);
    EXPECT_EQ(problem.record, 1);
    EXPECT_EQ(problem.found, c.found);
    // The directory is read 64 KiB at a time: no further than the first
    // 0x0000, give or take one such read, whatever the name claims.
    EXPECT_LE(source.largestRead, 65536u);
    EXPECT_LE(source.bytesRead, 16 + 4 + 2 * c.present.size() + 65536);
  }
}

TEST(PakReader, TheLongestNameAPathCanHaveReadsBack) {
  // The limit counts the terminator, so the longest name has one unit less. Its record takes 4 +
  // 65536 + 8 bytes, more than one 64 KiB read, so the second record must be found after a refill.
  const std::u16string longest(pak::kMaxNameUnits - 1, u'\x540d');
  const std::vector<uint8_t> bytes = BuildPackage({{longest, "x"}, {u"b", ""}}, 0);
  StrictSource source(bytes);
  pak::Directory dir;
  ASSERT_FALSE(pak::ReadAndVerify(source, dir)) << pak::Describe(pak::ReadAndVerify(source, dir));
  EXPECT_EQ(dir.entries[0].name, longest);
  EXPECT_EQ(dir.entries[1].name, u"b");
}

TEST(PakReader, DescriptionsShowFieldsAsStored) {
  struct Case {
    size_t at;
    uint32_t value;
    const char* text;
  };
  // Fields are shown unsigned, so a count of all ones reads 4294967295 and not -1, and the mark is
  // padded to eight hex digits. The texts are compared whole, so a change of wording must be made
  // here too.
  const Case cases[] = {
      {0, 0x12345678, "the mark is 0x12345678, not 0xFFFFFFFF: not a package"},
      {0, 7, "the mark is 0x00000007, not 0xFFFFFFFF: not a package"},
      {8, 0xFFFFFFFF, "the entry count is 4294967295, outside 0 to 9999"},
      {16, 0xFFFFFFFF,
       "record 1: name length 4294967295 is beyond the longest name a package holds (32768 units with the "
       "terminator)"},
      {16, 0, "record 1: name length 0 is below 1"},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = WorkedPackage();
    SetLE32(bytes, c.at, c.value);
    EXPECT_EQ(pak::Describe(Verify(bytes)), c.text);
  }
}

TEST(PakReader, SizeOverflowIsCaughtIn64Bits) {
  // One entry whose size plus offset passes 2^31: 32-bit sums would wrap and pass.
  std::vector<uint8_t> bytes = BuildPackage({{u"a", "x"}}, 0);
  // The name takes two units, so the size lies at 16 + 4 + 4 = 24 and the data starts at 32. The
  // total at 12 is raised to match, which leaves the end of the data, 2147483679 in a 33-byte
  // file, as the fault.
  SetLE32(bytes, 24, 0x7FFFFFFF);
  SetLE32(bytes, 12, 0x7FFFFFFF);
  const pak::Problem problem = Verify(bytes);
  EXPECT_EQ(problem.defect, Defect::DataBeyondEnd);
  EXPECT_EQ(problem.expected, 32 + int64_t{0x7FFFFFFF});
}

TEST(PakReader, ChineseAndSurrogateNamesReadBack) {
  const std::u16string name = u"资源\\图片\\角色.png\U0001F600";
  const std::vector<uint8_t> bytes = BuildPackage({{name, ""}, {u"z", "1"}}, 0);
  StrictSource source(bytes);
  pak::Directory dir;
  ASSERT_FALSE(pak::ReadAndVerify(source, dir));
  EXPECT_EQ(dir.entries[0].name, name);
  // An entry without data takes no room, so the next one starts at the same offset, and this must
  // not count as overlap.
  EXPECT_EQ(dir.entries[0].offset, dir.entries[1].offset);
}

// The data is unscrambled many bytes a step with the rest one by one: every
// length and start around those steps gives what one byte at a time gives,
// and nothing beside the range is touched.
TEST(PakReader, UnscramblesEveryLengthAndStartAsByteByByte) {
  std::vector<uint8_t> bytes(300);
  for (size_t k = 0; k < bytes.size(); ++k) bytes[k] = static_cast<uint8_t>(k * 37 + 11);
  pak::Directory dir;
  for (const int32_t key : {0x1234A5, 0x7F00}) {
    dir.key = key;
    // Starts 0 to 8 shift the range through every position within an 8-byte step, and the sizes
    // run from nothing up to the end of the buffer.
    for (size_t start = 0; start < 9; ++start) {
      for (size_t size = 0; start + size <= bytes.size(); ++size) {
        CASE_TRACE("key " + std::to_string(key) + ", start " + std::to_string(start) + ", size " + std::to_string(size));
        std::vector<uint8_t> changed = bytes;
        pak::Unscramble(dir, changed.data() + start, size);
        std::vector<uint8_t> expected = bytes;
        // One byte derived from the key applies at every position, wherever the range starts. The
        // whole buffers are compared, so a change before or after the range fails too.
        for (size_t k = start; k < start + size; ++k) expected[k] ^= pak::ScrambleByte(key);
        ASSERT_EQ(changed, expected);
      }
    }
  }
}

}  // namespace
}  // namespace tarnwick
