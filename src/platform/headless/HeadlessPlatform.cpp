/*
 * Answers the file, folder and password choosers from scripted queues: a call is first recorded,
 * then takes the front answer, or gives a cancelled result when its queue is empty.
 */
#include "platform/headless/HeadlessPlatform.h"

namespace tarnwick {

FilePick HeadlessPlatform::PickFiles(DialogWindow&, const std::u16string& initialDir, size_t nameBufferUnits) {
  fileDialogCalls.push_back({initialDir, nameBufferUnits});
  if (filePicks.empty()) return {};
  FilePick pick = filePicks.front();
  filePicks.pop_front();
  return pick;
}

FolderPick HeadlessPlatform::BrowseForFolder(const FolderBrowseRequest& request) {
  folderBrowseCalls.push_back(request);
  if (folderPicks.empty()) return {};
  FolderPick pick = folderPicks.front();
  folderPicks.pop_front();
  return pick;
}

PromptResult HeadlessPlatform::AskPassword(const PasswordTaker& takePassword) {
  ++passwordPrompts;
  // The owner and cursor states are taken before the queue is looked at, so a cancelled prompt
  // records them too; without promptOwner the earlier enabled value stays.
  if (promptOwner) ownerEnabledDuringPrompt = promptOwner->IsWindowEnabled();
  cursorDuringPrompt = cursor.Shape();
  if (passwords.empty()) return PromptResult::Cancelled;
  const PasswordAnswer answer = passwords.front();
  passwords.pop_front();
  // The real field is read with room for 31 units and a terminator.
  if (answer.result == PromptResult::Confirmed) takePassword(answer.password.substr(0, 31));
  return answer.result;
}

}  // namespace tarnwick
