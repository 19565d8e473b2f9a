// Windows path rules as pure functions; in the Windows build each case is also
// checked against GetFullPathNameW itself.
#include <gtest/gtest.h>

#include "platform/FullPath.h"
#include "platform/Text.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace tarnwick {
namespace {

// Checks the path functions on tables of input and expected text, with the current directory
// passed in as an argument so that results do not depend on the machine. FullPath follows the
// Windows rules, PatternFolder gives the folder of a search pattern, and LiteralFullPath resolves
// steps without altering names. In a Windows build the main table also runs through the system's
// own function, so a changed rule has to satisfy both.
struct FullPathCase {
  const char16_t* path;
  const char16_t* full;  // with the current directory C:\Work\Game
};

// Every case here gives the same result from GetFullPathNameW under Wine.
const FullPathCase kCases[] = {
    {u"C:\\Data//*.*", u"C:\\Data\\*.*"},
    {u"C:\\//*.*", u"C:\\*.*"},
    {u"C:/a/b/*.*", u"C:\\a\\b\\*.*"},
    {u"C:\\a\\\\\\b\\*.*", u"C:\\a\\b\\*.*"},
    {u"C:\\a\\.\\b\\..\\c\\*.*", u"C:\\a\\c\\*.*"},
    {u"C:\\..\\..\\a", u"C:\\a"},  // no climbing above the drive root
    {u"C:\\a\\*.*\\..\\b", u"C:\\a\\b"},
    {u"d:\\Mixed\\Case", u"d:\\Mixed\\Case"},
    {u"sub\\x//*.*", u"C:\\Work\\Game\\sub\\x\\*.*"},
    {u".\\x", u"C:\\Work\\Game\\x"},
    {u"..\\x", u"C:\\Work\\x"},
    {u"..\\..\\..\\..\\x", u"C:\\x"},
    {u"\\rooted\\x", u"C:\\rooted\\x"},
    {u"C:rel\\x", u"C:\\Work\\Game\\rel\\x"},
    {u"c:rel", u"C:\\Work\\Game\\rel"},  // same drive, any case: the current directory
    {u"C:", u"C:\\Work\\Game\\"},
    {u"D:rel\\x", u"D:\\rel\\x"},  // another drive: its root
    {u"D:", u"D:\\"},
    {u"\\\\server\\share\\a\\..\\..\\b", u"\\\\server\\share\\b"},
    {u"//server/share/a//b", u"\\\\server\\share\\a\\b"},
    {u"\\\\server\\share", u"\\\\server\\share"},
    {u"\\\\server\\share\\..\\..", u"\\\\server\\share\\"},
    {u"\\\\?\\C:\\a\\..\\b", u"\\\\?\\C:\\b"},
    {u"\\\\.\\C:\\a\\..\\b", u"\\\\.\\C:\\b"},
    {u"C:\\a.\\b\\*.*", u"C:\\a\\b\\*.*"},
    {u"C:\\a \\b", u"C:\\a \\b"},
    {u"C:\\a\\ b", u"C:\\a\\ b"},
    {u"C:\\a\\b.", u"C:\\a\\b"},
    {u"C:\\a\\b. .", u"C:\\a\\b"},
    {u"C:\\a\\b.\\", u"C:\\a\\b\\"},
    {u"C:\\a\\...", u"C:\\a\\"},
    {u"C:\\a\\.. ", u"C:\\a\\"},
    {u"C:\\a\\.b", u"C:\\a\\.b"},
    {u"C:\\a\\..b", u"C:\\a\\..b"},
    {u"C:\\a\\b\\\\", u"C:\\a\\b\\"},
    {u"C:\\a\\.", u"C:\\a"},
    {u"C:\\a\\..", u"C:\\"},
    {u"C:\\a\\.\\", u"C:\\a\\"},
    {u"C:\\a\\..\\", u"C:\\"},
    {u"C:\\.", u"C:\\"},
    {u"C:\\资源\\..\\图片//*.*", u"C:\\图片\\*.*"},
};

TEST(FullPathTest, MakesPathsAbsoluteAsWindowsDoes) {
  for (const FullPathCase& c : kCases) {
    EXPECT_EQ(FullPath(c.path, u"C:\\Work\\Game"), c.full) << Utf16ToUtf8(c.path);
  }
  // An empty path stays empty and does not become the current directory.
  EXPECT_EQ(FullPath(u"", u"C:\\Work"), u"");
  // A current directory given with a trailing backslash or forward slashes.
  EXPECT_EQ(FullPath(u"x", u"C:\\"), u"C:\\x");
  EXPECT_EQ(FullPath(u"x", u"C:/Work/"), u"C:\\Work\\x");
  // A path starting with one backslash keeps only the root of the current directory, which for a
  // share is \\server\share.
  EXPECT_EQ(FullPath(u"\\x", u"\\\\server\\share\\dir"), u"\\\\server\\share\\x");
}

TEST(FullPathTest, PatternFolderEndsInOneBackslash) {
  const FullPathCase cases[] = {
      {u"C:\\Data//*.*", u"C:\\Data\\"},
      {u"C:\\//*.*", u"C:\\"},
      {u"C:\\Data\\\\sub\\//*.*", u"C:\\Data\\sub\\"},
      {u"C:/Data/sub//*.*", u"C:\\Data\\sub\\"},
      {u"sub//*.*", u"C:\\Work\\Game\\sub\\"},
      {u"\\\\server\\share//*.*", u"\\\\server\\share\\"},
  };
  for (const FullPathCase& c : cases) {
    EXPECT_EQ(PatternFolder(c.path, u"C:\\Work\\Game"), c.full) << Utf16ToUtf8(c.path);
  }
  EXPECT_EQ(FolderPart(u"no separator"), u"");
}

TEST(FullPathTest, LiteralFullPathResolvesStepsAndKeepsEveryName) {
  const FullPathCase cases[] = {
      {u"C:\\Data\\name.", u"C:\\Data\\name."},
      {u"C:\\Data\\name ", u"C:\\Data\\name "},
      {u"C:\\sub.\\nul.txt", u"C:\\sub.\\nul.txt"},
      {u"C:/a//b\\.\\c\\..\\COM1.log", u"C:\\a\\b\\COM1.log"},
      {u"C:\\..\\a...", u"C:\\a..."},
      {u"C:\\Data//", u"C:\\Data\\"},
      {u"C:\\", u"C:\\"},
      {u"\\\\server\\share\\x. ", u"\\\\server\\share\\x. "},
      {u"\\\\?\\C:\\kept\\..\\as is", u"\\\\?\\C:\\kept\\..\\as is"},
      {u"\\\\.\\NUL", u"\\\\.\\NUL"},
      // Not absolute: the system's resolution is needed first.
      {u"relative.", u""},
      {u"C:name", u""},
      {u"\\rooted", u""},
      {u"\\\\server", u""},
  };
  for (const FullPathCase& c : cases) EXPECT_EQ(LiteralFullPath(c.path), c.full) << Utf16ToUtf8(c.path);
}

TEST(FullPathTest, RootLength) {
  // The root excludes the backslash after it: 2 units for C: and 14 for \\server\share, with or
  // without a path behind it.
  EXPECT_EQ(RootLength(u"C:\\a"), 2u);
  EXPECT_EQ(RootLength(u"\\\\server\\share\\a"), 14u);
  EXPECT_EQ(RootLength(u"\\\\server\\share"), 14u);
  EXPECT_EQ(RootLength(u"relative"), 0u);
}

#ifdef _WIN32
TEST(FullPathTest, AgreesWithGetFullPathNameW) {
  wchar_t saved[MAX_PATH];
  ASSERT_NE(GetCurrentDirectoryW(MAX_PATH, saved), 0u);
  wchar_t windows[MAX_PATH];
  ASSERT_NE(GetWindowsDirectoryW(windows, MAX_PATH), 0u);
  // The Windows directory is a folder sure to exist, unlike C:\Work\Game. The table's expected
  // texts do not fit it, so FullPath is compared with the system's answer instead.
  ASSERT_TRUE(SetCurrentDirectoryW(windows));
  const std::u16string current(reinterpret_cast<const char16_t*>(windows));
  for (const FullPathCase& c : kCases) {
    wchar_t buffer[1024];
    // On success the length leaves out the terminating null, so it gives the exact extent of the
    // text in the buffer.
    const DWORD length = GetFullPathNameW(reinterpret_cast<const wchar_t*>(c.path), 1024, buffer, nullptr);
    ASSERT_NE(length, 0u) << Utf16ToUtf8(c.path);
    EXPECT_EQ(FullPath(c.path, current), std::u16string(reinterpret_cast<const char16_t*>(buffer), length))
        << Utf16ToUtf8(c.path);
  }
  // The current directory belongs to the whole process, so later tests would otherwise run in the
  // Windows directory.
  SetCurrentDirectoryW(saved);
}
#endif

}  // namespace
}  // namespace tarnwick
