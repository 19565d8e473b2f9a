// Folder gathering on real folders; the enumeration beneath it is held to
// the same contract as the in-memory one in FileFindContractTest.
#include <gtest/gtest.h>
#include <windows.h>
#undef FindNextFile

#include <algorithm>
#include <string>
#include <vector>

#include "entries/FolderGathering.h"
#include "platform/Text.h"
#include "platform/headless/ScriptedMessageBoxes.h"
#include "platform/win32/FileFind_win.h"
#include "platform/win32/Win32Helpers_win.h"
#include "support/TempDir.h"

namespace tarnwick {
namespace {

using Paths = std::vector<std::u16string>;

std::u16string Replace(std::u16string text, const std::u16string& from, const std::u16string& to) {
  for (size_t pos = text.find(from); pos != std::u16string::npos; pos = text.find(from, pos + to.size())) {
    text.replace(pos, from.size(), to);
  }
  return text;
}

Paths Sorted(Paths paths) {
  std::sort(paths.begin(), paths.end());
  return paths;
}

// dir comes first because base is read from it, and so it is also destroyed last. TearDown runs
// before any member is destroyed, while the paths in attributed still exist.
struct RealFolderFixture : ::testing::Test {
  test::TempDir dir;
  const std::u16string base = dir.Text();
  std::vector<std::u16string> attributed;  // cleared before the folder is removed
  Win32FileFinder finder;
  ScriptedMessageBoxes boxes;

  void SetUp() override { ASSERT_EQ(base.find(u'/'), std::u16string::npos) << Utf16ToUtf8(base); }
  void TearDown() override {
    for (const std::u16string& path : attributed) SetFileAttributesW(Wide(path), FILE_ATTRIBUTE_NORMAL);
  }

  // Makes the last folder of the path only; its parent must exist already.
  std::u16string Folder(const std::u16string& relative) {
    const std::u16string path = base + u"\\" + relative;
    CreateDirectoryW(Wide(path), nullptr);
    return path;
  }
  std::u16string File(const std::u16string& relative, const std::string& bytes = "x") {
    return dir.Write(relative, bytes);
  }
  void Attribute(const std::u16string& path, DWORD attributes) {
    ASSERT_TRUE(SetFileAttributesW(Wide(path), attributes)) << Utf16ToUtf8(path);
    // Noted before the flags are read back, so that TearDown resets the path even when the check
    // below fails.
    attributed.push_back(path);
    const DWORD now = GetFileAttributesW(Wide(path));
    // Wine keeps no read-only flag on folders (Windows does, and ignores it
    // when listing them); every other flag must have taken, or the fixture
    // would prove nothing.
    if ((now & FILE_ATTRIBUTE_DIRECTORY) && attributes == FILE_ATTRIBUTE_READONLY) return;
    ASSERT_EQ(now & attributes, attributes) << Utf16ToUtf8(path);
  }

  // Each call fills a fresh table, but boxes is shared and keeps what it was shown, so one check
  // at the end of a test covers every gathering before it.
  Paths Gather(const std::u16string& folder) {
    const std::u16string root;
    NullLineSink list;
    EntryTable table{root, list};
    FolderGathering gathering{table, finder, boxes};
    gathering.ScanFolder(folder);
    // Entries are counted from slot 1: three files lie in slots 1 to 3, and the range ends before
    // slot 4.
    return {table.m_fullPaths.begin() + 1, table.m_fullPaths.begin() + 1 + table.m_entryCount};
  }
};

TEST_F(RealFolderFixture, GathersEveryKindOfFileAndEntersEveryKindOfFolder) {
  Paths expected = {File(u"a.txt"), File(u"empty.bin", ""), File(u"noext"), File(u"hidden.txt"),
                    File(u"system.dat"), File(u"readonly.txt"), File(u"资源\\图片\\角色.png"),
                    File(u"hid\\in hidden folder.txt"), File(u"sys\\in system folder"),
                    File(u"ro\\in read-only folder.txt"), File(u"资源\\音乐.ogg")};
  Folder(u"only dots");
  // Flags are set only once all files are written, since hid, sys and ro come into being with the
  // files inside them.
  Attribute(base + u"\\hidden.txt", FILE_ATTRIBUTE_HIDDEN);
  Attribute(base + u"\\system.dat", FILE_ATTRIBUTE_SYSTEM);
  Attribute(base + u"\\readonly.txt", FILE_ATTRIBUTE_READONLY);
  Attribute(base + u"\\hid", FILE_ATTRIBUTE_HIDDEN);
  Attribute(base + u"\\sys", FILE_ATTRIBUTE_SYSTEM);
  Attribute(base + u"\\ro", FILE_ATTRIBUTE_READONLY);

  const Paths gathered = Gather(base);
  EXPECT_EQ(Sorted(gathered), Sorted(expected));
  EXPECT_TRUE(boxes.Shown().empty());

  // Depth first: whatever order the folder reports, each subfolder's files
  // come together, before anything that follows the subfolder.
  for (const std::u16string folder : {u"\\资源\\", u"\\资源\\图片\\", u"\\hid\\", u"\\sys\\", u"\\ro\\"}) {
    std::vector<size_t> inside;
    for (size_t i = 0; i < gathered.size(); ++i) {
      // The closing backslash in folder matters: without it \hid would also match hidden.txt, and
      // \sys would match system.dat.
      if (gathered[i].compare(0, base.size() + folder.size(), base + folder) == 0) inside.push_back(i);
    }
    ASSERT_FALSE(inside.empty());
    // Indices were added in ascending order, so they are consecutive when the span equals the
    // count: 4 and 5 give 2 for two files, 4 and 6 give 3 and fail.
    EXPECT_EQ(inside.back() - inside.front() + 1, inside.size()) << Utf16ToUtf8(folder);
  }
}

TEST_F(RealFolderFixture, FolderTextSpellingsGiveSingleBackslashes) {
  const Paths expected = {File(u"a.txt"), File(u"sub\\b.txt"), File(u"中文目录\\c.txt")};
  const std::u16string forward = Replace(base, u"\\", u"/");
  const std::u16string doubled = Replace(base, u"\\", u"\\\\");
  for (const std::u16string& folder : {base + u"\\", forward, forward + u"/", doubled, doubled + u"\\\\",
                                       base + u"\\.", base + u"\\sub\\..", base + u"\\\\sub/..\\"}) {
    // The expected paths keep the spelling of base, so slashes, doubled separators and dot parts
    // must all be gone from the gathered text.
    EXPECT_EQ(Sorted(Gather(folder)), Sorted(expected)) << Utf16ToUtf8(folder);
  }
  EXPECT_EQ(Gather(base + u"\\中文目录"), Paths{expected[2]});

  // A relative folder text resolves against the current directory.
  wchar_t saved[MAX_PATH];
  ASSERT_NE(GetCurrentDirectoryW(MAX_PATH, saved), 0u);
  ASSERT_TRUE(SetCurrentDirectoryW(Wide(base + u"\\sub")));
  const Paths relative = Gather(u"..\\中文目录");
  // Restored before anything is checked, because Windows does not remove a folder that is a
  // process's current one.
  SetCurrentDirectoryW(saved);
  EXPECT_EQ(relative, Paths{expected[2]});
  EXPECT_TRUE(boxes.Shown().empty());
}

TEST_F(RealFolderFixture, FolderOfMoreThan254CodeUnitsIsSkippedAndItsSiblingsGathered) {
  // Made through \\?\ names: the ordinary ones stop short of these lengths.
  const std::u16string walked = base + u"\\" + std::u16string(254 - base.size() - 1, u'w');
  const std::u16string skipped = base + u"\\" + std::u16string(255 - base.size() - 1, u's');
  std::vector<std::u16string> made;
  for (const std::u16string& folder : {walked, skipped}) {
    ASSERT_TRUE(CreateDirectoryW(Wide(u"\\\\?\\" + folder), nullptr));
    const std::u16string file = u"\\\\?\\" + folder + u"\\in.txt";
    HANDLE handle = CreateFileW(Wide(file), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);
    CloseHandle(handle);
    // File first, then its folder: the removal below goes through made in pairs, and a folder must
    // be empty to be removed.
    made.push_back(file);
    made.push_back(u"\\\\?\\" + folder);
  }
  const Paths expected = {File(u"a.txt"), File(u"sub\\b.txt"), walked + u"\\in.txt"};

  const Paths gathered = Gather(base);
  for (size_t i = 0; i < made.size(); i += 2) {
    DeleteFileW(Wide(made[i]));
    RemoveDirectoryW(Wide(made[i + 1]));
  }
  EXPECT_EQ(Sorted(gathered), Sorted(expected));
  // The folder that is too long is passed over without a message box.
  EXPECT_TRUE(boxes.Shown().empty());
}

}  // namespace
}  // namespace tarnwick
