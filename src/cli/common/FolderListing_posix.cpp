/*
 * Reads a folder in one pass, taking each entry's kind from the listing itself where it can. A
 * kind that cannot be told is recorded in that entry, while a failed read ends the listing.
 */
#include "cli/common/FolderListing.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "cli/common/PathText.h"

namespace tarnwick {

namespace fs = std::filesystem;

namespace {

// The listing tells most entries' type; a link, or a file system that does
// not say, takes a stat of what it leads to.
void Classify(int folder, const dirent& found, ListedEntry& entry) {
  if (found.d_type == DT_DIR || found.d_type == DT_REG) {
    entry.directory = found.d_type == DT_DIR;
    entry.regular = found.d_type == DT_REG;
    return;
  }
  if (found.d_type != DT_LNK && found.d_type != DT_UNKNOWN) return;  // a device, FIFO or socket
  struct stat status;
  // Flags of 0 follow links, so a dangling link ends up here with ENOENT in kindError.
  if (fstatat(folder, found.d_name, &status, 0) != 0) {
    entry.kindError = std::error_code(errno, std::generic_category());
    return;
  }
  entry.directory = S_ISDIR(status.st_mode);
  entry.regular = S_ISREG(status.st_mode);
}

}  // namespace

bool ListFolder(const fs::path& folder, std::vector<ListedEntry>& entries, std::error_code& error) {
  DIR* listing = opendir(folder.c_str());
  if (listing == nullptr) {
    error = std::error_code(errno, std::generic_category());
    return false;
  }
  // The descriptor belongs to listing and is closed by closedir, so it must not be closed
  // separately.
  const int descriptor = dirfd(listing);
  for (;;) {
    // readdir returns null both at the end and on failure; only errno tells them apart, and the
    // previous round may have set it.
    errno = 0;
    const dirent* found = readdir(listing);
    if (found == nullptr) {
      if (errno != 0) error = std::error_code(errno, std::generic_category());
      break;
    }
    if (std::strcmp(found->d_name, ".") == 0 || std::strcmp(found->d_name, "..") == 0) continue;
    ListedEntry entry;
    entry.native = found->d_name;
    entry.decodable = FromNative(entry.native, entry.name);
    Classify(descriptor, *found, entry);
    entries.push_back(std::move(entry));
  }
  closedir(listing);
  // error is not cleared on success, so it must come in clear.
  return !error;
}

}  // namespace tarnwick
