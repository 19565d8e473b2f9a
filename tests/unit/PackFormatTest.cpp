/*
 * Fixes the arithmetic of the package format: the key is the 32-bit sum of the password's UTF-16
 * units, the scramble byte is the low eight bits of that key, and the integer helpers store the
 * low byte first.
 */
#include <gtest/gtest.h>

#include "pack/PackFormat.h"

namespace tarnwick {
namespace {

TEST(PackKey, SumsCodeUnitsAsUnsigned16BitValues) {
  struct Case {
    std::u16string password;
    uint32_t key;
    uint8_t scramble;
  };
  // "abc" sums to 294, and 294 - 256 leaves 38 as its scramble byte.
  const Case cases[] = {
      {u"", 0, 0},
      {u"A", 65, 65},
      {u"abc", 97 + 98 + 99, static_cast<uint8_t>(294)},
      {u"\u0080\u0080", 256, 0},                    // a multiple of 256: scramble 0, key not 0
      {u"\U0001F600", 0xD83D + 0xDE00, 0x3D},      // both surrogate units count
      {u"\uFFFF\u8000", 0xFFFF + 0x8000, 0xFF},     // units above 0x7FFF are not negative
      {u"密码", 0x5BC6 + 0x7801, static_cast<uint8_t>(0x5BC6 + 0x7801)},
      {std::u16string(31, u'\uFFFF'), 31u * 65535u, static_cast<uint8_t>(31u * 65535u)},
  };
  for (const Case& c : cases) {
    // MakePackKey returns a signed value, so it is cast to compare as unsigned.
    EXPECT_EQ(static_cast<uint32_t>(MakePackKey(c.password)), c.key);
    EXPECT_EQ(ScrambleByte(MakePackKey(c.password)), c.scramble);
  }
}

TEST(PackKey, WrapsModulo2To32) {
  // 65538 units of 0xFFFF: 65538 * 65535 = 2^32 + 65534.
  EXPECT_EQ(static_cast<uint32_t>(MakePackKey(std::u16string(65538, u'\uFFFF'))), 65534u);
}

TEST(LittleEndian, LowByteFirst) {
  uint8_t bytes[4];
  PutLE32(bytes, 0x12345678u);
  EXPECT_EQ(bytes[0], 0x78);
  EXPECT_EQ(bytes[3], 0x12);
  EXPECT_EQ(GetLE32(bytes), 0x12345678u);
  PutLE16(bytes, 0xABCD);
  EXPECT_EQ(bytes[0], 0xCD);
  EXPECT_EQ(GetLE16(bytes), 0xABCD);
}

}  // namespace
}  // namespace tarnwick
