#pragma once
// The system around the main window, played from a script: the working
// directory, the icon, the file tree, and the answers of the choosers.
#include <deque>
#include <string>
#include <vector>

#include "platform/Platform.h"
#include "platform/headless/HeadlessCursor.h"

namespace tarnwick {

class HeadlessPlatform : public Platform {
 public:
  explicit HeadlessPlatform(FileFinder& finder) : m_finder(finder) {}

  std::u16string currentDirectory = u"D:\\Work";

  // Scripted answers, taken in order; an empty queue cancels.
  std::deque<FilePick> filePicks;
  std::deque<FolderPick> folderPicks;
  struct PasswordAnswer {
    PromptResult result;
    std::u16string password;  // typed into the field; the first 31 units count
  };
  std::deque<PasswordAnswer> passwords;

  // What the commands asked for.
  struct FileDialogCall {
    std::u16string initialDir;
    size_t nameBufferUnits;
  };
  std::vector<FileDialogCall> fileDialogCalls;
  std::vector<FolderBrowseRequest> folderBrowseCalls;
  int passwordPrompts = 0;
  bool ownerEnabledDuringPrompt = true;
  CursorShape cursorDuringPrompt = CursorShape::Normal;
  DialogWindow* promptOwner = nullptr;  // whose enabled state the prompt records
  HeadlessCursor cursor;

  static IconHandle AppIcon() { return reinterpret_cast<IconHandle>(static_cast<intptr_t>(0x130)); }

  std::u16string CurrentDirectory() override { return currentDirectory; }
  IconHandle LoadAppIcon(int) override { return AppIcon(); }
  FileFinder& Finder() override { return m_finder; }
  FilePick PickFiles(DialogWindow& owner, const std::u16string& initialDir, size_t nameBufferUnits) override;
  FolderPick BrowseForFolder(const FolderBrowseRequest& request) override;
  PromptResult AskPassword(const PasswordTaker& takePassword) override;
  Cursor& MouseCursor() override { return cursor; }

 private:
  FileFinder& m_finder;
};

}  // namespace tarnwick
