#include "cli/common/MountPaths.h"

#include <filesystem>

#include "cli/common/Complain.h"
#include "cli/common/PathText.h"

namespace tarnwick {

namespace fs = std::filesystem;

ExitCode MountPaths(const std::vector<std::u16string>& paths, pak::Mounts& mounts,
                    std::vector<std::string>& mountedAs, Console& console) {
  mountedAs.assign(paths.size(), std::string());
  // Last first, each below the ones before: a path given again is then
  // already mounted where it was given last.
  for (size_t i = paths.size(); i-- > 0;) {
    const fs::path path = ToFsPath(paths[i]);
    std::error_code fsError;
    if (!fs::exists(fs::status(path, fsError))) {
      Complain(console, Quoted(paths[i]) + " does not exist");
      return kExitBadInput;
    }
    mountedAs[i] = path.u8string();
    const pak::Mounts::Result result = mounts.Mount(mountedAs[i], {}, pak::Mounts::Place::Lowest);
    if (result.outcome != pak::Mounts::Result::Failed) continue;
    // The reader names the path as given; say it quoted, as every message does.
    std::string reason = result.message;
    const size_t at = reason.find(mountedAs[i]);
    if (at != std::string::npos) reason.replace(at, mountedAs[i].size(), Quoted(paths[i]));
    Complain(console, reason);
    return reason.compare(0, 12, "cannot read ") == 0 ? kExitIoFailure : kExitBadInput;
  }
  return kExitOk;
}

const std::u16string& GivenPath(const std::vector<std::u16string>& paths, const std::vector<std::string>& mountedAs,
                                const pak::Mounts::Found& found) {
  static const std::u16string none;
  for (size_t i = paths.size(); i-- > 0;) {
    if (mountedAs[i] == found.MountPath()) return paths[i];
  }
  return none;
}

}  // namespace tarnwick
