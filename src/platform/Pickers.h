#pragma once
// Results of the system's choosers: a chooser is either confirmed, cancelled
// by the user, or could not be shown at all.
#include <functional>
#include <string>
#include <vector>

namespace tarnwick {

enum class PickStatus { Chosen, Cancelled, Failed };

struct FilePick {
  PickStatus status = PickStatus::Cancelled;
  std::vector<std::u16string> paths;  // full paths, in the dialog's order
};

struct FolderBrowseRequest {
  std::u16string title;
  // When set, the browser offers only this folder and those below it, as
  // far as the system can make a root of it; otherwise the whole namespace.
  bool rooted = false;
  std::u16string rootPath;
};

struct FolderPick {
  PickStatus status = PickStatus::Cancelled;
  bool hasPath = false;  // false for a virtual folder without a file-system path
  std::u16string path;
};

enum class PromptResult { Confirmed, Cancelled, Failed };

// What a confirmed password prompt hands its typed text to, before the text
// is wiped.
using PasswordTaker = std::function<void(const std::u16string& password)>;

}  // namespace tarnwick
