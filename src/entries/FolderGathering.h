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

// Said once after a scan that left folders out: "文件夹" + the first one's
// path + "无法读取，未添加", with "等N个文件夹" before the verb where N > 1.
std::u16string LeftOutFoldersMessage(const std::u16string& firstFolder, int count);

class FolderGathering {
 public:
  FolderGathering(EntryTable& table, FileFinder& finder, MessageBoxOwner& messages);

  // Folders that cannot be enumerated, including those whose pattern would
  // reach 260 code units (which also ends a cycle of folder links),
  // contribute nothing; they are counted for ReportLeftOutFolders.
  void ScanFolder(std::u16string folder);
  // Adds one file unless it is listed already or the table is full.
  void AddScannedFile(std::u16string fullPath);
  // Shows the message for the folders left out since the last report, if any.
  void ReportLeftOutFolders();

 private:
  EntryTable& m_table;
  FileFinder& m_finder;
  MessageBoxOwner& m_messages;
  std::u16string m_firstLeftOut;
  int m_leftOut = 0;
};

}  // namespace tarnwick
