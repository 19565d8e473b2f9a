#pragma once
// The files to pack: slots 1 to m_entryCount, each a full path and the name
// it is stored under. Slot 0 is never used; the table holds at most 9999.
#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include "platform/LineSink.h"
#include "reader/PakFormat.h"

namespace tarnwick {

class EntryTable {
 public:
  static constexpr int32_t kCapacity = pak::kMaxEntries + 1;  // and slot 0

  // rootDir is read whenever a stored name is derived, so a later change of
  // the owner's root text applies to entries added after it.
  EntryTable(const std::u16string& rootDir, LineSink& list);

  bool IsListed(const std::u16string& fullPath) const;
  // Precondition: not full, and IsListed(fullPath) is false.
  void AddEntry(const std::u16string& fullPath);
  // For a caller that names its entries itself. Precondition: not full.
  // False, adding nothing, when fullPath is listed already.
  bool AddNamedEntry(std::u16string fullPath, std::u16string storedName);
  void MakeStoredName(int32_t slot);
  // Removes the lowest slot with this stored name; the caller deletes the line.
  void RemoveByStoredName(const std::u16string& storedName);
  // Same end state as removing every entry one by one.
  void RemoveAll();

  bool IsFull() const { return m_entryCount + 1 >= m_entryCapacity; }
  // The next addition takes the last free slot.
  bool TakesLastSlot() const { return m_entryCount == m_entryCapacity - 2; }

  std::vector<std::u16string> m_fullPaths;
  std::vector<std::u16string> m_storedNames;
  std::vector<int32_t> m_fileSizes;
  int32_t m_nameUnits = 0;
  int32_t m_entryCount = 0;
  const int32_t m_entryCapacity = kCapacity;

 private:
  const std::u16string& m_rootDir;
  LineSink& m_list;
  // Beside the linear search: full paths are unique, so a set answers
  // IsListed with the same result in constant time.
  std::unordered_set<std::u16string> m_listedPaths;
};

}  // namespace tarnwick
