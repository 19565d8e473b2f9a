#include "entries/FolderGathering.h"

#include <memory>

namespace tarnwick {

FolderGathering::FolderGathering(EntryTable& table, FileFinder& finder, MessageBoxOwner& messages)
    : m_table(table), m_finder(finder), m_messages(messages) {}

void FolderGathering::ScanFolder(std::u16string folder) {
  // Nothing is stripped first: after a folder text that ends in a backslash (a
  // drive root) the run of separators collapses to one when made absolute.
  const std::unique_ptr<FileFind> find = m_finder.NewFind();
  bool more = find->FindFile(folder + u"//*.*");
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

}  // namespace tarnwick
