/*
 * Drives the app's folder and file choosers from the test side. The two Pick functions wait for a
 * visible window of the app's process that holds a known control, work that control and then press
 * OK. Folders are reached through KeyedTree one level at a time: SelectRoot first, then
 * SelectChild for each step, which starts from whatever the step before left selected. The tree
 * messages sent here carry only handles and numbers, since a pointer in one would mean nothing in
 * another process.
 */
#include "Choosers.h"

#include <commctrl.h>

#include <cwchar>

namespace tarnwick::e2e {

namespace {

struct DescendantSearch {
  int id;
  const wchar_t* className;
  HWND found;
};

// Returning TRUE goes on to the next window and FALSE ends the search, so the first match wins.
// Without a className the id alone decides; class names are compared without regard to case, as
// Windows itself does.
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

// The main window is excluded so that a control of its own with the same id is not taken for a
// chooser.
BOOL CALLBACK MatchTopLevel(HWND hwnd, LPARAM lParam) {
  auto* search = reinterpret_cast<TopLevelSearch*>(lParam);
  DWORD pid = 0;
  GetWindowThreadProcessId(hwnd, &pid);
  if (pid != search->pid || hwnd == search->exclude || !IsWindowVisible(hwnd)) return TRUE;
  if (!FindDescendant(hwnd, search->childId, search->className)) return TRUE;
  search->found = hwnd;
  return FALSE;
}

}  // namespace

HWND FindDescendant(HWND parent, int id, const wchar_t* className) {
  DescendantSearch search{id, className, nullptr};
  EnumChildWindows(parent, MatchDescendant, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// Looks once before it checks the clock, so even a wait of 0 finds a window that is already there.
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

// found stays 0 if the tree does not answer in time, so null means either no such item or no
// answer.
HTREEITEM KeyedTree::Next(UINT relation, HTREEITEM item) const {
  DWORD_PTR found = 0;
  SendMessageTimeoutW(m_tree, TVM_GETNEXTITEM, relation, reinterpret_cast<LPARAM>(item), SMTO_ABORTIFHUNG, kWaitMs,
                      &found);
  return reinterpret_cast<HTREEITEM>(found);
}

size_t KeyedTree::ChildCount(HTREEITEM item) const {
  size_t count = 0;
  for (HTREEITEM child = Next(TVGN_CHILD, item); child; child = Next(TVGN_NEXT, child)) ++count;
  return count;
}

size_t KeyedTree::Count() const {
  DWORD_PTR count = 0;
  SendMessageTimeoutW(m_tree, TVM_GETCOUNT, 0, 0, SMTO_ABORTIFHUNG, kWaitMs, &count);
  return count;
}

bool KeyedTree::SelectRoot() const {
  // The tree takes no key while nothing is selected, which is how the
  // browser opens; selecting an item by its handle needs no text.
  DWORD_PTR ignored = 0;
  SendMessageTimeoutW(m_tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(Root()), SMTO_ABORTIFHUNG, kWaitMs,
                      &ignored);
  // Success is read back from the tree, not from the message's result. The null test comes first
  // because an empty tree would have null for both root and selection.
  return Root() != nullptr && Selected() == Root();
}

bool KeyedTree::SelectChild(const std::wstring& name, std::wstring* error) const {
  const HTREEITEM parent = Selected();
  if (!parent) {
    *error = L"nothing selected in the folder tree";
    return false;
  }
  // Expanding fills the children on first use; TVM_EXPAND carries no pointer
  // and, unlike the Right key, never moves the selection.
  struct Context {
    // The lambdas below capture nothing and get their state through a void pointer, hence this
    // struct.
    const KeyedTree* tree;
    HWND hwnd;
    HTREEITEM parent;
  } context{this, m_tree, parent};
  // Each poll sends the expand again and then counts, so children that appear late are still
  // noticed.
  const bool filled = WaitUntil(
      kWaitMs,
      [](void* c) {
        auto* context = static_cast<Context*>(c);
        DWORD_PTR ignored = 0;
        SendMessageTimeoutW(context->hwnd, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(context->parent),
                            SMTO_ABORTIFHUNG, kWaitMs, &ignored);
        return context->tree->ChildCount(context->parent) > 0;
      },
      &context);
  if (!filled) {
    *error = L"the folder before \"" + name + L"\" shows no subfolder";
    return false;
  }
  // The tree searches from the item after the selection for the typed
  // prefix; characters more than about half a second apart start a new
  // search, so the name goes as one burst and names are a second apart.
  for (wchar_t unit : name) PostMessageW(m_tree, WM_CHAR, unit, 1);
  // The first letters may already select some other child: typing "data2" can rest on "data1" for
  // a moment. This wait only shows that the selection has moved to a child of the parent.
  const bool reached = WaitUntil(
      kWaitMs,
      [](void* c) {
        auto* context = static_cast<Context*>(c);
        const HTREEITEM selected = context->tree->Selected();
        return selected != context->parent && context->tree->Parent(selected) == context->parent;
      },
      &context);
  Sleep(1000);
  // Asked again after the pause, when the rest of the burst has had time to move the selection.
  if (!reached || Parent(Selected()) != parent) {
    *error = L"typing \"" + name + L"\" selected no subfolder among the " + std::to_wstring(ChildCount(parent)) +
             L" of the folder before it";
    return false;
  }
  return true;
}

// Wine's kernel32 exports this conversion and Windows' own does not, so there the result is empty.
// The returned string belongs to the caller and is freed from the process heap.
std::wstring UnixPathOf(const std::wstring& windowsPath) {
  using Convert = char*(CDECL*)(LPCWSTR);
  HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  auto convert = reinterpret_cast<Convert>(
      reinterpret_cast<void*>(GetProcAddress(kernel, "wine_get_unix_file_name")));
  if (!convert) return {};
  char* unixPath = convert(windowsPath.c_str());
  if (!unixPath) return {};
  std::wstring out;
  // Through unsigned char, so that a byte above 127 is not sign-extended into a different unit.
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
    // Empty parts are dropped, so leading, trailing and doubled separators do no harm: "/home//x/"
    // gives "home" and "x".
    if (end > start) parts.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

}  // namespace

// With rooted set, folder is relative to the root the browser was opened with, and an empty one
// accepts that root itself. Otherwise it is a full Windows path.
bool PickFolderInBrowser(const App& app, const std::wstring& folder, bool rooted, std::wstring* error) {
  constexpr int kBrowserTree = 14145;
  HWND browser = WaitForWindowWithChild(app, kBrowserTree, L"SysTreeView32");
  if (!browser) {
    *error = L"no folder browser";
    return false;
  }
  KeyedTree tree(FindDescendant(browser, kBrowserTree, L"SysTreeView32"));
  if (!tree.SelectRoot()) {
    wchar_t state[96];
    swprintf(state, 96, L" (root %p, selected %p, %u items)", static_cast<void*>(tree.Root()),
             static_cast<void*>(tree.Selected()), static_cast<unsigned>(tree.Count()));
    *error = std::wstring(L"the folder tree's first item cannot be selected") + state;
    return false;
  }
  std::vector<std::wstring> steps;
  if (rooted) {
    // The tree starts at the root folder: walk the part of the path below it.
    steps = Split(folder, L'\\');
  } else {
    // The Unix root is a step of its own below the tree's first item: "/home/x" is walked as "/",
    // "home", "x".
    steps.push_back(L"/");
    for (const std::wstring& part : Split(UnixPathOf(folder), L'/')) steps.push_back(part);
  }
  for (const std::wstring& step : steps) {
    if (!tree.SelectChild(step, error)) return false;
  }
  return Answer(browser, IDOK);
}

bool PickFilesInDialog(const App& app, const std::vector<std::wstring>& paths, std::wstring* error) {
  constexpr int kItemDialogNameBox = 1152;
  constexpr int kClassicNameBox = 1148;
  // The newer dialog gets a short wait of five seconds before the classic one is looked for, and
  // nameBox remembers which id matched.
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
  // Quotes keep a path with spaces together and let several share the box: "C:\a b.txt"
  // "C:\c.txt".
  for (const std::wstring& path : paths) names += L"\"" + path + L"\" ";
  HWND box = FindDescendant(dialog, nameBox, L"Edit");
  // The classic dialog was matched by id alone, so its name box may be of another class than Edit.
  if (!box) box = FindDescendant(dialog, nameBox, nullptr);
  if (!box || !SetText(box, names)) {
    *error = L"cannot type into the name box";
    return false;
  }
  return Answer(dialog, IDOK);
}

}  // namespace tarnwick::e2e
