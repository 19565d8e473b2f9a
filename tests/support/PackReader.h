#pragma once
// A reader of packages written for the tests alone, from the format's rules
// and not from the writer's code, so that the two check each other.
#include <cstdint>
#include <string>
#include <vector>

namespace tarnwick::test {

struct ReadRecord {
  std::u16string name;
  int32_t fileSize = 0;
  int32_t dataOffset = 0;
  std::vector<uint8_t> data;  // unscrambled
};

struct ReadPackage {
  uint32_t mark = 0;
  int32_t packKey = 0;
  int32_t entryCount = 0;
  int32_t totalDataSize = 0;
  std::vector<ReadRecord> records;
  std::string defect;  // empty when the package keeps every rule of the layout
};

ReadPackage ParsePackage(const std::vector<uint8_t>& bytes);

}  // namespace tarnwick::test
