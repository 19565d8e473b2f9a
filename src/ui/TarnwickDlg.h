#pragma once
// The main window: root directory, file list, package name, and the commands
// behind its buttons. All of the program's working state lives here.
#include <string>

#include "entries/EntryTable.h"
#include "entries/FolderGathering.h"
#include "platform/Dialog.h"
#include "platform/Platform.h"

namespace tarnwick {

class CTarnwickDlg : public Dialog, private MessageBoxOwner {
 public:
  explicit CTarnwickDlg(Platform& platform);
  ~CTarnwickDlg() override;

  bool OnInitDialog() override;
  void OnDetach() override { m_list.Bind(nullptr); }

  // Handlers, by message map.
  void OnPaint();
  IconHandle OnQueryDragIcon();
  void OnBnClickedAddFolder();
  void OnBnClickedExit();
  void OnBnClickedClearList();
  void OnBnClickedAddFiles();
  void OnBnClickedDeleteFiles();
  void OnBnClickedBrowseRoot();
  void OnEnChangeRootDir();
  void OnBnClickedPack();

  // State, in the order the window builds it.
  IconHandle m_hIcon = nullptr;
  ListBoxRef m_list;
  std::u16string m_pickedFolder;
  std::u16string m_rootDir;
  EntryTable m_table{m_rootDir, m_list};

 protected:
  MessageMap GetMessageMap() const override;
  void DoDataExchange() override;

 private:
  // Every message box of the window: the user answers it with the list drawn
  // as it stands and the normal cursor, also in the middle of a command.
  MessageAnswer ShowMessage(const std::u16string& text, const std::u16string& caption = {},
                            MessageButtons buttons = MessageButtons::Ok) override;
  // A whole tree, drawn into the list once, under the wait cursor.
  void ScanFolder(const std::u16string& folder);

  Platform& m_platform;
  FolderGathering m_gathering;
};

}  // namespace tarnwick
