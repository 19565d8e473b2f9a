#pragma once
// The writer's side of the package layout (reader/PakFormat.h): the key made
// from a password, the size limit, byte order.
#include <cstddef>
#include <cstdint>
#include <string>

#include "reader/PakFormat.h"

namespace tarnwick {

using pak::kHeaderSize;
using pak::kRecordFixedSize;
using pak::ScrambleByte;

constexpr int64_t kPackSizeLimit = 0x80000000;  // sizes and offsets are signed 32-bit

// The packing key: the 32-bit sum of the password's UTF-16 code units.
int32_t MakePackKey(const std::u16string& password);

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
