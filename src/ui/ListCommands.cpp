// The commands that fill and empty the file list. Each changes its lines in
// one batch, drawn once at its end, under the wait cursor.
#include "res/resource.h"
#include "ui/RootDirRule.h"
#include "ui/TarnwickDlg.h"

namespace tarnwick {

namespace {
const char16_t kAddFolderTitle[] = u"选择目标文件路径";
const char16_t kBrowseRootTitle[] = u"选择Sis目标文件路径";
// Room for every slot's path, as the dialog's own name buffer.
size_t NameBufferUnits(int32_t capacity) { return static_cast<size_t>(capacity) * 261 + 1; }
}  // namespace

void CTarnwickDlg::ScanFolder(const std::u16string& folder) {
  {
    const WaitCursor busy(m_platform.MouseCursor());
    const ListBatch batch(m_list);
    m_gathering.ScanFolder(folder);
  }
  // After the limit message, if both: with the list drawn as it ended.
  m_gathering.ReportLeftOutFolders();
}

void CTarnwickDlg::OnBnClickedAddFiles() {
  UpdateData(true);
  if (m_table.IsFull()) {
    ShowMessage(kLimitMessage);
    return;
  }
  const FilePick pick = m_platform.PickFiles(Window(), m_rootDir, NameBufferUnits(m_table.m_entryCapacity));
  if (pick.status != PickStatus::Chosen) return;
  const WaitCursor busy(m_platform.MouseCursor());
  const ListBatch batch(m_list);
  for (const std::u16string& path : pick.paths) {
    if (m_table.IsFull()) break;  // the rest are dropped without a further message
    m_gathering.AddScannedFile(path);
  }
}

void CTarnwickDlg::OnBnClickedAddFolder() {
  UpdateData(true);
  FolderBrowseRequest request;
  request.title = kAddFolderTitle;
  request.rooted = true;
  request.rootPath = m_rootDir;
  const FolderPick pick = m_platform.BrowseForFolder(request);
  if (pick.status == PickStatus::Chosen && pick.hasPath) {
    m_pickedFolder = pick.path;
    ScanFolder(m_pickedFolder);
  }
  Window().UpdateWindow();
}

void CTarnwickDlg::OnBnClickedBrowseRoot() {
  UpdateData(true);
  FolderBrowseRequest request;
  request.title = kBrowseRootTitle;
  const FolderPick pick = m_platform.BrowseForFolder(request);
  if (pick.status == PickStatus::Chosen && pick.hasPath) {
    m_pickedFolder = pick.path;
    m_rootDir = RootDirFromFieldText(pick.path);
    ScanFolder(m_pickedFolder);
  }
  Window().UpdateWindow();
  Window().SetItemText(IDC_ROOT_DIR, m_rootDir);
  UpdateData(false);
}

void CTarnwickDlg::OnBnClickedDeleteFiles() {
  if (m_list.GetSelCount() <= 0) return;
  const WaitCursor busy(m_platform.MouseCursor());
  const ListBatch batch(m_list);
  // Last to first: deleting a line moves up only lines already handled.
  for (int i = m_list.GetCount() - 1; i >= 0; --i) {
    if (!m_list.GetSel(i)) continue;
    m_table.RemoveByStoredName(m_list.GetText(i));
    m_list.DeleteString(i);
  }
}

void CTarnwickDlg::OnBnClickedClearList() {
  const WaitCursor busy(m_platform.MouseCursor());
  const ListBatch batch(m_list);
  // While every entry got its line and every line removal took its entry, the
  // lines are the entries' names one for one, and removing every line's entry
  // empties the table: do it in one step instead of a search and shift per line.
  if (m_list.EveryLineAdded() && m_list.GetCount() == m_table.m_entryCount) {
    m_table.RemoveAll();
    m_list.ResetContent();
    return;
  }
  for (int i = m_list.GetCount() - 1; i >= 0; --i) {
    m_table.RemoveByStoredName(m_list.GetText(i));
    m_list.DeleteString(i);
  }
  // Both empty: in step again, so the next clear may take one step.
  if (m_table.m_entryCount == 0) m_list.ResetContent();
}

}  // namespace tarnwick
