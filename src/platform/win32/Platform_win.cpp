/*
 * Answers the main window's requests for the current folder, the program's icon and a folder
 * chosen by the user, converting between Win32 results and the program's own types.
 */
#include "platform/win32/Platform_win.h"

#include <windows.h>
#include <shlobj.h>

#include "platform/win32/ComScope_win.h"
#include "platform/win32/Win32Helpers_win.h"

namespace tarnwick {

std::u16string Win32Platform::CurrentDirectory() {
  wchar_t buffer[MAX_PATH + 1] = {};
  const DWORD length = GetCurrentDirectoryW(MAX_PATH, buffer);
  // On success the length leaves out the terminator; when the buffer is too small it is the size
  // needed, so a large value means that no path was written.
  if (length == 0 || length >= MAX_PATH) return {};
  return std::u16string(reinterpret_cast<const char16_t*>(buffer), length);
}

IconHandle Win32Platform::LoadAppIcon(int resourceId) {
  return LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(resourceId));
}

FolderPick Win32Platform::BrowseForFolder(const FolderBrowseRequest& request) {
  ComScope com;
  BROWSEINFOW info{};
  info.hwndOwner = nullptr;  // the main window stays usable while the browser is up
  // With no root list the browser starts at the desktop.
  LPITEMIDLIST root = request.rooted ? ILCreateFromPathW(Wide(request.rootPath)) : nullptr;
  info.pidlRoot = root;
  info.pszDisplayName = nullptr;
  info.lpszTitle = Wide(request.title);
  info.ulFlags = BIF_EDITBOX;
  LPITEMIDLIST chosen = SHBrowseForFolderW(&info);
  if (root) ILFree(root);
  FolderPick pick;
  if (!chosen) return pick;
  pick.status = PickStatus::Chosen;
  wchar_t path[MAX_PATH] = {};
  // A virtual folder has no file-system path: the pick is then Chosen with hasPath unset.
  if (SHGetPathFromIDListW(chosen, path) && path[0] != L'\0') {
    pick.hasPath = true;
    pick.path = reinterpret_cast<const char16_t*>(path);
  }
  ComPtr<IMalloc> allocator;
  // The shell allocated the chosen list, so its allocator frees it, after the path has been read.
  if (SUCCEEDED(SHGetMalloc(allocator.Put())) && allocator.Get()) allocator->Free(chosen);
  return pick;
}

}  // namespace tarnwick
