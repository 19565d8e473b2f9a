#pragma once
// Working the system's choosers of another process: the folder browser (its
// tree view) and the open-file dialog (its name box).
#include "Driver.h"

#include <commctrl.h>

namespace tarnwick::e2e {

// A window of the app that has a descendant with this id (and class, when given).
HWND WaitForWindowWithChild(const App& app, int childId, const wchar_t* className, DWORD ms = kWaitMs);
HWND FindDescendant(HWND parent, int id, const wchar_t* className);

// The folder browser's tree, walked by keys as a user would: its item texts
// would need memory placed in the program's process, which cannot be reached
// when the program runs under user-mode emulation (32-bit Wine on a kernel
// without 32-bit support). Everything used here is a message without pointers.
class KeyedTree {
 public:
  explicit KeyedTree(HWND tree) : m_tree(tree) {}

  HTREEITEM Root() const { return Next(TVGN_ROOT, nullptr); }
  HTREEITEM Selected() const { return Next(TVGN_CARET, nullptr); }
  HTREEITEM Parent(HTREEITEM item) const { return Next(TVGN_PARENT, item); }
  size_t ChildCount(HTREEITEM item) const;
  size_t Count() const;
  // Selects the first root item.
  bool SelectRoot() const;
  // Expands the selected item and selects its child of this name by typing
  // the name (incremental search).
  bool SelectChild(const std::wstring& name, std::wstring* error) const;

 private:
  HTREEITEM Next(UINT relation, HTREEITEM item) const;
  HWND m_tree;
};

// Picks a folder in the folder browser. A rooted browser starts at its root
// folder, and folder is the path below it ("a\\b"); the unrooted one starts
// at the desktop, where "/" leads down the Unix path of the full folder path.
// Folder names may hold letters, digits and the punctuation that the tree's
// incremental search takes (no spaces).
bool PickFolderInBrowser(const App& app, const std::wstring& folder, bool rooted, std::wstring* error);

// Types quoted full paths into the open dialog's name box and confirms.
bool PickFilesInDialog(const App& app, const std::vector<std::wstring>& paths, std::wstring* error);

// The Unix path Wine gives a Windows path (empty outside Wine).
std::wstring UnixPathOf(const std::wstring& windowsPath);

}  // namespace tarnwick::e2e
