// What the CLI's gathering stores on Windows: the names the system keeps
// for the files found, however a path was typed, and links that loop back
// refused by folder identity. Run under Wine here; a Unix symbolic link in
// the Wine drive stands in for a Windows link, which Wine cannot make.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <string>

#include "cli/common/Gather.h"
#include "platform/win32/Win32Helpers_win.h"
#include "support/CaseTrace.h"
#include "support/TempDir.h"
#include "support/UnixSide.h"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;

std::u16string Text(const wchar_t* wide) { return std::u16string(wide, wide + wcslen(wide)); }

using test::StartUnix;
using test::UnixPath;

bool AwaitExists(const std::u16string& path, bool exists) {
  for (int i = 0; i < 200; ++i) {
    if ((GetFileAttributesW(Wide(path)) != INVALID_FILE_ATTRIBUTES) == exists) return true;
    Sleep(50);
  }
  return false;
}

// A folder link at `link` to `target` (relative to the link's folder): under
// Wine a Unix symbolic link, elsewhere a Windows one where this account may
// make it. False when none could be made.
bool MakeFolderLink(const std::u16string& link, const std::wstring& target) {
  const std::wstring unixLink = UnixPath(link);
  if (unixLink.empty()) {
    std::wstring windowsTarget = target;
    for (wchar_t& c : windowsTarget) {
      if (c == L'/') c = L'\\';
    }
    // Looked up: the build targets systems older than symbolic links.
    using CreateLink = BOOLEAN(WINAPI*)(const wchar_t*, const wchar_t*, DWORD);
    const auto createLink = reinterpret_cast<CreateLink>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "CreateSymbolicLinkW")));
    const DWORD kDirectoryLink = 1;
    return createLink && createLink(Wide(link), windowsTarget.c_str(), kDirectoryLink) &&
           GetFileAttributesW(Wide(link)) != INVALID_FILE_ATTRIBUTES;
  }
  return StartUnix(L"/bin/ln -s \"" + target + L"\" \"" + unixLink + L"\"") && AwaitExists(link, true);
}

// Removed as a link, never by walking through it.
bool RemoveFolderLink(const std::u16string& link) {
  const std::wstring unixLink = UnixPath(link);
  if (unixLink.empty()) return RemoveDirectoryW(Wide(link)) != 0;
  return StartUnix(L"/bin/rm -f \"" + unixLink + L"\"") && AwaitExists(link, false);
}

struct GatherWin32 : ::testing::Test {
  test::TempDir dir;
  std::u16string root = dir.Text() + u"\\Game";

  GatherWin32() {
    dir.Write(u"Game\\Sub\\b.txt", "b");
    dir.Write(u"Game\\A Long Folder Name\\c.txt", "c");
    dir.Write(u"Game\\top.txt", "t");
  }

  GatherResult Run(std::vector<std::u16string> paths) {
    GatherRequest request;
    request.root = root;
    request.paths = std::move(paths);
    return Gather(request);
  }
};

TEST_F(GatherWin32, TypedSpellingsStoreTheNamesOnDiskOnce) {
  wchar_t shortPath[1024];
  const std::u16string longFolder = root + u"\\A Long Folder Name";
  const DWORD length = GetShortPathNameW(Wide(longFolder), shortPath, 1024);
  ASSERT_GT(length, 0u);
  const std::u16string shortFull = Text(shortPath);
  // Wine always makes one; a volume without 8.3 names gives the long name
  // back, and those cases then try the long name.
  const std::u16string shortName = shortFull.substr(shortFull.rfind(u'\\') + 1);

  using Names = std::vector<std::u16string>;
  const Names sub = {u"Sub\\b.txt"};
  const Names longName = {u"A Long Folder Name\\c.txt"};
  const struct {
    Names given;
    Names stored;
  } cases[] = {
      {{u"sub."}, sub},
      {{u"SUB"}, sub},
      {{u"sub "}, sub},
      {{u"sub. ."}, sub},
      {{u"sub.\\B.TXT"}, sub},
      {{u"SUB\\b.txt "}, sub},
      {{root + u"\\sUb"}, sub},
      {{u"sub", u"SUB", u"Sub\\B.txt", u"sub.\\b.txt"}, sub},
      {{u"TOP.TXT."}, {u"top.txt"}},
      {{u"a long folder name"}, longName},
      {{shortName}, longName},
      {{shortName + u"\\C.TXT"}, longName},
      {{shortName, u"A Long Folder Name\\c.txt"}, longName},
  };
  for (const auto& c : cases) {
    CASE_TRACE(std::string(c.given[0].begin(), c.given[0].end()));
    const GatherResult result = Run(c.given);
    ASSERT_EQ(result.code, kExitOk) << result.error;
    Names stored;
    for (const GatheredFile& file : result.files) stored.push_back(file.storedName);
    EXPECT_EQ(stored, c.stored);
  }
}

TEST_F(GatherWin32, SpellingsThatNameNoFileAreRefusedWithAReason) {
  const struct {
    std::u16string given;
    const char* says;
  } cases[] = {
      {u"s*", "cannot have"},
      {u"Sub\\?.txt", "cannot have"},
      {u"su<", "cannot have"},
      {u"nothing.", "does not exist"},
      {u"Sub\\b.txt\\more", "does not exist"},
  };
  for (const auto& c : cases) {
    const GatherResult result = Run({c.given});
    EXPECT_EQ(result.code, kExitBadInput);
    EXPECT_NE(result.error.find(c.says), std::string::npos) << result.error;
  }
}

TEST_F(GatherWin32, LinksLoopingBackAreRefusedByFolderIdentity) {
  const struct {
    const char16_t* link;
    const wchar_t* target;
    const char* says;  // empty: walked under the link's name
  } cases[] = {
      {u"loop", L".", "leads back"},
      {u"Sub\\up", L"..", "leads back"},
      {u"Sub\\self", L"../Sub", "leads back"},
      {u"Sub\\deep\\root", L"../../../Game", "leads back"},
      {u"other", L"A Long Folder Name", ""},
  };
  for (const auto& c : cases) {
    CASE_TRACE(std::string(c.link, c.link + std::char_traits<char16_t>::length(c.link)));
    const std::u16string link = root + u"\\" + c.link;
    fs::create_directories(test::ToPath(link).parent_path());
    if (!MakeFolderLink(link, c.target)) GTEST_SKIP() << "no folder link can be made here";
    const GatherResult result = Run({});
    if (*c.says) {
      EXPECT_EQ(result.code, kExitBadInput) << result.error;
      EXPECT_NE(result.error.find(c.says), std::string::npos) << result.error;
    } else {
      ASSERT_EQ(result.code, kExitOk) << result.error;
      size_t viaLink = 0;
      for (const GatheredFile& file : result.files) viaLink += file.storedName == u"other\\c.txt";
      EXPECT_EQ(viaLink, 1u);
    }
    // A link left behind would send the clean-up round the loop.
    ASSERT_TRUE(RemoveFolderLink(link));
  }
}

}  // namespace
}  // namespace tarnwick
