#pragma once
// Which files a pack takes from the command line: the named files and
// folders below the root (all of it by default), walked depth first with the
// names of each folder in UTF-16 order, so one tree always gives one package.
#include <cstdint>
#include <string>
#include <vector>

#include "cli/common/ExitCodes.h"
#include "reader/PakFormat.h"

namespace tarnwick {

struct GatherRequest {
  std::u16string root;
  std::vector<std::u16string> paths;  // relative to the root, or absolute below it
  // Paths were asked for (on the line or through list files): then no paths
  // means no files, not the whole root.
  bool pathsNamed = false;
  std::vector<std::u16string> excludes;
  bool measure = false;  // fill in sizes (only a dry run shows them)
  bool pastTheLimit = false;  // keep more than kMaxPackEntries files (a dry run lists them)
};

struct GatheredFile {
  std::u16string fullPath;
  // The path below the root with backslashes: the name the dialog gives the
  // same file under the same root on Windows.
  std::u16string storedName;
  int64_t size = -1;
};

struct GatherResult {
  ExitCode code = kExitOk;
  std::string error;         // the first problem, when code is not kExitOk
  std::u16string rootPath;  // the root made absolute
  std::vector<GatheredFile> files;
  // Every folder whose names were read, in the order walked: what a build
  // must watch to see a file come or go.
  std::vector<std::u16string> folders;
};

constexpr size_t kMaxPackEntries = pak::kMaxEntries;

GatherResult Gather(const GatherRequest& request);

}  // namespace tarnwick
