/*
 * Builds the main window's state, routes its messages to the handlers and gives the commands one
 * way to show a message box. The constructor gets the icon and root directory before the controls
 * are filled, and OnInitDialog then puts both into the window. From there on the root field leads:
 * an edit of it replaces m_rootDir.
 */
#include "ui/TarnwickDlg.h"

#include "res/resource.h"
#include "ui/MinimisedIcon.h"
#include "ui/RootDirRule.h"

namespace tarnwick {

// m_gathering is declared after m_table in the class, so the table is already built when it is
// handed over.
CTarnwickDlg::CTarnwickDlg(Platform& platform)
    : Dialog(IDD_MAIN_DIALOG), m_platform(platform), m_gathering(m_table, platform.Finder(), *this) {
  m_hIcon = m_platform.LoadAppIcon(IDR_MAINFRAME);
  m_rootDir = RootDirFromFieldText(m_platform.CurrentDirectory());
}

CTarnwickDlg::~CTarnwickDlg() = default;

Dialog::MessageMap CTarnwickDlg::GetMessageMap() const {
  // Static, because the returned map refers to this array after the call has ended.
  static const Route routes[] = {
      {DialogMessage::Paint, 0, 0, MapHandler(&CTarnwickDlg::OnPaint), nullptr},
      {DialogMessage::QueryDragIcon, 0, 0, nullptr, MapIconHandler(&CTarnwickDlg::OnQueryDragIcon)},
      {DialogMessage::Command, IDC_ADD_FOLDER, kClicked, MapHandler(&CTarnwickDlg::OnBnClickedAddFolder), nullptr},
      {DialogMessage::Command, IDC_EXIT, kClicked, MapHandler(&CTarnwickDlg::OnBnClickedExit), nullptr},
      {DialogMessage::Command, IDC_CLEAR_LIST, kClicked, MapHandler(&CTarnwickDlg::OnBnClickedClearList), nullptr},
      {DialogMessage::Command, IDC_ADD_FILES, kClicked, MapHandler(&CTarnwickDlg::OnBnClickedAddFiles), nullptr},
      {DialogMessage::Command, IDC_FILE_LIST, kListSelChange, nullptr, nullptr},
      {DialogMessage::Command, IDC_DELETE_FILES, kClicked, MapHandler(&CTarnwickDlg::OnBnClickedDeleteFiles),
       nullptr},
      {DialogMessage::Command, IDC_BROWSE_ROOT, kClicked, MapHandler(&CTarnwickDlg::OnBnClickedBrowseRoot), nullptr},
      {DialogMessage::Command, IDC_ROOT_DIR, kEditChange, MapHandler(&CTarnwickDlg::OnEnChangeRootDir), nullptr},
      {DialogMessage::Command, IDC_PACK_NAME, kEditChange, nullptr, nullptr},
      {DialogMessage::Command, IDOK, kClicked, MapHandler(&CTarnwickDlg::OnBnClickedPack), nullptr},
  };
  return {routes, static_cast<int>(sizeof routes / sizeof routes[0])};
}

void CTarnwickDlg::DoDataExchange() { m_list.Bind(Window().GetListBox(IDC_FILE_LIST)); }

bool CTarnwickDlg::OnInitDialog() {
  Dialog::OnInitDialog();
  Window().SetIcons(m_hIcon, m_hIcon);
  // Should this raise the edit-change route, the handler arrives at the same value: a text that
  // ends in a backslash is left as it is.
  Window().SetItemText(IDC_ROOT_DIR, m_rootDir);
  Window().SetItemText(IDC_PACK_NAME, u"*.pak");
  return true;  // the focus goes to the first control in tab order
}

// Typing "C:\Game" stores "C:\Game\" while the field keeps what was typed; an emptied field stores
// an empty root, which the pack command refuses.
void CTarnwickDlg::OnEnChangeRootDir() { m_rootDir = RootDirFromFieldText(Window().GetItemText(IDC_ROOT_DIR)); }

void CTarnwickDlg::OnPaint() {
  if (!Window().IsIconic()) {
    Window().DefaultPaint();
    return;
  }
  Painter* painter = Window().BeginPaint();
  painter->EraseIconBackground();
  painter->DrawIcon(m_hIcon, MinimisedIconPosition(Window().ClientSize(), Window().StandardIconSize()));
  Window().EndPaint();
}

IconHandle CTarnwickDlg::OnQueryDragIcon() { return m_hIcon; }

void CTarnwickDlg::OnBnClickedExit() { OnCancel(); }

MessageAnswer CTarnwickDlg::ShowMessage(const std::u16string& text, const std::u16string& caption,
                                        MessageButtons buttons) {
  // Both guards last until the user has answered; then the cursor is put back first and the list
  // after it.
  const ListDrawnMeanwhile drawn(m_list);
  const NormalCursor normal(m_platform.MouseCursor());
  return Window().ShowMessage(text, caption, buttons);
}

}  // namespace tarnwick
