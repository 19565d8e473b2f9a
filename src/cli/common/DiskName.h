#pragma once
// The name a file system keeps for a file, whatever spelling reached it, so
// that a stored name never depends on how a path was typed.
#include <filesystem>
#include <string>

namespace tarnwick {

struct DiskName {
  bool found = false;
  std::u16string name;  // the last part of the path as the system keeps it
  std::string refusal;  // set when the typed part cannot name a file at all
};

// On Windows: the long name in its stored case, whatever case, short (8.3)
// name or trailing dots and spaces the last part of path was typed with.
// Elsewhere names are exact and the part is kept as it is. path is absolute.
DiskName NameOnDisk(const std::filesystem::path& path);

}  // namespace tarnwick
