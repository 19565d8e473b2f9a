#pragma once
// The package layout the engine reads: a 16-byte header, one directory record
// per entry (name length, UTF-16LE name with terminator, size, data offset),
// then every entry's bytes XOR-ed with the low byte of the key. All integers
// are 32-bit little-endian; nothing is aligned or padded.
#include <cstddef>
#include <cstdint>
#include <string>

namespace tarnwick {

constexpr uint32_t kPackMark = 0xFFFFFFFFu;
constexpr int64_t kHeaderSize = 16;
constexpr int64_t kRecordFixedSize = 12;        // nameLength, fileSize, dataOffset
constexpr int64_t kPackSizeLimit = 0x80000000;  // sizes and offsets are signed 32-bit

// The packing key: the 32-bit sum of the password's UTF-16 code units.
int32_t MakePackKey(const std::u16string& password);

// The key of the last confirmed password prompt; 0 until then.
extern int32_t g_packKey;

inline uint8_t ScrambleByte(int32_t key) { return static_cast<uint8_t>(static_cast<uint32_t>(key) & 0xFF); }

inline void PutLE32(uint8_t* out, uint32_t value) {
  out[0] = static_cast<uint8_t>(value);
  out[1] = static_cast<uint8_t>(value >> 8);
  out[2] = static_cast<uint8_t>(value >> 16);
  out[3] = static_cast<uint8_t>(value >> 24);
}

inline uint32_t GetLE32(const uint8_t* in) {
  return static_cast<uint32_t>(in[0]) | (static_cast<uint32_t>(in[1]) << 8) |
         (static_cast<uint32_t>(in[2]) << 16) | (static_cast<uint32_t>(in[3]) << 24);
}

inline void PutLE16(uint8_t* out, uint16_t value) {
  out[0] = static_cast<uint8_t>(value);
  out[1] = static_cast<uint8_t>(value >> 8);
}

inline uint16_t GetLE16(const uint8_t* in) {
  return static_cast<uint16_t>(in[0] | (in[1] << 8));
}

void ScrambleInPlace(uint8_t* data, size_t size, uint8_t scramble);

}  // namespace tarnwick
