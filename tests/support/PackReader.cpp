/*
 * Parses package bytes in three steps, header, records and then data, and reports trouble as text
 * in defect instead of throwing. What was read before a defect stays in the result. Data must
 * follow the last record without gaps, in record order.
 */
#include "support/PackReader.h"

namespace tarnwick::test {

namespace {

bool Int32At(const std::vector<uint8_t>& bytes, uint64_t at, int32_t& value) {
  if (at + 4 > bytes.size()) return false;
  uint32_t v = 0;
  // Starts at the highest byte, so 34 12 00 00 gives 0x1234.
  for (int k = 3; k >= 0; --k) v = (v << 8) | bytes[at + k];
  value = static_cast<int32_t>(v);
  return true;
}

}  // namespace

ReadPackage ParsePackage(const std::vector<uint8_t>& bytes) {
  ReadPackage out;
  int32_t mark = 0;
  if (!Int32At(bytes, 0, mark) || !Int32At(bytes, 4, out.packKey) || !Int32At(bytes, 8, out.entryCount) ||
      !Int32At(bytes, 12, out.totalDataSize)) {
    out.defect = "header truncated";
    return out;
  }
  out.mark = static_cast<uint32_t>(mark);
  // A bad mark alone does not stop the parse, so the records can still be examined.
  if (out.mark != 0xFFFFFFFFu) out.defect = "bad mark";
  if (out.entryCount < 0 || out.entryCount > 9999) {
    out.defect = "bad entry count";
    return out;
  }
  uint64_t at = 16;
  for (int32_t i = 0; i < out.entryCount; ++i) {
    ReadRecord record;
    int32_t units = 0;
    // units includes the closing null, hence at least 1. The last 8 bytes are the size and offset,
    // so the two unchecked reads below stay in range.
    if (!Int32At(bytes, at, units) || units < 1 || at + 4 + 2ull * units + 8 > bytes.size()) {
      out.defect = "record " + std::to_string(i + 1) + " truncated";
      return out;
    }
    at += 4;
    for (int32_t u = 0; u < units; ++u, at += 2) {
      record.name += static_cast<char16_t>(bytes[at] | (bytes[at + 1] << 8));
    }
    if (record.name.back() != u'\0') {
      out.defect = "name " + std::to_string(i + 1) + " not terminated";
      return out;
    }
    record.name.pop_back();
    Int32At(bytes, at, record.fileSize);
    Int32At(bytes, at + 4, record.dataOffset);
    at += 8;
    out.records.push_back(std::move(record));
  }
  const uint8_t scramble = static_cast<uint8_t>(out.packKey & 0xFF);
  // With a single record named "ab", this is 16 + 4 + 6 + 8 = 34.
  uint64_t expectedOffset = at;
  int64_t sum = 0;
  for (ReadRecord& record : out.records) {
    // A negative offset turns into a huge unsigned value and fails the comparison; a negative size
    // is refused before it is added.
    if (record.fileSize < 0 || static_cast<uint64_t>(record.dataOffset) != expectedOffset ||
        expectedOffset + record.fileSize > bytes.size()) {
      if (out.defect.empty()) out.defect = "data of " + std::string(record.name.begin(), record.name.end()) + " misplaced";
      return out;
    }
    for (int32_t k = 0; k < record.fileSize; ++k) record.data.push_back(bytes[expectedOffset + k] ^ scramble);
    expectedOffset += record.fileSize;
    sum += record.fileSize;
  }
  if (out.defect.empty() && sum != out.totalDataSize) out.defect = "total differs from the sum of sizes";
  if (out.defect.empty() && expectedOffset != bytes.size()) out.defect = "package length differs from the layout";
  return out;
}

}  // namespace tarnwick::test
