#pragma once
// Working the system's choosers of another process: the folder browser (its
// tree view) and the open-file dialog (its name box).
#include "Driver.h"

#include <commctrl.h>

namespace tarnwick::e2e {

// A window of the app that has a descendant with this id (and class, when given).
HWND WaitForWindowWithChild(const App& app, int childId, const wchar_t* className, DWORD ms = kWaitMs);
HWND FindDescendant(HWND parent, int id, const wchar_t* className);

// The folder browser's tree. Picks the item reached by walking the given
// texts from the tree's first root item, expanding each on the way.
class RemoteTree {
 public:
  RemoteTree(const App& app, HWND tree);
  ~RemoteTree();
  RemoteTree(const RemoteTree&) = delete;
  RemoteTree& operator=(const RemoteTree&) = delete;

  std::wstring ItemText(HTREEITEM item) const;
  std::vector<std::wstring> ChildTexts(HTREEITEM item) const;
  HTREEITEM Root() const;
  HTREEITEM Child(HTREEITEM parent, const std::wstring& text, DWORD ms = kWaitMs) const;
  bool Select(HTREEITEM item) const;

 private:
  HWND m_tree;
  HANDLE m_process = nullptr;
  void* m_remote = nullptr;
};

// Picks a folder in the folder browser. A rooted browser starts at its root
// folder, and folder is the path below it ("a\\b"); the unrooted one starts
// at the desktop, where "/" leads down the Unix path of the full folder path.
bool PickFolderInBrowser(const App& app, const std::wstring& folder, bool rooted, std::wstring* error);

// Types quoted full paths into the open dialog's name box and confirms.
bool PickFilesInDialog(const App& app, const std::vector<std::wstring>& paths, std::wstring* error);

// The Unix path Wine gives a Windows path (empty outside Wine).
std::wstring UnixPathOf(const std::wstring& windowsPath);

}  // namespace tarnwick::e2e
