/*
 * Keeps full paths and stored names in parallel slots counted from 1, with a set of the full paths
 * beside them for duplicate tests. Additions fill the next slot and send the stored name to the
 * list; removals close the gap but leave the list alone. Slots and set must change together.
 */
#include "entries/EntryTable.h"

#include <utility>

namespace tarnwick {

EntryTable::EntryTable(const std::u16string& rootDir, LineSink& list)
    : m_fullPaths(kCapacity), m_storedNames(kCapacity), m_fileSizes(kCapacity, 0),
      m_rootDir(rootDir), m_list(list) {}

bool EntryTable::IsListed(const std::u16string& fullPath) const {
  return m_listedPaths.count(fullPath) != 0;
}

void EntryTable::AddEntry(const std::u16string& fullPath) {
  const int32_t slot = ++m_entryCount;
  m_fullPaths[slot] = fullPath;
  m_listedPaths.insert(fullPath);
  MakeStoredName(slot);
  m_list.AddLine(m_storedNames[slot]);
}

bool EntryTable::AddNamedEntry(std::u16string fullPath, std::u16string storedName) {
  // The insert tests and records in one step, and copies fullPath before it is moved into its
  // slot.
  if (!m_listedPaths.insert(fullPath).second) return false;
  const int32_t slot = ++m_entryCount;
  m_fullPaths[slot] = std::move(fullPath);
  m_storedNames[slot] = std::move(storedName);
  m_list.AddLine(m_storedNames[slot]);
  return true;
}

void EntryTable::MakeStoredName(int32_t slot) {
  const std::u16string& full = m_fullPaths[slot];
  const size_t lastBackslash = m_rootDir.rfind(u'\\');
  // With root C:\game\data the cut is 8, so C:\game\data\a.txt is stored as data\a.txt: the root's
  // last folder stays in the name.
  const int64_t cut = lastBackslash == std::u16string::npos ? 0 : static_cast<int64_t>(lastBackslash) + 1;
  const int64_t keep = static_cast<int64_t>(full.size()) - cut;
  m_storedNames[slot] = keep <= 0 ? std::u16string() : full.substr(full.size() - static_cast<size_t>(keep));
}

void EntryTable::RemoveByStoredName(const std::u16string& storedName) {
  int32_t found = 0;
  for (int32_t i = 1; i <= m_entryCount; ++i) {
    if (m_storedNames[i] == storedName) {
      found = i;
      break;
    }
  }
  if (found == 0) return;
  // Done before the shift, which can overwrite this slot's path.
  m_listedPaths.erase(m_fullPaths[found]);
  // Moving instead of copying leaves the former last slot empty rather than a
  // copy; slots above m_entryCount are never read.
  for (int32_t j = found; j < m_entryCount; ++j) {
    m_fullPaths[j] = std::move(m_fullPaths[j + 1]);
    m_storedNames[j] = std::move(m_storedNames[j + 1]);
  }
  --m_entryCount;
}

void EntryTable::RemoveAll() {
  for (int32_t i = 1; i <= m_entryCount; ++i) {
    m_fullPaths[i].clear();
    m_storedNames[i].clear();
  }
  m_listedPaths.clear();
  m_entryCount = 0;
}

}  // namespace tarnwick
