// The reader under Windows rules, through the DLL as a game calls it: names
// that the plain path form would rewrite, UTF-16 paths, and a package that
// is replaced or deleted while it is open.
#include <gtest/gtest.h>
#include <windows.h>

#include <tarnwick/tarnwick_reader.h>

#include <string>
#include <vector>

#include "support/CaseTrace.h"
#include "support/PackBuilder.h"
#include "support/TempDir.h"

namespace tarnwick {
namespace {

std::wstring Wide(const std::u16string& text) { return std::wstring(text.begin(), text.end()); }

std::string Utf8(const std::wstring& text) {
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr,
                                        nullptr);
  std::string out(static_cast<size_t>(bytes), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &out[0], bytes, nullptr, nullptr);
  return out;
}

// Made and removed by their literal names, which the plain form would rewrite.
struct LiteralFiles {
  std::vector<std::wstring> made;
  ~LiteralFiles() {
    for (const std::wstring& path : made) DeleteFileW((L"\\\\?\\" + path).c_str());
  }
  bool Write(const std::wstring& path, const std::vector<uint8_t>& bytes) {
    HANDLE file = CreateFileW((L"\\\\?\\" + path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    made.push_back(path);
    DWORD written = 0;
    const bool ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
                    written == bytes.size();
    CloseHandle(file);
    return ok;
  }
};

class CurrentFolder {
 public:
  explicit CurrentFolder(const std::wstring& folder) {
    wchar_t saved[MAX_PATH];
    m_saved.assign(saved, GetCurrentDirectoryW(MAX_PATH, saved));
    SetCurrentDirectoryW(folder.c_str());
  }
  ~CurrentFolder() { SetCurrentDirectoryW(m_saved.c_str()); }

 private:
  std::wstring m_saved;
};

// The entry's bytes, or what went wrong.
std::string FirstEntry(tarnwick_pak* pak) {
  const int64_t size = tarnwick_pak_size(pak, 0);
  if (size < 0) return "<no entry>";
  std::string bytes(static_cast<size_t>(size), '\0');
  return tarnwick_pak_read(pak, 0, 0, &bytes[0], bytes.size()) == 0 ? bytes : "<read failed>";
}

TEST(PakFileSourceWin32, DeviceNamesAndTrailingDotsOpenAsTheFilesTheyName) {
  test::TempDir dir;
  const std::wstring root = Wide(dir.Text());
  ASSERT_TRUE(CreateDirectoryW((root + L"\\sub").c_str(), nullptr));
  LiteralFiles files;
  const std::wstring names[] = {L"nul.pak", L"con.pak", L"com1", L"name.", L"trail.pak.", L"space.pak "};
  for (const std::wstring& name : names) {
    ASSERT_TRUE(files.Write(root + L"\\" + name, test::BuildPackage({{u"in", Utf8(name)}}, 0x21))) << Utf8(name);
  }
  CurrentFolder here(root);
  for (const std::wstring& name : names) {
    const std::wstring forms[] = {name, L".\\" + name, L"sub\\..\\" + name, L"sub/../" + name, root + L"\\" + name,
                                  root + L"\\sub\\..\\.\\" + name};
    for (const std::wstring& path : forms) {
      CASE_TRACE(Utf8(path));
      char error[512] = "";
      tarnwick_pak* pak = tarnwick_pak_open(Utf8(path).c_str(), error, sizeof error);
      EXPECT_NE(pak, nullptr) << error;
      EXPECT_EQ(FirstEntry(pak), Utf8(name));
      tarnwick_pak_close(pak);
      pak = tarnwick_pak_open_w(path.c_str(), error, sizeof error);
      EXPECT_NE(pak, nullptr) << error;
      EXPECT_EQ(FirstEntry(pak), Utf8(name));
      tarnwick_pak_close(pak);
    }
  }
}

// Moved aside, replaced and deleted while open: each needs the open file to
// share delete. (MoveFileExW with MOVEFILE_REPLACE_EXISTING straight onto the
// open file is refused by Wine as by classic Windows, whatever the sharing.)
TEST(PakFileSourceWin32, AnOpenPackageCanBeReplacedAndDeleted) {
  test::TempDir dir;
  const std::wstring path = Wide(dir.Write(u"data.pak", test::BuildPackage({{u"a", "old"}}, 0)));
  const std::wstring aside = Wide(dir.Text()) + L"\\data.old";
  const std::wstring next = Wide(dir.Write(u"next.pak", test::BuildPackage({{u"a", "new!"}}, 0)));
  char error[512] = "";
  tarnwick_pak* old = tarnwick_pak_open_w(path.c_str(), error, sizeof error);
  ASSERT_NE(old, nullptr) << error;

  EXPECT_TRUE(MoveFileExW(path.c_str(), aside.c_str(), 0)) << GetLastError();
  EXPECT_TRUE(MoveFileExW(next.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING)) << GetLastError();
  // The open package goes on reading the file it opened; a new open reads the new one.
  EXPECT_EQ(FirstEntry(old), "old");
  tarnwick_pak* replaced = tarnwick_pak_open_w(path.c_str(), error, sizeof error);
  ASSERT_NE(replaced, nullptr) << error;
  EXPECT_EQ(FirstEntry(replaced), "new!");

  EXPECT_TRUE(DeleteFileW(aside.c_str())) << GetLastError();
  EXPECT_TRUE(DeleteFileW(path.c_str())) << GetLastError();
  EXPECT_EQ(FirstEntry(replaced), "new!");
  EXPECT_EQ(FirstEntry(old), "old");
  tarnwick_pak_close(replaced);
  tarnwick_pak_close(old);
  EXPECT_EQ(GetFileAttributesW(path.c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST(PakCInterfaceWin32, OpenWTakesAPathAsWindowsSpellsIt) {
  test::TempDir dir;
  const std::wstring root = Wide(dir.Text());
  const std::wstring chinese = Wide(dir.Write(u"游戏\\数据.pak", test::BuildPackage({{u"a", "chinese"}}, 0x7F)));
  char error[512] = "x";
  tarnwick_pak* pak = tarnwick_pak_open_w(chinese.c_str(), error, sizeof error);
  ASSERT_NE(pak, nullptr) << error;
  EXPECT_STREQ(error, "");
  EXPECT_EQ(FirstEntry(pak), "chinese");
  tarnwick_pak_close(pak);

  // Not valid Unicode, so shown with U+FFFD. (Wine cannot make such a file.)
  EXPECT_EQ(tarnwick_pak_open_w((root + L"\\缺\xDC00.pak").c_str(), error, sizeof error), nullptr);
  const std::string shown = "cannot read " + Utf8(root) + "\\缺\xEF\xBF\xBD.pak: ";
  EXPECT_EQ(std::string(error).substr(0, shown.size()), shown);
  EXPECT_EQ(tarnwick_pak_open_w(nullptr, error, sizeof error), nullptr);
  EXPECT_STREQ(error, "no path given");
}

}  // namespace
}  // namespace tarnwick
