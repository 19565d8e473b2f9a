#include "entries/FolderGathering.h"

#include <memory>
#include <string>

#include "platform/Text.h"

namespace tarnwick {

std::u16string LeftOutFoldersMessage(const std::u16string& firstFolder, int count) {
  std::u16string text = u"文件夹" + firstFolder;
  if (count > 1) text += u"等" + Utf8ToUtf16(std::to_string(count)) + u"个文件夹";
  return text + u"无法读取，未添加";
}

FolderGathering::FolderGathering(EntryTable& table, FileFinder& finder, MessageBoxOwner& messages)
    : m_table(table), m_finder(finder), m_messages(messages) {}

void FolderGathering::ScanFolder(std::u16string folder) {
  // Nothing is stripped first: after a folder text that ends in a backslash (a
  // drive root) the run of separators collapses to one when made absolute.
  const std::unique_ptr<FileFind> find = m_finder.NewFind();
  bool more = find->FindFile(folder + u"//*.*");
  if (!more && !find->FoundNoItem()) {
    if (m_leftOut++ == 0) m_firstLeftOut = folder;
  }
  // The limit is tested before each item, so a full table ends this level and,
  // as control returns, every level above it.
  while (more && !m_table.IsFull()) {
    more = find->FindNextFile();
    if (find->IsDots()) continue;
    if (find->IsDirectory()) {
      ScanFolder(find->GetFilePath());
    } else {
      AddScannedFile(find->GetFilePath());
    }
  }
}

void FolderGathering::AddScannedFile(std::u16string fullPath) {
  if (m_table.IsFull()) {
    m_messages.ShowMessage(kLimitMessage);
    return;
  }
  if (m_table.IsListed(fullPath)) return;
  if (m_table.TakesLastSlot()) m_messages.ShowMessage(kLimitMessage);
  m_table.AddEntry(fullPath);
}

void FolderGathering::ReportLeftOutFolders() {
  if (m_leftOut == 0) return;
  const std::u16string text = LeftOutFoldersMessage(m_firstLeftOut, m_leftOut);
  m_leftOut = 0;
  m_firstLeftOut.clear();
  m_messages.ShowMessage(text);
}

}  // namespace tarnwick
