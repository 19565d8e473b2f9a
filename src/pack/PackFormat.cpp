/*
 * Sums a password into the packing key and XORs data with one byte, so a second pass restores it.
 */
#include "pack/PackFormat.h"

namespace tarnwick {

int32_t MakePackKey(const std::u16string& password) {
  uint32_t sum = 0;
  for (char16_t unit : password) sum += static_cast<uint16_t>(unit);
  return static_cast<int32_t>(sum);
}

void ScrambleInPlace(uint8_t* data, size_t size, uint8_t scramble) {
  if (scramble == 0) return;
  for (size_t i = 0; i < size; ++i) data[i] ^= scramble;
}

}  // namespace tarnwick
