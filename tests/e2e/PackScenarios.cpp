// The whole road of one package through the real exe, and the password
// prompt's keys and ways out. Packages are read back with the test reader,
// not with the writer's code.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "Choosers.h"
#include "PackSteps.h"
#include "res/resource.h"
#include "support/CaseTrace.h"
#include "support/PackReader.h"

namespace tarnwick::e2e {
namespace {

namespace fs = std::filesystem;

// Runs the pack command in the real program and checks the resulting package, or that there is
// none. PackFixture holds the directory and the program; a test that needs files writes them
// before it calls Start, then brings up the password prompt and answers it. ExpectMessage waits
// for the result and dismisses it, and only after that is the package read with FileBytes and
// parsed. The key found in it is compared with KeyOf, which works it out here from the password
// alone.
std::vector<uint8_t> FileBytes(const std::wstring& path) {
  std::ifstream in(fs::path(path), std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Adds up the UTF-16 units of the password, so "ab" gives 97 + 98 = 195, "ba" gives the same and
// an empty password gives 0. The sum is unsigned, so a very long password would wrap instead of
// overflowing a signed value.
int32_t KeyOf(const std::wstring& password) {
  uint32_t sum = 0;
  for (wchar_t unit : password) sum += static_cast<uint16_t>(unit);
  return static_cast<int32_t>(sum);
}

struct PackFixture : ::testing::Test {
  // Declared before app, so the program object is destroyed before the directory it was started
  // in.
  WorkDir dir;
  std::unique_ptr<App> app;

  // Called by the test itself and not from SetUp, so that files can be put into the directory
  // first.
  void Start() {
    app = App::Start(dir.Path());
    ASSERT_TRUE(app);
  }
  HWND WaitForPrompt() { return app->WaitForWindow(WideFrom("密码")); }
  // Waits for the next message box, checks it and closes it with OK, which hands control back to
  // the main window. Tests rely on that wait before they read the package.
  void ExpectMessage(const char* text) {
    const MessageBoxSeen box = WaitForMessageBox(*app);
    ASSERT_TRUE(box.hwnd) << "no message box, expected " << text;
    EXPECT_EQ(Utf8(box.text), text);
    EXPECT_EQ(Utf8(box.caption), "Tarnwick");
    EXPECT_TRUE(Answer(box.hwnd, IDOK));
  }
};

TEST_F(PackFixture, TheWholeRoadFromFolderToPackage) {
  struct Source {
    const wchar_t* name;
    std::string bytes;
  };
  // Covers binary data, a non-ASCII path, an empty file and one of 300000 bytes. The explicit
  // length of 10 keeps the zero byte and the byte after it, which a plain C string would lose.
  const Source sources[] = {
      {L"assets\\ui\\button.png", std::string("\x89PNG\r\n\x1a\n\0\xff", 10)},
      {L"assets\\音效\\点击.wav", "RIFF...."},
      {L"assets\\empty", ""},
      {L"assets\\big.bin", std::string(300000, '\x5a')},
  };
  for (const Source& s : sources) dir.Write(s.name, s.bytes);
  // The existing file brings up the overwrite question for the typed name "game"; the same path is
  // read later as the new package.
  const std::wstring old = dir.Write(L"game.pak", "old package");
  Start();

  Click(app->Item(IDC_ADD_FOLDER));
  std::wstring error;
  ASSERT_TRUE(PickFolderInBrowser(*app, L"assets", true, &error)) << Utf8(error);
  WaitForLineCount(app->Item(IDC_FILE_LIST), 4);

  SetText(app->Item(IDC_PACK_NAME), L"game");
  Click(app->Item(IDOK));
  const MessageBoxSeen question = WaitForMessageBox(*app);
  ASSERT_TRUE(question.hwnd);
  EXPECT_EQ(Utf8(question.text), "目标文件已存在，确定要覆盖吗？");
  EXPECT_EQ(Utf8(question.caption), "覆盖");
  EXPECT_TRUE(question.hasCancel);
  ASSERT_TRUE(Answer(question.hwnd, IDOK));

  HWND prompt = WaitForPrompt();
  ASSERT_TRUE(prompt) << "no password prompt";
  EXPECT_FALSE(IsWindowEnabled(app->Main())) << "the main window is disabled while the prompt is up";
  HWND field = GetDlgItem(prompt, IDC_PASSWORD);
  EXPECT_TRUE(GetWindowLongPtrW(field, GWL_STYLE) & ES_PASSWORD);
  const std::wstring password = WideFrom("秘密Key1");
  ASSERT_TRUE(SetText(field, password));
  ASSERT_TRUE(Answer(prompt, IDOK));
  ExpectMessage("打包成功！");
  EXPECT_TRUE(IsWindowEnabled(app->Main()));
  EXPECT_EQ(ListLines(app->Item(IDC_FILE_LIST)).size(), 4u) << "the list stays";

  // The program has ended before the package is parsed, so the file is read in its final state.
  Click(app->Item(IDC_EXIT));
  ASSERT_TRUE(app->WaitExit());

  const test::ReadPackage package = test::ParsePackage(FileBytes(old));
  ASSERT_EQ(package.defect, "");
  EXPECT_EQ(package.packKey, KeyOf(password));
  ASSERT_EQ(package.records.size(), 4u);
  for (const test::ReadRecord& record : package.records) {
    const std::wstring name(record.name.begin(), record.name.end());
    // Record names are relative to the working directory, as in assets\empty, so joining the two
    // gives the source file to compare with.
    EXPECT_EQ(record.data, FileBytes(dir.Path() + L"\\" + name)) << Utf8(name);
    // No order of the records is assumed: each name is searched for among all the sources.
    bool listed = false;
    for (const Source& s : sources) listed = listed || name == s.name;
    EXPECT_TRUE(listed) << Utf8(name);
  }
}

TEST_F(PackFixture, EnterAtOnceConfirmsAnEmptyPassword) {
  dir.Write(L"a.bin", "\x01\x02");
  Start();
  HWND prompt = PackAndWaitForPrompt(*app, L"data");
  ASSERT_TRUE(prompt);
  EXPECT_EQ(FocusOf(prompt), GetDlgItem(prompt, IDC_PASSWORD)) << "the focus starts in the password field";
  EXPECT_TRUE(IsCentredOnScreen(prompt));
  EXPECT_EQ(Utf8(Text(GetDlgItem(prompt, IDC_PASSWORD))), "") << "every prompt starts empty";
  PostKey(FocusOf(prompt), VK_RETURN);
  ExpectMessage("打包成功！");
  const test::ReadPackage package = test::ParsePackage(FileBytes(dir.Path() + L"\\data.pak"));
  // The sum over no units is 0.
  EXPECT_EQ(package.packKey, 0);
}

// Keys typed the moment the prompt shows go to the password, and Enter
// right after them packs with it.
TEST_F(PackFixture, APasswordTypedAtOnceIsTheOneThatPacks) {
  dir.Write(L"a.bin", "\x01\x02");
  Start();
  HWND prompt = PackAndWaitForPrompt(*app, L"data");
  ASSERT_TRUE(prompt);
  HWND focus = FocusOf(prompt);
  const std::wstring password = L"Quick7";
  // Messages posted to one window from one thread keep their order, so the six characters arrive
  // before the Enter that follows. The last argument is the repeat count.
  for (wchar_t unit : password) PostMessageW(focus, WM_CHAR, unit, 1);
  PostKey(focus, VK_RETURN);
  ExpectMessage("打包成功！");
  const test::ReadPackage package = test::ParsePackage(FileBytes(dir.Path() + L"\\data.pak"));
  // For "Quick7" this is 81 + 117 + 105 + 99 + 107 + 55 = 564; a lost character would give a
  // smaller sum.
  EXPECT_EQ(package.packKey, KeyOf(password));
}

TEST_F(PackFixture, EscapeCloseBoxAndCancelWriteNothingAndSayNothing) {
  // One program serves all three ways, so each cancel must leave the main window ready for the
  // next pack.
  Start();
  enum Way { Escape, CloseBox, CancelButton };
  for (Way way : {Escape, CloseBox, CancelButton}) {
    CASE_TRACE(way);
    HWND prompt = PackAndWaitForPrompt(*app, L"data");
    ASSERT_TRUE(prompt);
    SetText(GetDlgItem(prompt, IDC_PASSWORD), L"typed");
    if (way == Escape) PostKey(GetDlgItem(prompt, IDC_PASSWORD), VK_ESCAPE);
    if (way == CloseBox) PostMessageW(prompt, WM_SYSCOMMAND, SC_CLOSE, 0);
    if (way == CancelButton) Click(GetDlgItem(prompt, IDCANCEL));
    // Closing takes a moment, so the handle is polled before it is checked. The lambda captures
    // nothing and receives the prompt through its pointer argument.
    WaitUntil(kWaitMs, [](void* window) { return !IsWindow(static_cast<HWND>(window)); }, prompt);
    EXPECT_FALSE(IsWindow(prompt));
    EXPECT_TRUE(app->NoOtherWindowFor(500)) << "no message after a cancel";
    EXPECT_TRUE(IsWindowEnabled(app->Main()));
  }
  EXPECT_FALSE(fs::exists(fs::path(dir.Path() + L"\\data.pak")));
}

TEST_F(PackFixture, OnlyTheFirst31UnitsOfAPasswordCount) {
  dir.Write(L"a.bin", "a");
  Start();
  HWND prompt = PackAndWaitForPrompt(*app, L"long");
  ASSERT_TRUE(prompt);
  // 40 units in all: the 31 counted ones sum to 31 * 112 = 3472, and the nine z would add 1098 if
  // they were not cut off.
  const std::wstring password = std::wstring(31, L'p') + std::wstring(9, L'z');
  SetText(GetDlgItem(prompt, IDC_PASSWORD), password);
  ASSERT_TRUE(Answer(prompt, IDOK));
  ExpectMessage("打包成功！");
  const test::ReadPackage package = test::ParsePackage(FileBytes(dir.Path() + L"\\long.pak"));
  EXPECT_EQ(package.packKey, KeyOf(password.substr(0, 31)));
}

TEST_F(PackFixture, MessageCaptionIsTheNameOfTheExeThatRuns) {
  // Running a copy under another name shows that the caption follows the file name. ExpectMessage
  // cannot be used here, as it expects "Tarnwick".
  const std::wstring copy = dir.Path() + L"\\Packer.exe";
  ASSERT_TRUE(CopyFileW(ExePath().c_str(), copy.c_str(), FALSE));
  app = App::Start(dir.Path(), copy);
  ASSERT_TRUE(app);
  // An empty name makes the command stop at a message at once, so no files or password are needed.
  SetText(app->Item(IDC_PACK_NAME), L"");
  Click(app->Item(IDOK));
  const MessageBoxSeen box = WaitForMessageBox(*app);
  ASSERT_TRUE(box.hwnd);
  EXPECT_EQ(Utf8(box.text), "包名不能为空");
  EXPECT_EQ(Utf8(box.caption), "Packer");
  Answer(box.hwnd, IDOK);
}

}  // namespace
}  // namespace tarnwick::e2e
