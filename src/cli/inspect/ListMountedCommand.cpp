// list --mounted: the tree several packages and folders make as one, each
// name with the mount an engine would read it from.
#include <algorithm>
#include <filesystem>
#include <utility>
#include <vector>

#include "cli/Commands.h"
#include "cli/common/JsonText.h"
#include "cli/common/MountPaths.h"
#include "cli/common/PathText.h"
#include "platform/Text.h"

namespace tarnwick {

namespace {

struct Row {
  std::u16string name;  // as its provider stores it
  int64_t size;
  const std::u16string* mount;
};

namespace fs = std::filesystem;

// A link in a mounted folder back to a folder above it: walking it would list
// the same files again at every level the system lets a path reach.
bool LinksBackUp(const std::vector<std::u16string>& paths, const std::string& folder) {
  std::string relative = folder;
  std::replace(relative.begin(), relative.end(), '\\', '/');
  for (const std::u16string& mount : paths) {
    std::error_code error;
    const fs::path at = ToFsPath(mount) / fs::u8path(relative);
    if (!fs::is_symlink(at, error)) continue;
    const fs::path target = fs::canonical(at, error);
    if (error) continue;
    const fs::path parent = fs::canonical(at.parent_path(), error);
    if (error) continue;
    const auto mismatch = std::mismatch(target.begin(), target.end(), parent.begin(), parent.end());
    if (mismatch.first == target.end()) return true;  // the target is the parent or above it
  }
  return false;
}

}  // namespace

ExitCode RunListMounted(const CliArgs& args, Console& console) {
  std::vector<std::u16string> paths = {args.package};
  paths.insert(paths.end(), args.paths.begin(), args.paths.end());
  pak::Mounts mounts;
  std::vector<std::string> mountedAs;
  if (const ExitCode code = MountPaths(paths, mounts, mountedAs, console)) return code;

  // Depth first, each folder's names in the order List gives; a stack, not
  // recursion, as a folder mount may nest as deep as its system allows.
  std::vector<Row> rows;
  std::vector<std::string> folders = {std::string()};
  std::vector<pak::Mounts::Listed> listed;
  while (!folders.empty()) {
    const std::string folder = std::move(folders.back());
    folders.pop_back();
    mounts.List(folder, listed);
    std::vector<std::string> below;
    for (const pak::Mounts::Listed& item : listed) {
      std::string full = folder.empty() ? item.name : folder + "\\" + item.name;
      if (item.folder) {
        if (LinksBackUp(paths, full)) {
          console.Err("tarnwick-cli: warning: " + PlainText(Utf8ToUtf16KeepingBytes(full)) +
                      " links to a folder above it; not walked\n");
        } else {
          below.push_back(std::move(full));
        }
        continue;
      }
      const pak::Mounts::Found found = mounts.Find(full);
      if (!found) continue;  // gone from a folder since it was listed
      // A folder's name that is not UTF-8 keeps its bytes, shown as ShowText shows them.
      rows.push_back({Utf8ToUtf16KeepingBytes(std::string(found.StoredName())), found.size,
                      &GivenPath(paths, mountedAs, found)});
    }
    folders.insert(folders.end(), below.rbegin(), below.rend());
  }

  std::string text;
  if (args.json) {
    text = "{\"count\": " + std::to_string(rows.size()) + ", \"records\": [";
    for (size_t i = 0; i < rows.size(); ++i) {
      const Row& row = rows[i];
      text += std::string(i ? ",\n  " : "\n  ") + "{\"name\": " + JsonString(row.name) +
              ", \"size\": " + std::to_string(row.size) + ", \"mount\": " + JsonString(*row.mount) + "}";
    }
    text += rows.empty() ? "]}\n" : "\n]}\n";
  } else {
    text = "count " + std::to_string(rows.size()) + "\n";
    for (const Row& row : rows) {
      text += PlainText(row.name) + "\t" + std::to_string(row.size) + "\t" + PlainText(*row.mount) + "\n";
    }
  }
  console.Out(text);
  return kExitOk;
}

}  // namespace tarnwick
