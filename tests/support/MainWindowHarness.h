#pragma once
// The main window in memory: the real CTarnwickDlg on a headless window, with
// an in-memory file tree, scripted message boxes and scripted choosers.
#include <memory>
#include <string>
#include <vector>

#include "platform/headless/HeadlessPlatform.h"
#include "platform/headless/HeadlessWindow.h"
#include "platform/headless/MemoryFileTree.h"
#include "platform/headless/ScriptedMessageBoxes.h"
#include "ui/TarnwickDlg.h"

namespace tarnwick::test {

struct MainWindowHarness {
  explicit MainWindowHarness(std::u16string currentDirectory = u"D:\\Work");

  MemoryFileTree tree;
  ScriptedMessageBoxes boxes;
  HeadlessPlatform platform{tree};
  std::unique_ptr<CTarnwickDlg> dialog;
  std::unique_ptr<HeadlessWindow> window;

  void Open();
  HeadlessListBox& List() { return window->List(1006); }
  std::vector<std::u16string> Lines() { return List().Lines(); }
  EntryTable& Table() { return dialog->m_table; }
  // Full paths of slots 1 to m_entryCount.
  std::vector<std::u16string> Slots();
  std::vector<std::u16string> StoredNames();
  // Fills the table directly with n entries named D:\Fill\<n>.
  void Fill(int count);
  std::vector<std::u16string> MessageTexts() const;
};

}  // namespace tarnwick::test
