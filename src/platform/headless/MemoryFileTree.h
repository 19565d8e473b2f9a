#pragma once
// Directory enumeration over an in-memory tree of Windows paths, for tests
// and benchmarks. Items are reported in the order they were added, after
// "." and ".." (which drive roots lack, as on Windows); paths follow the same
// full-path rule as the real enumeration. Names match without regard to
// ASCII letter case.
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/FileFind.h"

namespace tarnwick {

class MemoryFileTree : public FileFinder {
 public:
  // Relative paths, in what is added and in patterns, resolve against
  // currentDir.
  explicit MemoryFileTree(std::u16string currentDir = u"C:\\");
  ~MemoryFileTree() override;
  MemoryFileTree(const MemoryFileTree&) = delete;
  MemoryFileTree& operator=(const MemoryFileTree&) = delete;

  // Each adds the folders on the way that are not there yet, in order.
  // Adding an existing item changes nothing.
  void AddFile(const std::u16string& path);
  void AddFolder(const std::u16string& path);
  // An item with the directory attribute whose contents are target's, like a
  // junction; target must be a folder that exists already.
  void AddFolderLink(const std::u16string& path, const std::u16string& target);
  // The folder stays listed in its parent, but enumerating it fails, as for
  // an unreadable folder.
  void FailFolder(const std::u16string& path);

  std::unique_ptr<FileFind> NewFind() override;

  // Enumerations started and not yet closed, now and at most so far.
  int OpenEnumerations() const { return m_open; }
  int MostOpenEnumerations() const { return m_mostOpen; }

 private:
  friend class MemoryFind;
  struct Node;
  Node* Add(const std::u16string& path, bool directory);
  // The folder a full path names, links followed; null when there is none.
  Node* FindFolder(const std::u16string& folderPath);
  void Opened();
  void Closed() { --m_open; }

  std::u16string m_currentDir;
  std::vector<std::unique_ptr<Node>> m_nodes;
  std::unordered_map<std::u16string, Node*> m_roots;  // by folded drive or share
  int m_open = 0;
  int m_mostOpen = 0;
};

}  // namespace tarnwick
