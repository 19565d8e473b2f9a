/*
 * Joins the dialog, its headless window and the scripted platform, and reads the entry table and
 * message texts back for assertions. Open must run before Slots, StoredNames or Fill, which reach
 * the table through dialog, null until then.
 */
#include "support/MainWindowHarness.h"

#include "platform/Text.h"
#include "support/MainDialogControls.h"

namespace tarnwick::test {

MainWindowHarness::MainWindowHarness(std::u16string currentDirectory) : tree(currentDirectory) {
  platform.currentDirectory = std::move(currentDirectory);
}

void MainWindowHarness::Open() {
  dialog = std::make_unique<CTarnwickDlg>(platform);
  window = std::make_unique<HeadlessWindow>(*dialog, MainDialogControls(), boxes);
  // Set before the window opens, so that the owner is already in place for whatever opening runs.
  platform.promptOwner = window.get();
  window->Open();
}

std::vector<std::u16string> MainWindowHarness::Slots() {
  const EntryTable& table = Table();
  // Slot 0 is skipped: with m_entryCount 2 this copies slots 1 and 2.
  return {table.m_fullPaths.begin() + 1, table.m_fullPaths.begin() + 1 + table.m_entryCount};
}

std::vector<std::u16string> MainWindowHarness::StoredNames() {
  const EntryTable& table = Table();
  return {table.m_storedNames.begin() + 1, table.m_storedNames.begin() + 1 + table.m_entryCount};
}

void MainWindowHarness::Fill(int count) {
  for (int i = 1; i <= count; ++i) Table().AddEntry(u"D:\\Fill\\" + Utf8ToUtf16(std::to_string(i)));
}

std::vector<std::u16string> MainWindowHarness::MessageTexts() const {
  std::vector<std::u16string> texts;
  for (const ShownMessage& shown : boxes.Shown()) texts.push_back(shown.text);
  return texts;
}

}  // namespace tarnwick::test
