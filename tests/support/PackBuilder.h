#pragma once
// Well-formed package bytes made by hand from the format's rules, with any
// names the writer would never produce, for tests to read or to damage.
#include <cstdint>
#include <string>
#include <vector>

namespace tarnwick::test {

struct BuiltRecord {
  std::u16string name;
  std::string data;  // plain; scrambled with the key's low byte when built
};

inline void AppendLE32(std::vector<uint8_t>& out, uint32_t value) {
  for (int k = 0; k < 4; ++k) out.push_back(static_cast<uint8_t>(value >> (8 * k)));
}

inline void SetLE32(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
  for (int k = 0; k < 4; ++k) bytes[at + k] = static_cast<uint8_t>(value >> (8 * k));
}

inline std::vector<uint8_t> BuildPackage(const std::vector<BuiltRecord>& records, int32_t key) {
  uint32_t dataStart = 16, total = 0;
  for (const BuiltRecord& r : records) {
    dataStart += 12 + 2 * static_cast<uint32_t>(r.name.size() + 1);
    total += static_cast<uint32_t>(r.data.size());
  }
  std::vector<uint8_t> out;
  AppendLE32(out, 0xFFFFFFFFu);
  AppendLE32(out, static_cast<uint32_t>(key));
  AppendLE32(out, static_cast<uint32_t>(records.size()));
  AppendLE32(out, total);
  uint32_t offset = dataStart;
  for (const BuiltRecord& r : records) {
    AppendLE32(out, static_cast<uint32_t>(r.name.size() + 1));
    for (char16_t unit : r.name) {
      out.push_back(static_cast<uint8_t>(unit));
      out.push_back(static_cast<uint8_t>(unit >> 8));
    }
    out.push_back(0);
    out.push_back(0);
    AppendLE32(out, static_cast<uint32_t>(r.data.size()));
    AppendLE32(out, offset);
    offset += static_cast<uint32_t>(r.data.size());
  }
  for (const BuiltRecord& r : records) {
    for (char c : r.data) out.push_back(static_cast<uint8_t>(c) ^ static_cast<uint8_t>(key & 0xFF));
  }
  return out;
}

}  // namespace tarnwick::test
