#pragma once
// The package layout, for the writer and the reader alike: a 16-byte header
// (mark, key, entry count, total data size), one directory record per entry
// (name length, UTF-16LE name with terminator, size, data offset), then every
// entry's bytes XOR-ed with the low byte of the key. All integers are 32-bit
// little-endian; nothing is aligned or padded. Standard C++ only, so an engine
// can take it as it is.
#include <cstdint>

namespace tarnwick::pak {

constexpr uint32_t kMark = 0xFFFFFFFFu;
constexpr int32_t kMaxEntries = 9999;
constexpr uint32_t kHeaderSize = 16;
constexpr uint32_t kRecordFixedSize = 12;  // nameLength, fileSize, dataOffset

inline uint8_t ScrambleByte(int32_t key) { return static_cast<uint8_t>(static_cast<uint32_t>(key) & 0xFF); }

}  // namespace tarnwick::pak
