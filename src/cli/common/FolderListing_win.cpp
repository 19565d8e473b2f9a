#include "cli/common/FolderListing.h"

#include "cli/common/PathText.h"

namespace tarnwick {

namespace fs = std::filesystem;

// The library asks the system again for each question about an entry, so
// its status is asked once and kept.
bool ListFolder(const fs::path& folder, std::vector<ListedEntry>& entries, std::error_code& error) {
  fs::directory_iterator it(folder, error);
  for (; !error && it != fs::directory_iterator(); it.increment(error)) {
    ListedEntry entry;
    entry.native = it->path().filename().native();
    entry.decodable = FromNative(entry.native, entry.name);
    const fs::file_status status = it->status(entry.kindError);
    entry.directory = fs::is_directory(status);
    entry.regular = fs::is_regular_file(status);
    entries.push_back(std::move(entry));
  }
  return !error;
}

}  // namespace tarnwick
