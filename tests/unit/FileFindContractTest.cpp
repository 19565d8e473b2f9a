// The enumeration contract that the folder walk stands on, as one table run
// against every backend: the in-memory tree the headless tests use, and (in
// the Windows build) the Win32 one over real folders. A case that holds for
// one and not the other means the headless tests prove nothing.
#include <gtest/gtest.h>
#ifdef _WIN32
#include <windows.h>
#undef FindNextFile
#endif

#include <algorithm>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "platform/Text.h"
#include "platform/headless/MemoryFileTree.h"
#include "support/CaseTrace.h"
#ifdef _WIN32
#include "platform/win32/FileFind_win.h"
#include "support/TempDir.h"
#endif

namespace tarnwick {
namespace {

struct Item {
  std::u16string path;
  bool directory;
  bool dots;
  bool operator<(const Item& other) const { return path < other.path; }
  bool operator==(const Item& other) const {
    return path == other.path && directory == other.directory && dots == other.dots;
  }
};

void PrintTo(const Item& item, std::ostream* out) {
  *out << Utf16ToUtf8(item.path) << (item.directory ? " dir" : "") << (item.dots ? " dots" : "");
}

// The same tree of Windows paths, built where a backend reads it. The base
// folder is named Data; its sibling Work is the current folder.
class FindTree {
 public:
  virtual ~FindTree() = default;
  virtual std::u16string Base() const = 0;
  // A drive letter and colon that names no drive.
  virtual std::u16string AbsentDrive() const = 0;
  // Full paths; the folders on the way are made as needed.
  virtual void AddFile(const std::u16string& path) = 0;
  virtual void AddFolder(const std::u16string& path) = 0;
  // A trailing backslash makes a folder.
  void Add(const std::u16string& path) {
    if (path.back() == u'\\') AddFolder(path.substr(0, path.size() - 1));
    else AddFile(path);
  }
  // False where the backend cannot make a folder that fails to list.
  virtual bool FailFolder(const std::u16string& path) = 0;
  // True when the drive holds nothing but what was added.
  virtual bool OwnsDrive() const = 0;
  // True when items come in the order added; a disk keeps its own order.
  virtual bool ListsInOrderAdded() const = 0;
  virtual FileFinder& Finder() = 0;

  // "$" stands for the base, "%" for the base with its ASCII letters in the
  // other case, "!" for the absent drive.
  std::u16string Expand(const std::u16string& text) const {
    std::u16string out;
    for (char16_t c : text) {
      if (c == u'$') {
        out += Base();
      } else if (c == u'%') {
        for (char16_t b : Base()) {
          if (b >= u'a' && b <= u'z') b = static_cast<char16_t>(b - 32);
          else if (b >= u'A' && b <= u'Z') b = static_cast<char16_t>(b + 32);
          out += b;
        }
      } else if (c == u'!') {
        out += AbsentDrive();
      } else {
        out += c;
      }
    }
    return out;
  }
};

class MemoryTree : public FindTree {
 public:
  std::u16string Base() const override { return u"C:\\Data"; }
  std::u16string AbsentDrive() const override { return u"D:"; }
  void AddFile(const std::u16string& path) override { m_tree.AddFile(path); }
  void AddFolder(const std::u16string& path) override { m_tree.AddFolder(path); }
  bool FailFolder(const std::u16string& path) override {
    m_tree.FailFolder(path);
    return true;
  }
  bool OwnsDrive() const override { return true; }
  bool ListsInOrderAdded() const override { return true; }
  FileFinder& Finder() override { return m_tree; }

 private:
  MemoryFileTree m_tree{u"C:\\Work"};
};

#ifdef _WIN32
std::wstring Extended(const std::u16string& path) { return L"\\\\?\\" + std::wstring(path.begin(), path.end()); }

// Everything is made through "\\?\" names, so that folders near the length
// limit can be made too, and removed the same way.
class DiskTree : public FindTree {
 public:
  DiskTree() {
    m_base = m_dir.Text() + u"\\Data";
    const std::u16string work = m_dir.Text() + u"\\Work";
    CreateDirectoryW(Extended(m_base).c_str(), nullptr);
    CreateDirectoryW(Extended(work).c_str(), nullptr);
    GetCurrentDirectoryW(MAX_PATH, m_saved);
    m_entered = SetCurrentDirectoryW(std::wstring(work.begin(), work.end()).c_str()) != FALSE;
  }
  ~DiskTree() override {
    // The current folder is left before the folder can go.
    SetCurrentDirectoryW(m_saved);
    for (auto it = m_made.rbegin(); it != m_made.rend(); ++it) {
      if (!DeleteFileW(Extended(*it).c_str())) RemoveDirectoryW(Extended(*it).c_str());
    }
  }
  bool Entered() const { return m_entered; }

  std::u16string Base() const override { return m_base; }
  std::u16string AbsentDrive() const override {
    const DWORD drives = GetLogicalDrives();
    for (int letter = 25; letter >= 3; --letter) {
      if (!(drives & (1u << letter))) return std::u16string(1, static_cast<char16_t>(u'A' + letter)) + u":";
    }
    return u"";
  }
  void AddFile(const std::u16string& path) override {
    MakeParents(path);
    HANDLE file = CreateFileW(Extended(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << Utf16ToUtf8(path);
    CloseHandle(file);
    m_made.push_back(path);
  }
  void AddFolder(const std::u16string& path) override {
    MakeParents(path);
    ASSERT_TRUE(CreateDirectoryW(Extended(path).c_str(), nullptr)) << Utf16ToUtf8(path);
    m_made.push_back(path);
  }
  // The tests may run as an administrator (root under Wine), whom no folder
  // refuses.
  bool FailFolder(const std::u16string&) override { return false; }
  bool OwnsDrive() const override { return false; }
  bool ListsInOrderAdded() const override { return false; }
  FileFinder& Finder() override { return m_finder; }

 private:
  void MakeParents(const std::u16string& path) {
    for (size_t pos = path.find(u'\\', m_base.size() + 1); pos != std::u16string::npos;
         pos = path.find(u'\\', pos + 1)) {
      if (CreateDirectoryW(Extended(path.substr(0, pos)).c_str(), nullptr)) m_made.push_back(path.substr(0, pos));
    }
  }

  test::TempDir m_dir;
  std::u16string m_base;
  std::vector<std::u16string> m_made;
  wchar_t m_saved[MAX_PATH] = {};
  bool m_entered = false;
  Win32FileFinder m_finder;
};
#endif

struct Backend {
  const char* name;
  std::function<std::unique_ptr<FindTree>()> make;
};

void PrintTo(const Backend& backend, std::ostream* out) { *out << backend.name; }

struct FileFindContract : ::testing::TestWithParam<Backend> {
  std::unique_ptr<FindTree> NewTree() const { return GetParam().make(); }
};

// The walk's loop: every item once, the last one included.
std::vector<Item> Enumerate(FileFind& find) {
  std::vector<Item> items;
  bool more = true;
  while (more) {
    more = find.FindNextFile();
    items.push_back({find.GetFilePath(), find.IsDirectory(), find.IsDots()});
  }
  return items;
}

std::vector<Item> Sorted(std::vector<Item> items) {
  std::sort(items.begin(), items.end());
  return items;
}

TEST_P(FileFindContract, PatternsListWhatTheyMatch) {
  struct Case {
    const char* what;
    std::vector<std::u16string> added;  // a trailing backslash makes a folder
    std::u16string failing;             // a folder that fails to list
    std::u16string pattern;
    std::vector<Item> items;  // none: FindFile fails
  };
  const std::vector<std::u16string> mixed = {u"$\\Read.TXT", u"$\\b.png", u"$\\noext",
                                             u"%\\SUB\\x"};  // the same folder, spelled otherwise
  const Case cases[] = {
      {"dots, then files and folders",
       {u"$\\z.txt", u"$\\sub\\", u"$\\a"},
       u"",
       u"$//*.*",
       {{u"$\\.", true, true}, {u"$\\..", true, true}, {u"$\\z.txt", false, false}, {u"$\\sub", true, false},
        {u"$\\a", false, false}}},
      {"the only match", {u"$\\a.txt"}, u"", u"$\\a*", {{u"$\\a.txt", false, false}}},
      {"a mask in the other case, the folder spelled as the pattern spells it",
       mixed,
       u"",
       u"%\\*.txt",
       {{u"%\\Read.TXT", false, false}}},
      {"one unit for \"?\", without regard to case", mixed, u"", u"$\\?.PNG", {{u"$\\b.png", false, false}}},
      {"relative to the current folder",
       mixed,
       u"",
       u"..\\Data\\sub\\*",
       {{u"$\\sub\\.", true, true}, {u"$\\sub\\..", true, true}, {u"$\\sub\\x", false, false}}},
      {"\"*.*\" takes names without a dot",
       mixed,
       u"",
       u"$\\*.*",
       {{u"$\\.", true, true}, {u"$\\..", true, true}, {u"$\\Read.TXT", false, false}, {u"$\\b.png", false, false},
        {u"$\\noext", false, false}, {u"$\\SUB", true, false}}},
      {"a missing folder", {u"$\\a.txt"}, u"", u"$\\Missing//*.*", {}},
      {"a file taken for a folder", {u"$\\a.txt"}, u"", u"$\\a.txt//*.*", {}},
      {"a folder that fails to list", {u"$\\a.txt", u"$\\locked\\"}, u"$\\locked", u"$\\locked//*.*", {}},
      {"a drive that is not there", {u"$\\a.txt"}, u"", u"!\\//*.*", {}},
      {"no name matches", {u"$\\a.txt"}, u"", u"$\\*.png", {}},
  };
  for (const Case& c : cases) {
    CASE_TRACE(c.what);
    const std::unique_ptr<FindTree> tree = NewTree();
    for (const std::u16string& path : c.added) tree->Add(tree->Expand(path));
    if (!c.failing.empty() && !tree->FailFolder(tree->Expand(c.failing))) continue;
    const std::unique_ptr<FileFind> find = tree->Finder().NewFind();
    const bool found = find->FindFile(tree->Expand(c.pattern));
    EXPECT_EQ(found, !c.items.empty());
    if (!found || c.items.empty()) continue;
    EXPECT_EQ(find->GetFilePath(), u"");  // fetched, not yet current
    EXPECT_FALSE(find->IsDirectory());
    const std::vector<Item> items = Enumerate(*find);
    std::vector<Item> expected;
    for (const Item& item : c.items) expected.push_back({tree->Expand(item.path), item.directory, item.dots});
    if (tree->ListsInOrderAdded()) {
      EXPECT_EQ(items, expected);
    } else {
      EXPECT_EQ(Sorted(items), Sorted(expected));
    }
    // Once the last item is current there is nothing more, and it stays current.
    EXPECT_FALSE(find->FindNextFile());
    EXPECT_EQ(find->GetFilePath(), items.back().path);
  }
}

TEST_P(FileFindContract, PatternsOf260UnitsOrMoreFail) {
  const std::unique_ptr<FindTree> tree = NewTree();
  const std::u16string base = tree->Base();
  tree->AddFile(base + u"\\a.txt");
  const std::u16string longFolder = base + u"\\" + std::u16string(255 - base.size() - 1, u'x');
  tree->AddFile(longFolder + u"\\a.txt");
  struct Case {
    const char* what;
    std::u16string pattern;
    bool found;
  };
  // However many separators make up the length.
  const Case cases[] = {
      {"259 units, padded with separators", base + std::u16string(259 - base.size() - 3, u'\\') + u"*.*", true},
      {"260 units, padded with separators", base + std::u16string(260 - base.size() - 3, u'\\') + u"*.*", false},
      {"259 units, a long folder", longFolder + u"\\*.*", true},
      {"260 units, a long folder", longFolder + u"\\\\*.*", false},
  };
  const std::unique_ptr<FileFind> find = tree->Finder().NewFind();
  for (const Case& c : cases) {
    CASE_TRACE(c.what);
    EXPECT_EQ(find->FindFile(c.pattern), c.found);
  }
}

TEST_P(FileFindContract, DriveRootHasNoDotsAndOneBackslashAfterTheDrive) {
  const std::unique_ptr<FindTree> tree = NewTree();
  const std::u16string base = tree->Base();
  tree->AddFile(base + u"\\a.txt");
  const std::u16string drive = base.substr(0, 2);
  const Item top = {base.substr(0, base.find(u'\\', 3)), true, false};
  const std::unique_ptr<FileFind> find = tree->Finder().NewFind();
  ASSERT_TRUE(find->FindFile(drive + u"\\//*.*"));
  const std::vector<Item> items = Enumerate(*find);
  for (const Item& item : items) {
    CASE_TRACE(Utf16ToUtf8(item.path));
    EXPECT_EQ(item.path.substr(0, 3), drive + u"\\");
    EXPECT_EQ(item.path.find(u'\\', 3), std::u16string::npos);
    EXPECT_FALSE(item.dots);
  }
  if (tree->OwnsDrive()) {
    EXPECT_EQ(items, std::vector<Item>{top});
  } else {
    EXPECT_NE(std::find(items.begin(), items.end(), top), items.end());
  }
}

std::string BackendName(const ::testing::TestParamInfo<Backend>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Memory, FileFindContract,
                         ::testing::Values(Backend{"MemoryFileTree", [] {
                                                     return std::unique_ptr<FindTree>(new MemoryTree);
                                                   }}),
                         BackendName);

#ifdef _WIN32
INSTANTIATE_TEST_SUITE_P(Win32, FileFindContract,
                         ::testing::Values(Backend{"Win32FileFinder", []() -> std::unique_ptr<FindTree> {
                                                     auto tree = std::make_unique<DiskTree>();
                                                     EXPECT_TRUE(tree->Entered());
                                                     return tree;
                                                   }}),
                         BackendName);
#endif

}  // namespace
}  // namespace tarnwick
