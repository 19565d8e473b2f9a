/*
 * Walks a folder recursively and maps each relative path to its bytes, so that two snapshots can
 * be compared with ==.
 */
#include "support/FolderSnapshot.h"

#include "support/TempDir.h"

namespace tarnwick::test {

namespace fs = std::filesystem;

FolderSnapshot TakeSnapshot(const fs::path& folder) {
  FolderSnapshot snapshot;
  for (const fs::directory_entry& item : fs::recursive_directory_iterator(folder)) {
    const std::string relative = fs::relative(item.path(), folder).generic_u8string();
    if (item.is_directory()) {
      // The bare subscript inserts the key with an empty string, so even an empty folder shows up.
      snapshot[relative + "/"];
    } else {
      const std::vector<uint8_t> bytes = ReadAll(item.path());
      snapshot[relative] = std::string(bytes.begin(), bytes.end());
    }
  }
  return snapshot;
}

}  // namespace tarnwick::test
