/*
 * Keeps the last part as typed and checks existence through links, so a dangling link is not
 * found.
 */
#include "cli/common/DiskName.h"

#include "cli/common/PathText.h"

namespace tarnwick {

DiskName NameOnDisk(const std::filesystem::path& path) {
  DiskName result;
  std::error_code error;
  result.found = std::filesystem::exists(path, error);
  FromFsPath(path.filename(), result.name);
  return result;
}

}  // namespace tarnwick
