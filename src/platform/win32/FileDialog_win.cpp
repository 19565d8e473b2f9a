// The multi-select open dialog: the newer style where the system offers it
// (looked up at run time, so the exe still starts on Windows XP), the
// classic one otherwise.
#undef _WIN32_WINNT
// Must stand before windows.h: the SDK headers declare IFileOpenDialog only from this level up.
#define _WIN32_WINNT 0x0600
#include <windows.h>
#include <commdlg.h>
#include <shobjidl.h>

#include <memory>
#include <new>

#include "platform/PickedNames.h"
#include "platform/win32/ComScope_win.h"
#include "platform/win32/DialogHost_win.h"
#include "platform/win32/LateBound_win.h"
#include "platform/win32/Platform_win.h"
#include "platform/win32/Win32Helpers_win.h"

namespace tarnwick {

namespace {

// Returns false when the newer dialog is not available at all.
bool PickWithItemDialog(HWND owner, const std::u16string& initialDir, FilePick& pick) {
  // Declared ahead of the ComPtr objects, so it is destroyed after them.
  ComScope com;
  ComPtr<IFileOpenDialog> dialog;
  if (FAILED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_IFileOpenDialog,
                              reinterpret_cast<void**>(dialog.Put())))) {
    return false;
  }
  FILEOPENDIALOGOPTIONS options = 0;
  dialog->GetOptions(&options);
  // SetOptions replaces the whole set, so the flag is added to the defaults just read.
  dialog->SetOptions(options | FOS_ALLOWMULTISELECT);
  const auto createItem =
      late_bound::Find<late_bound::SHCreateItemFromParsingNameFn>(L"shell32.dll", "SHCreateItemFromParsingName");
  if (createItem && !initialDir.empty()) {
    ComPtr<IShellItem> folder;
    if (SUCCEEDED(createItem(Wide(initialDir), nullptr, IID_IShellItem, reinterpret_cast<void**>(folder.Put())))) {
      dialog->SetFolder(folder.Get());
    }
  }
  const HRESULT shown = dialog->Show(owner);
  // Show reports a cancel as a failing HRESULT, so this test has to come before FAILED. It returns
  // true like every outcome after creation, which keeps the caller from opening the classic dialog
  // as well.
  if (shown == HRESULT_FROM_WIN32(ERROR_CANCELLED)) {
    pick.status = PickStatus::Cancelled;
    return true;
  }
  ComPtr<IShellItemArray> items;
  if (FAILED(shown) || FAILED(dialog->GetResults(items.Put()))) {
    pick.status = PickStatus::Failed;
    return true;
  }
  DWORD count = 0;
  items->GetCount(&count);
  for (DWORD i = 0; i < count; ++i) {
    ComPtr<IShellItem> item;
    PWSTR path = nullptr;
    // An item without a file system path is skipped. The shell allocates the path string and the
    // caller must free it.
    if (SUCCEEDED(items->GetItemAt(i, item.Put())) && SUCCEEDED(item->GetDisplayName(SIGDN_FILESYSPATH, &path))) {
      pick.paths.emplace_back(reinterpret_cast<const char16_t*>(path));
      CoTaskMemFree(path);
    }
  }
  pick.status = PickStatus::Chosen;
  return true;
}

void PickWithClassicDialog(HWND owner, const std::u16string& initialDir, wchar_t* names, size_t units,
                           FilePick& pick) {
  OPENFILENAMEW ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = owner;
  ofn.lpstrFile = names;
  ofn.nMaxFile = static_cast<DWORD>(units);
  ofn.lpstrInitialDir = initialDir.empty() ? nullptr : Wide(initialDir);
  // With OFN_EXPLORER a multiple pick comes back as the folder and then the names, each ended by a
  // null, and a last null: C:\a, x.txt, y.txt.
  ofn.Flags = OFN_ALLOWMULTISELECT | OFN_EXPLORER;
  if (!GetOpenFileNameW(&ofn)) {
    // A zero return means cancel or error alike; only an extended error of 0 means the user
    // cancelled. A selection too long for the buffer therefore ends as Failed.
    pick.status = CommDlgExtendedError() == 0 ? PickStatus::Cancelled : PickStatus::Failed;
    return;
  }
  pick.status = PickStatus::Chosen;
  pick.paths = SplitPickedNames(reinterpret_cast<const char16_t*>(names));
}

}  // namespace

FilePick Win32Platform::PickFiles(DialogWindow& owner, const std::u16string& initialDir, size_t nameBufferUnits) {
  FilePick pick;
  // Zeroed: after a single pick only the path's own terminator is written.
  std::unique_ptr<wchar_t[]> names(new (std::nothrow) wchar_t[nameBufferUnits]());
  if (!names) {
    pick.status = PickStatus::Failed;
    return pick;
  }
  // The cast is unchecked: owner must be a Win32DialogHost.
  HWND ownerWindow = static_cast<Win32DialogHost&>(owner).Handle();
  if (!PickWithItemDialog(ownerWindow, initialDir, pick)) {
    PickWithClassicDialog(ownerWindow, initialDir, names.get(), nameBufferUnits, pick);
  }
  return pick;
}

}  // namespace tarnwick
