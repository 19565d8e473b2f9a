#pragma once
// Puts every file of a folder tree into the entry table, depth first, until
// the tree is exhausted or the table is full.
#include <string>

#include "entries/EntryTable.h"
#include "platform/FileFind.h"
#include "platform/MessageBox.h"

namespace tarnwick {

// Shown once, just before the file that takes the table's last free slot,
// and whenever a file is offered to a full table.
inline constexpr char16_t kLimitMessage[] = u"文件数目已达到上限，请打包到另一个文件";

class FolderGathering {
 public:
  FolderGathering(EntryTable& table, FileFinder& finder, MessageBoxOwner& messages);

  // Folders that cannot be enumerated, including those whose pattern would
  // reach 260 code units, contribute nothing and are not reported.
  void ScanFolder(std::u16string folder);
  // Adds one file unless it is listed already or the table is full.
  void AddScannedFile(std::u16string fullPath);

 private:
  EntryTable& m_table;
  FileFinder& m_finder;
  MessageBoxOwner& m_messages;
};

}  // namespace tarnwick
