// Extraction on Windows: links and junctions in the folder, names the file
// system folds together, short names and path limits. Under Wine, Unix
// symbolic links inside the Wine drive stand in for junctions.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/ExtractFixture.h"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;
using test::ExtractFixture;
using test::Tree;

bool UnderWine() { return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr; }

// Wine's name for a folder that exists, as its Unix path.
std::string UnixPath(const fs::path& path) {
  using ToUnix = char*(CDECL*)(LPCWSTR);
  const auto toUnix = reinterpret_cast<ToUnix>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
  char* unix = toUnix ? toUnix(path.c_str()) : nullptr;
  const std::string text = unix ? unix : "";
  if (unix) HeapFree(GetProcessHeap(), 0, unix);
  return text;
}

// A link to an existing folder at link: a Unix symbolic link under Wine,
// which Wine shows as a reparse point, and a directory symbolic link on
// Windows. A relative target is kept relative.
bool MakeFolderLink(const fs::path& link, const fs::path& target) {
  if (!UnderWine()) {
    // Vista and later; directory link, allowed without elevation where the system lets it.
    using MakeLink = BOOLEAN(WINAPI*)(LPCWSTR, LPCWSTR, DWORD);
    const auto make = reinterpret_cast<MakeLink>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "CreateSymbolicLinkW")));
    return make && make(link.c_str(), target.c_str(), 0x1 | 0x2) != 0;
  }
  const std::string folder = UnixPath(link.parent_path());
  std::string to = target.is_absolute() ? UnixPath(target.parent_path()) + "/" + target.filename().string()
                                        : target.generic_string();
  if (folder.empty() || to.empty()) return false;
  std::wstring command = L"ln -s " + fs::path(to).wstring() + L" " +
                         fs::path(folder + "/" + link.filename().string()).wstring();
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(L"Z:\\bin\\ln", &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &process)) {
    return false;
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  // Wine does not wait for a Unix program: wait for the link to show.
  for (int wait = 0; wait < 100; ++wait) {
    if (GetFileAttributesW(link.c_str()) != INVALID_FILE_ATTRIBUTES) return true;
    Sleep(50);
  }
  return false;
}

// Removes a link made by MakeFolderLink, never what it leads to.
void RemoveFolderLink(const fs::path& link) {
  if (!UnderWine()) {
    RemoveDirectoryW(link.c_str());
    return;
  }
  const std::string folder = UnixPath(link.parent_path());
  if (folder.empty()) return;
  std::wstring command = L"rm -f " + fs::path(folder + "/" + link.filename().string()).wstring();
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(L"Z:\\bin\\rm", &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &process)) {
    return;
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  for (int wait = 0; wait < 100 && GetFileAttributesW(link.c_str()) != INVALID_FILE_ATTRIBUTES; ++wait) Sleep(50);
}

struct LinkFixture : ExtractFixture {
  fs::path elsewhere = dir.Path() / "elsewhere";
  std::vector<fs::path> links;
  void SetUp() override { fs::create_directories(elsewhere); }
  // Removing the folder would follow the links on Windows.
  void TearDown() override {
    for (const fs::path& link : links) RemoveFolderLink(link);
  }
  void Link(const fs::path& at, const fs::path& target) {
    fs::create_directories(at.parent_path());
    if (!MakeFolderLink(at, target)) GTEST_SKIP() << "cannot make a link here";
    links.push_back(at);
  }
};

// Whatever kind of link, and under whatever spelling of its name, an entry
// that would pass through it is refused before anything is written; with
// --force no file outside is replaced.
TEST_F(LinkFixture, LinksInTheFolderAreRefusedBeforeAnyWrite) {
  const struct {
    const char* link;
    const char* target;  // empty: a folder outside DIR
    std::u16string entry;
  } cases[] = {
      {"sub", "", u"sub\\pwn.txt"},      {"sub", "", u"SUB\\pwn.txt"}, {"sub", "", u"sub\\victim"},
      {"a\\b", "", u"a\\b\\pwn.txt"}, {"up", "..", u"up\\pwn.txt"},  {"deep", "", u"Deep\\x\\y\\pwn.txt"},
  };
  int round = 0;
  for (const auto& c : cases) {
    for (const bool force : {false, true}) {
      out = dir.Path() / ("out" + std::to_string(++round));
      elsewhere = dir.Path() / ("elsewhere" + std::to_string(round));
      fs::create_directories(elsewhere);
      WriteText(elsewhere / "victim", "keep");
      Link(out / c.link, *c.target ? fs::path(c.target) : elsewhere);
      if (HasFatalFailure() || IsSkipped()) return;
      WritePackage({{u"first.txt", "first"}, {c.entry, "escaped"}});
      const std::set<fs::path> before = Tree(elsewhere);
      EXPECT_EQ(Extract(force ? std::vector<std::u16string>{u"--force"} : std::vector<std::u16string>{}), 1)
          << c.link << " " << std::string(c.entry.begin(), c.entry.end());
      EXPECT_NE(console.err.find("is a link"), std::string::npos) << console.err;
      EXPECT_EQ(Tree(elsewhere), before);
      EXPECT_EQ(Content(elsewhere / "victim"), "keep");
      EXPECT_FALSE(fs::exists(out / "first.txt")) << "nothing is written when one entry is refused";
    }
  }
}

// A link that leads nowhere is refused as well. Wine shows such a link to no
// Windows call, so there it is met only when its folder is made; on Windows
// it is seen with the other checks.
TEST_F(LinkFixture, ADanglingLinkOnThePathIsRefused) {
  fs::create_directories(dir.Path() / "nothing");
  Link(out / "gone", dir.Path() / "nothing");
  if (HasFatalFailure() || IsSkipped()) return;
  fs::remove(dir.Path() / "nothing");
  WritePackage({{u"first.txt", "first"}, {u"gone\\pwn.txt", "escaped"}});
  EXPECT_EQ(Extract({u"--force"}), 1);
  EXPECT_NE(console.err.find("is a link"), std::string::npos) << console.err;
  EXPECT_FALSE(fs::exists(dir.Path() / "nothing"));
  if (!UnderWine()) {
    EXPECT_FALSE(fs::exists(out / "first.txt"));
  }
}

// A link put in place of a folder after the checks, before a later entry is
// written, refuses that entry.
TEST_F(LinkFixture, ALinkMadeDuringExtractionIsRefused) {
  WritePackage({{u"sub\\a.txt", "a"}, {u"sub\\b.txt", "b"}, {u"c.txt", "c"}});
  bool linked = false;
  test::BeforeWriteHook hook([&](const std::u16string& name) {
    if (name != u"sub\\b.txt") return;
    fs::rename(out / "sub", out / "moved");
    linked = MakeFolderLink(out / "sub", elsewhere);
    if (linked) links.push_back(out / "sub");
  });
  const int code = Extract();
  if (!linked) GTEST_SKIP() << "cannot make a link here";
  EXPECT_EQ(code, 1);
  EXPECT_NE(console.err.find("is a link"), std::string::npos) << console.err;
  EXPECT_TRUE(fs::is_empty(elsewhere));
  EXPECT_EQ(Content(out / "moved" / "a.txt"), "a");
  EXPECT_EQ(Content(out / "c.txt"), "c");
}

// Names the file system takes as one, by the system's own comparison, are
// refused up front, files and folders alike.
TEST_F(ExtractFixture, NamesTheFileSystemFoldsTogetherAreRefusedBeforeAnyWrite) {
  const std::vector<std::pair<std::u16string, std::u16string>> pairs = {
      {u"\u0490.txt", u"\u0491.txt"},          {u"\u0178.txt", u"\u00FF.txt"},
      {u"\u1EA0.txt", u"\u1EA1.txt"},          {u"\u0531.txt", u"\u0561.txt"},
      {u"\u2160.txt", u"\u2170.txt"},          {u"\u24B6.txt", u"\u24D0.txt"},
      {u"\u0531\\x.txt", u"\u0561\\x.txt"},    {u"\u0490\\a", u"\u0491"},
  };
  for (const auto& [a, b] : pairs) {
    WritePackage({{a, "1"}, {b, "2"}});
    EXPECT_EQ(Extract(), 1) << console.out;
    EXPECT_NE(console.err.find("refusing"), std::string::npos) << console.err;
    EXPECT_FALSE(fs::exists(out)) << console.out;
  }
}

// An entry through another entry's short name reaches the same folder. On
// Windows the short names end in "~" and digits and are refused up front;
// Wine's have other letters after the "~", and there the file already made
// is what stops the second one: no file of the run is ever replaced.
TEST_F(ExtractFixture, AShortNameNeverReplacesAFileOfTheSameRun) {
  const fs::path scratch = dir.Path() / "scratch" / "longfoldername";
  fs::create_directories(scratch);
  std::wstring shortPath(1024, L'\0');
  const DWORD length = GetShortPathNameW(scratch.c_str(), &shortPath[0], static_cast<DWORD>(shortPath.size()));
  shortPath.resize(length);
  const std::wstring shortName = fs::path(shortPath).filename().wstring();
  if (length == 0 || shortName == L"longfoldername") GTEST_SKIP() << "no short names here";
  const std::u16string alias(shortName.begin(), shortName.end());
  WritePackage({{u"longfoldername\\a.txt", "1"}, {alias + u"\\a.txt", "2"}});
  EXPECT_EQ(Extract(), 1) << console.out;
  EXPECT_NE(console.err.find("refusing"), std::string::npos) << console.err;
  if (fs::exists(out / "longfoldername" / "a.txt")) {
    EXPECT_EQ(Content(out / "longfoldername" / "a.txt"), "1");
  }
  WritePackage({{alias + u"\\a.txt", "2"}});
  if (!UnderWine()) {
    EXPECT_EQ(Extract(), 1) << "a short-name shape is refused on its own";
  }
}

// Every path below the folder is used in its "\\?\" form, so the limit is
// 32767 units however Wine or the system's MAX_PATH behaves.
TEST_F(ExtractFixture, APathLongerThanWindowsTakesIsRefusedBeforeAnyWrite) {
  // Just past the limit with "\\?\\", the folder and a separator before it.
  const size_t wanted = 32767 - 4 - fs::absolute(out).wstring().size();
  std::u16string name;
  while (name.size() + 201 < wanted) name += std::u16string(200, u'p') + u"\\";
  name += std::u16string(wanted - name.size(), u'x');
  WritePackage({{u"first.txt", "first"}, {name, "long"}});
  EXPECT_EQ(Extract(), 1);
  EXPECT_NE(console.err.find("32767"), std::string::npos) << console.err;
  EXPECT_FALSE(fs::exists(out));
}

}  // namespace
}  // namespace tarnwick
