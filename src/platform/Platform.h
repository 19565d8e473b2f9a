#pragma once
// The system around the main window: what its construction and its commands
// ask of the platform besides their own window.
#include <cstddef>
#include <string>

#include "platform/Dialog.h"
#include "platform/FileFind.h"
#include "platform/Pickers.h"

namespace tarnwick {

class Platform {
 public:
  virtual ~Platform() = default;
  // Empty when the system cannot tell.
  virtual std::u16string CurrentDirectory() = 0;
  virtual IconHandle LoadAppIcon(int resourceId) = 0;
  virtual FileFinder& Finder() = 0;
  // Multiple selection, opened in initialDir, modal to owner.
  virtual FilePick PickFiles(DialogWindow& owner, const std::u16string& initialDir, size_t nameBufferUnits) = 0;
  // Has no owner: the main window stays usable while it is up.
  virtual FolderPick BrowseForFolder(const FolderBrowseRequest& request) = 0;
  // The packing password; on Confirmed g_packKey holds its key.
  virtual PromptResult AskPassword() = 0;
};

}  // namespace tarnwick
