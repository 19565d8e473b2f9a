#include "Choosers.h"

#include <commctrl.h>

namespace tarnwick::e2e {

namespace {

struct DescendantSearch {
  int id;
  const wchar_t* className;
  HWND found;
};

BOOL CALLBACK MatchDescendant(HWND hwnd, LPARAM lParam) {
  auto* search = reinterpret_cast<DescendantSearch*>(lParam);
  if (GetDlgCtrlID(hwnd) != search->id) return TRUE;
  if (search->className) {
    wchar_t name[64] = {};
    GetClassNameW(hwnd, name, 64);
    if (_wcsicmp(name, search->className) != 0) return TRUE;
  }
  search->found = hwnd;
  return FALSE;
}

struct TopLevelSearch {
  DWORD pid;
  HWND exclude;
  int childId;
  const wchar_t* className;
  HWND found;
};

BOOL CALLBACK MatchTopLevel(HWND hwnd, LPARAM lParam) {
  auto* search = reinterpret_cast<TopLevelSearch*>(lParam);
  DWORD pid = 0;
  GetWindowThreadProcessId(hwnd, &pid);
  if (pid != search->pid || hwnd == search->exclude || !IsWindowVisible(hwnd)) return TRUE;
  if (!FindDescendant(hwnd, search->childId, search->className)) return TRUE;
  search->found = hwnd;
  return FALSE;
}

constexpr size_t kTextUnits = 520;

}  // namespace

HWND FindDescendant(HWND parent, int id, const wchar_t* className) {
  DescendantSearch search{id, className, nullptr};
  EnumChildWindows(parent, MatchDescendant, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

HWND WaitForWindowWithChild(const App& app, int childId, const wchar_t* className, DWORD ms) {
  const ULONGLONG end = GetTickCount64() + ms;
  for (;;) {
    TopLevelSearch search{app.Pid(), app.Main(), childId, className, nullptr};
    EnumWindows(MatchTopLevel, reinterpret_cast<LPARAM>(&search));
    if (search.found) return search.found;
    if (GetTickCount64() >= end) return nullptr;
    Sleep(50);
  }
}

RemoteTree::RemoteTree(const App& app, HWND tree) : m_tree(tree) {
  m_process = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, app.Pid());
  if (m_process) {
    m_remote = VirtualAllocEx(m_process, nullptr, sizeof(TVITEMW) + kTextUnits * sizeof(wchar_t),
                              MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
  }
}

RemoteTree::~RemoteTree() {
  if (m_remote) VirtualFreeEx(m_process, m_remote, 0, MEM_RELEASE);
  if (m_process) CloseHandle(m_process);
}

std::wstring RemoteTree::ItemText(HTREEITEM item) const {
  if (!m_remote) return {};
  auto* remoteText = reinterpret_cast<wchar_t*>(static_cast<char*>(m_remote) + sizeof(TVITEMW));
  TVITEMW request{};
  request.mask = TVIF_TEXT | TVIF_HANDLE;
  request.hItem = item;
  request.pszText = remoteText;
  request.cchTextMax = static_cast<int>(kTextUnits);
  WriteProcessMemory(m_process, m_remote, &request, sizeof request, nullptr);
  DWORD_PTR result = 0;
  SendMessageTimeoutW(m_tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(m_remote), SMTO_ABORTIFHUNG, kWaitMs, &result);
  TVITEMW answer{};
  ReadProcessMemory(m_process, m_remote, &answer, sizeof answer, nullptr);
  wchar_t text[kTextUnits] = {};
  ReadProcessMemory(m_process, answer.pszText ? answer.pszText : remoteText, text, sizeof text - sizeof(wchar_t),
                    nullptr);
  return text;
}

HTREEITEM RemoteTree::Root() const {
  DWORD_PTR item = 0;
  SendMessageTimeoutW(m_tree, TVM_GETNEXTITEM, TVGN_ROOT, 0, SMTO_ABORTIFHUNG, kWaitMs, &item);
  return reinterpret_cast<HTREEITEM>(item);
}

std::vector<std::wstring> RemoteTree::ChildTexts(HTREEITEM parent) const {
  std::vector<std::wstring> texts;
  DWORD_PTR item = 0;
  SendMessageTimeoutW(m_tree, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(parent), SMTO_ABORTIFHUNG, kWaitMs,
                      &item);
  while (item) {
    texts.push_back(ItemText(reinterpret_cast<HTREEITEM>(item)));
    SendMessageTimeoutW(m_tree, TVM_GETNEXTITEM, TVGN_NEXT, static_cast<LPARAM>(item), SMTO_ABORTIFHUNG, kWaitMs, &item);
  }
  return texts;
}

HTREEITEM RemoteTree::Child(HTREEITEM parent, const std::wstring& text, DWORD ms) const {
  const ULONGLONG end = GetTickCount64() + ms;
  for (;;) {
    DWORD_PTR ignored = 0;
    SendMessageTimeoutW(m_tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(parent), SMTO_ABORTIFHUNG, kWaitMs,
                        &ignored);
    DWORD_PTR item = 0;
    SendMessageTimeoutW(m_tree, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(parent), SMTO_ABORTIFHUNG,
                        kWaitMs, &item);
    while (item) {
      if (_wcsicmp(ItemText(reinterpret_cast<HTREEITEM>(item)).c_str(), text.c_str()) == 0) {
        return reinterpret_cast<HTREEITEM>(item);
      }
      SendMessageTimeoutW(m_tree, TVM_GETNEXTITEM, TVGN_NEXT, static_cast<LPARAM>(item), SMTO_ABORTIFHUNG, kWaitMs,
                          &item);
    }
    if (GetTickCount64() >= end) return nullptr;
    Sleep(100);
  }
}

bool RemoteTree::Select(HTREEITEM item) const {
  DWORD_PTR result = 0;
  SendMessageTimeoutW(m_tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(item), SMTO_ABORTIFHUNG, kWaitMs,
                      &result);
  return result != 0;
}

std::wstring UnixPathOf(const std::wstring& windowsPath) {
  using Convert = char*(CDECL*)(LPCWSTR);
  HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  auto convert = reinterpret_cast<Convert>(
      reinterpret_cast<void*>(GetProcAddress(kernel, "wine_get_unix_file_name")));
  if (!convert) return {};
  char* unixPath = convert(windowsPath.c_str());
  if (!unixPath) return {};
  std::wstring out;
  for (const char* p = unixPath; *p; ++p) out += static_cast<wchar_t>(static_cast<unsigned char>(*p));
  HeapFree(GetProcessHeap(), 0, unixPath);
  return out;
}

namespace {

std::vector<std::wstring> Split(const std::wstring& path, wchar_t separator) {
  std::vector<std::wstring> parts;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find(separator, start);
    if (end == std::wstring::npos) end = path.size();
    if (end > start) parts.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

}  // namespace

bool PickFolderInBrowser(const App& app, const std::wstring& folder, bool rooted, std::wstring* error) {
  constexpr int kBrowserTree = 14145;
  HWND browser = WaitForWindowWithChild(app, kBrowserTree, L"SysTreeView32");
  if (!browser) {
    *error = L"no folder browser";
    return false;
  }
  RemoteTree tree(app, FindDescendant(browser, kBrowserTree, L"SysTreeView32"));
  HTREEITEM item = tree.Root();
  std::vector<std::wstring> steps;
  if (rooted) {
    // The tree starts at the root folder: walk the part of the path below it.
    steps = Split(folder, L'\\');
  } else {
    steps.push_back(L"/");
    for (const std::wstring& part : Split(UnixPathOf(folder), L'/')) steps.push_back(part);
  }
  for (const std::wstring& step : steps) {
    HTREEITEM next = tree.Child(item, step, 5000);
    if (!next) {
      *error = L"no item \"" + step + L"\" under \"" + tree.ItemText(item) + L"\", only:";
      for (const std::wstring& text : tree.ChildTexts(item)) *error += L" \"" + text + L"\"";
      return false;
    }
    item = next;
  }
  if (!tree.Select(item)) {
    *error = L"could not select \"" + tree.ItemText(item) + L"\"";
    return false;
  }
  return Answer(browser, IDOK);
}

bool PickFilesInDialog(const App& app, const std::vector<std::wstring>& paths, std::wstring* error) {
  constexpr int kItemDialogNameBox = 1152;
  constexpr int kClassicNameBox = 1148;
  HWND dialog = WaitForWindowWithChild(app, kItemDialogNameBox, L"Edit", 5000);
  int nameBox = kItemDialogNameBox;
  if (!dialog) {
    dialog = WaitForWindowWithChild(app, kClassicNameBox, nullptr);
    nameBox = kClassicNameBox;
  }
  if (!dialog) {
    *error = L"no file dialog";
    return false;
  }
  std::wstring names;
  for (const std::wstring& path : paths) names += L"\"" + path + L"\" ";
  HWND box = FindDescendant(dialog, nameBox, L"Edit");
  if (!box) box = FindDescendant(dialog, nameBox, nullptr);
  if (!box || !SetText(box, names)) {
    *error = L"cannot type into the name box";
    return false;
  }
  return Answer(dialog, IDOK);
}

}  // namespace tarnwick::e2e
