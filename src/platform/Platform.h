#pragma once
// The system around the main window: what its construction and its commands
// ask of the platform besides their own window.
#include <cstddef>
#include <string>

#include "platform/Cursor.h"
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
  // Asks for the password, without owner. On confirm, takePassword gets the
  // typed text, as much of it as the field holds, before the prompt closes;
  // the prompt keeps nothing of it.
  virtual PromptResult AskPassword(const PasswordTaker& takePassword) = 0;
  virtual Cursor& MouseCursor() = 0;
};

}  // namespace tarnwick
