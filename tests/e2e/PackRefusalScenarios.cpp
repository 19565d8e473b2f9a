// Packs the real exe refuses at once, before the overwrite question and the
// password: a device's name, the package itself in the list, a package that
// another program holds open.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "Choosers.h"
#include "PackSteps.h"
#include "res/resource.h"
#include "support/CaseTrace.h"

namespace tarnwick::e2e {
namespace {

namespace fs = std::filesystem;

std::string FileText(const std::wstring& path) {
  std::ifstream in(fs::path(path), std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

struct PackRefusalFixture : ::testing::Test {
  WorkDir dir;
  std::unique_ptr<App> app;

  void Start() {
    app = App::Start(dir.Path());
    ASSERT_TRUE(app);
  }
  // Presses pack and expects this message as the first window that follows.
  void ExpectRefusal(const std::wstring& name, const std::string& text) {
    SetText(app->Item(IDC_PACK_NAME), name);
    Click(app->Item(IDOK));
    const MessageBoxSeen box = WaitForMessageBox(*app);
    ASSERT_TRUE(box.hwnd) << "no message";
    EXPECT_EQ(Utf8(box.text), text);
    EXPECT_FALSE(box.hasCancel) << "a refusal, not a question";
    ASSERT_TRUE(Answer(box.hwnd, IDOK));
    EXPECT_TRUE(app->NoOtherWindowFor(500)) << "nothing is asked after the refusal";
  }
  std::vector<std::wstring> FilesIn(const std::wstring& folder) const {
    std::vector<std::wstring> names;
    for (const auto& item : fs::directory_iterator(fs::path(folder))) names.push_back(item.path().filename().wstring());
    return names;
  }
};

TEST_F(PackRefusalFixture, ADeviceNameIsAnInvalidNameAtOnce) {
  dir.Write(L"a.txt", "a");
  Start();
  for (const wchar_t* name : {L"con", L"prn.pak", L"aux", L"con.txt", L"nul"}) {
    CASE_TRACE(Utf8(name));
    ExpectRefusal(name, "非法包名");
  }
  EXPECT_EQ(FilesIn(dir.Path()), std::vector<std::wstring>{L"a.txt"});
}

TEST_F(PackRefusalFixture, ThePackageInTheListIsRefusedBeforeTheOverwriteQuestion) {
  const std::wstring old = dir.Write(L"game\\data.pak", "old package");
  dir.Write(L"game\\a.txt", "a");
  Start();
  Click(app->Item(IDC_ADD_FOLDER));
  std::wstring error;
  ASSERT_TRUE(PickFolderInBrowser(*app, L"game", true, &error)) << Utf8(error);
  ASSERT_TRUE(WaitForLineCount(app->Item(IDC_FILE_LIST), 2));
  ExpectRefusal(L"game\\data", "文件" + Utf8(old) + "是目标包文件，无法打包");
  EXPECT_EQ(FileText(old), "old package");
}

// A game that reads the package shares reading and writing, not deleting.
TEST_F(PackRefusalFixture, APackageAnotherProgramHoldsIsRefusedAtOnce) {
  const std::wstring old = dir.Write(L"data.pak", "old package");
  dir.Write(L"a.txt", "a");
  Start();
  HANDLE holder = CreateFileW(old.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);
  ExpectRefusal(L"data", "文件" + Utf8(old) + "正在被其他程序使用，无法覆盖");
  CloseHandle(holder);
  EXPECT_EQ(FileText(old), "old package");
  EXPECT_EQ(FilesIn(dir.Path()).size(), 2u) << "no temporary file";
}

}  // namespace
}  // namespace tarnwick::e2e
