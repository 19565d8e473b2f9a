#pragma once
// The real system around the main window. The password prompt belongs to
// the program, so the application supplies AskPassword.
#include "platform/Platform.h"
#include "platform/win32/Cursor_win.h"
#include "platform/win32/FileFind_win.h"

namespace tarnwick {

class Win32Platform : public Platform {
 public:
  std::u16string CurrentDirectory() override;
  IconHandle LoadAppIcon(int resourceId) override;
  FileFinder& Finder() override { return m_finder; }
  FilePick PickFiles(DialogWindow& owner, const std::u16string& initialDir, size_t nameBufferUnits) override;
  FolderPick BrowseForFolder(const FolderBrowseRequest& request) override;
  Cursor& MouseCursor() override { return m_cursor; }

 private:
  Win32FileFinder m_finder;
  Win32Cursor m_cursor;
};

}  // namespace tarnwick
