// The whole pack command on real files with Windows path rules: a headless
// window with scripted answers, packages read back with the test reader.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <set>

#include "pack/PackFormat.h"
#include "pack/PackageWriter.h"
#include "res/resource.h"
#include "support/CaseTrace.h"
#include "support/MainWindowHarness.h"
#include "support/PackReader.h"
#include "support/TempDir.h"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;
using Texts = std::vector<std::u16string>;
using test::Bytes;
using test::ReadAll;
using test::ToPath;

// Each test gets its own folder and an open window whose root is that folder. The order of the
// members matters: dir must exist before harness and root, which are both built from its path. A
// test queues its answers first and then calls Pack, because the command has run to its end by the
// time Pack returns.
struct PackCommandFixture : ::testing::Test {
  test::TempDir dir;
  test::MainWindowHarness harness{dir.Text()};
  std::u16string root = dir.Text() + u"\\";

  void SetUp() override { harness.Open(); }

  // Queues one answer for the password prompt. Call it before Pack; a test that expects no prompt
  // leaves it out and checks passwordPrompts instead.
  void Confirm(const std::u16string& password) {
    harness.platform.passwords.push_back({PromptResult::Confirmed, password});
  }
  void Pack(const std::u16string& name) {
    harness.window->Type(IDC_PACK_NAME, name);
    harness.window->Click(IDOK);
  }
  // Lists only the folder's top level, subfolders included as plain names, so a leftover temporary
  // file beside the package would show up as an extra entry.
  std::set<std::u16string> FilesIn(const fs::path& folder) const {
    std::set<std::u16string> names;
    for (const auto& item : fs::directory_iterator(folder)) names.insert(test::FromPath(item.path().filename()));
    return names;
  }
};

TEST_F(PackCommandFixture, PacksTheListUnderTheComposedNameAndReportsSuccess) {
  const std::u16string a = dir.Write(u"ui\\a.png", "alpha");
  const std::u16string b = dir.Write(u"b.txt", "");
  harness.Table().AddEntry(a);
  harness.Table().AddEntry(b);
  Confirm(u"密码");
  CursorShape cursorAtMessage = CursorShape::Wait;
  // The cursor is read at the moment the box appears, because a look after Pack returns could not
  // tell whether it was reset before or after the message.
  harness.boxes.OnShow([&](const ShownMessage&) { cursorAtMessage = harness.platform.cursor.Shape(); });
  Pack(u"data");
  EXPECT_EQ(harness.MessageTexts(), Texts{u"打包成功！"});
  // Packing under the wait cursor; the prompt and the message under the normal one.
  EXPECT_EQ(harness.platform.cursor.Shown(),
            (std::vector<CursorShape>{CursorShape::Wait, CursorShape::Normal, CursorShape::Wait, CursorShape::Normal,
                                      CursorShape::Wait, CursorShape::Normal}));
  EXPECT_EQ(harness.platform.cursorDuringPrompt, CursorShape::Normal);
  EXPECT_EQ(cursorAtMessage, CursorShape::Normal);
  EXPECT_FALSE(harness.platform.ownerEnabledDuringPrompt);
  EXPECT_TRUE(harness.window->IsWindowEnabled());
  EXPECT_TRUE(harness.window->IsOpen());
  EXPECT_EQ(harness.Table().m_entryCount, 2);
  // Names are stored relative to the root: "ui\a.png" is 8 units and "b.txt" is 5, so with
  // terminators 9 + 6 = 15.
  EXPECT_EQ(harness.Table().m_nameUnits, 9 + 6);  // each name and its terminator

  const test::ReadPackage read = test::ParsePackage(ReadAll(ToPath(root + u"data.pak")));
  ASSERT_EQ(read.defect, "");
  EXPECT_EQ(read.packKey, MakePackKey(u"密码"));
  ASSERT_EQ(read.records.size(), 2u);
  EXPECT_EQ(read.records[0].name, u"ui\\a.png");
  EXPECT_EQ(read.records[0].data, Bytes("alpha"));
  EXPECT_EQ(read.records[1].name, u"b.txt");
  EXPECT_EQ(FilesIn(dir.Path()), (std::set<std::u16string>{u"ui", u"b.txt", u"data.pak"}));
}

// The window answers while the writer runs, but nothing the user does acts:
// not a button, not Esc or the close box, not a second pack.
TEST_F(PackCommandFixture, WhileWritingTheWindowAnswersButNoCommandActs) {
  // Twenty small files and one of three chunks give the writer many steps, both between entries
  // and inside one, at which the window can answer.
  for (int i = 0; i < 20; ++i) harness.Table().AddEntry(dir.Write(u"f" + test::FromPath(std::to_string(i)), "x"));
  harness.Table().AddEntry(dir.Write(u"large.bin", std::string(3 * kCopyChunkSize, 'l')));
  Confirm(u"pw");
  const std::u16string otherRoot = u"E:\\Other";
  std::vector<bool> enabled;
  std::vector<std::u16string> holds;
  // Runs in the middle of the pack, each time the window is given a chance to answer, and sends
  // the commands a user could trigger at that moment.
  harness.window->onKeepAnswering = [&] {
    enabled.push_back(harness.window->IsWindowEnabled());
    holds.push_back(harness.window->SessionHold());
    // Dispatch still returns true, so the commands count as handled. That they did nothing is
    // shown further down: 21 entries remain, one prompt, no file dialog, window still open.
    for (int id : {IDC_CLEAR_LIST, IDC_DELETE_FILES, IDC_ADD_FILES, IDOK, IDCANCEL, IDC_EXIT}) {
      EXPECT_TRUE(harness.dialog->Dispatch(DialogMessage::Command, id, kClicked));
    }
    // Another program setting the root field: the root still follows it.
    harness.window->SetItemText(IDC_ROOT_DIR, otherRoot);
  };
  Pack(u"data");
  EXPECT_EQ(harness.MessageTexts(), Texts{u"打包成功！"});
  // Without this check, two empty vectors would compare equal below and the test would pass
  // although the window had not answered once.
  ASSERT_FALSE(enabled.empty());
  EXPECT_EQ(enabled, std::vector<bool>(enabled.size(), false));
  // The session's end was held all through the writing, and only then.
  EXPECT_EQ(holds, std::vector<std::u16string>(holds.size(), u"正在打包"));
  EXPECT_EQ(harness.window->SessionHold(), u"");
  // The root field changed during the pack, yet the package is read from the old root at the end:
  // the destination is fixed before writing starts.
  EXPECT_EQ(harness.dialog->m_rootDir, otherRoot + u"\\");
  EXPECT_TRUE(harness.window->IsWindowEnabled());
  EXPECT_TRUE(harness.window->IsOpen());
  EXPECT_EQ(harness.Table().m_entryCount, 21);
  EXPECT_EQ(harness.platform.passwordPrompts, 1);
  EXPECT_EQ(harness.platform.fileDialogCalls.size(), 0u);
  // The caption told the progress and is back as it was.
  ASSERT_GE(harness.window->Captions().size(), 2u);
  // The last caption is the restored one, so the one before it must be the final percentage.
  EXPECT_EQ(harness.window->Captions().rbegin()[1], u"Tarnwick (ver 1.1) 100%");
  EXPECT_EQ(harness.window->GetCaption(), u"Tarnwick (ver 1.1)");
  EXPECT_EQ(test::ParsePackage(ReadAll(ToPath(root + u"data.pak"))).records.size(), 21u);
}

// The folder "sub" has to exist beforehand, because packing does not create folders; a missing one
// is an invalid name, as the test of uncreatable destinations shows.
TEST_F(PackCommandFixture, NamesAreTakenAsTypedWithTheExtensionRule) {
  fs::create_directory(dir.Path() / "sub");
  struct Case {
    std::u16string name;
    std::u16string created;
  };
  for (const Case& c : {Case{u"data.pak", u"data.pak"}, Case{u"data.PAK", u"data.PAK.pak"},
                        Case{u"my.pak.old", u"my.pak.old"}, Case{u"sub\\data", u"sub\\data.pak"}}) {
    Confirm(u"x");
    Pack(c.name);
    EXPECT_TRUE(fs::is_regular_file(ToPath(root + c.created))) << std::string(c.created.begin(), c.created.end());
    // With an empty list the package is the bare header of 16 bytes.
    EXPECT_EQ(fs::file_size(ToPath(root + c.created)), 16u);
  }
  EXPECT_EQ(harness.MessageTexts(), Texts(4, u"打包成功！"));
}

// The folder "x.pak.d" already contains ".pak", so "data" is written without an extension. The
// confirmed password is empty, which is accepted.
TEST_F(PackCommandFixture, ARootContainingTheExtensionNeverGetsItAppended) {
  const std::u16string folder = root + u"x.pak.d";
  fs::create_directory(ToPath(folder));
  harness.window->Type(IDC_ROOT_DIR, folder);
  Confirm(u"");
  Pack(u"data");
  EXPECT_TRUE(fs::is_regular_file(ToPath(folder + u"\\data")));
  EXPECT_FALSE(fs::exists(ToPath(folder + u"\\data.pak")));
}

TEST_F(PackCommandFixture, UncreatableDestinationsAreInvalidNamesAfterThePassword) {
  fs::create_directory(dir.Path() / "taken.pak");
  struct Case {
    std::u16string name;
    bool asksOverwrite;
  };
  // Only "taken.pak" exists, as a folder, so only it brings up the overwrite question. No answer
  // is queued for that box; the test relies on the command going on to the password by default.
  for (const Case& c : {Case{u"*.pak", false}, Case{u"missing\\data", false}, Case{u"taken.pak", true}}) {
    harness.boxes.ClearShown();
    const int promptsBefore = harness.platform.passwordPrompts;
    Confirm(u"x");
    Pack(c.name);
    EXPECT_EQ(harness.platform.passwordPrompts, promptsBefore + 1);
    Texts expected;
    if (c.asksOverwrite) expected.push_back(u"目标文件已存在，确定要覆盖吗？");
    expected.push_back(u"非法包名");
    EXPECT_EQ(harness.MessageTexts(), expected);
  }
  // ClearShown runs at the start of each case, so Shown()[0] is the overwrite question of the last
  // case.
  EXPECT_EQ(harness.boxes.Shown()[0].caption, u"覆盖");
  EXPECT_EQ(harness.boxes.Shown()[0].buttons, MessageButtons::OkCancel);
  EXPECT_EQ(FilesIn(dir.Path()), (std::set<std::u16string>{u"taken.pak"}));
}

// The system opens the device for these, whatever stands on the disk.
TEST_F(PackCommandFixture, DeviceNamesAreInvalidNamesBeforeAnyQuestion) {
  harness.Table().AddEntry(dir.Write(u"a.txt", "a"));
  // The extension does not hide a device: "con" becomes "con.pak", and Windows still takes the
  // part before the first dot as the device name. Spaces after that part do not help either, as in
  // "COM1 .".
  for (const std::u16string name : {u"con", u"prn.pak", u"aux", u"con.txt", u"nul", u"COM1 ."}) {
    CASE_TRACE(std::string(name.begin(), name.end()));
    harness.boxes.ClearShown();
    Pack(name);
    EXPECT_EQ(harness.MessageTexts(), Texts{u"非法包名"});
  }
  EXPECT_EQ(harness.platform.passwordPrompts, 0);
  EXPECT_EQ(FilesIn(dir.Path()), (std::set<std::u16string>{u"a.txt"}));
}

// A game that reads the package, sharing read and write but not delete.
TEST_F(PackCommandFixture, APackageHeldByAnotherProgramIsRefusedBeforeAnyQuestion) {
  const std::u16string old = dir.Write(u"data.pak", "old package");
  harness.Table().AddEntry(dir.Write(u"a.txt", "a"));
  // Leaving out FILE_SHARE_DELETE is what blocks the replacement, since Windows then refuses to
  // delete or rename the file while the handle is open. The cast works because wchar_t is 16 bits
  // wide on Windows.
  HANDLE holder = CreateFileW(reinterpret_cast<const wchar_t*>(old.c_str()), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);
  Pack(u"data");
  // Closed before the checks, so the second half of the test can replace the file.
  CloseHandle(holder);
  EXPECT_EQ(harness.MessageTexts(), Texts{u"文件" + root + u"data.pak" + u"正在被其他程序使用，无法覆盖"});
  EXPECT_EQ(harness.platform.passwordPrompts, 0);
  EXPECT_EQ(ReadAll(ToPath(old)), Bytes("old package"));
  EXPECT_EQ(FilesIn(dir.Path()), (std::set<std::u16string>{u"data.pak", u"a.txt"}));

  // Let go of, it is asked about and replaced as usual.
  harness.boxes.ClearShown();
  harness.boxes.QueueAnswer(MessageAnswer::Ok);
  Confirm(u"x");
  Pack(u"data");
  EXPECT_EQ(harness.MessageTexts(), (Texts{u"目标文件已存在，确定要覆盖吗？", u"打包成功！"}));
}

TEST_F(PackCommandFixture, CancelAtEitherQuestionLeavesTheOldPackageAlone) {
  const std::u16string old = dir.Write(u"data.pak", "old package");
  harness.Table().AddEntry(dir.Write(u"a.txt", "new"));
  // Cancel at the overwrite question: no password is asked.
  harness.boxes.QueueAnswer(MessageAnswer::Cancel);
  Pack(u"data");
  EXPECT_EQ(harness.platform.passwordPrompts, 0);
  // OK, then cancel the password; then a prompt that fails to appear.
  for (PromptResult answer : {PromptResult::Cancelled, PromptResult::Failed}) {
    harness.boxes.QueueAnswer(MessageAnswer::Ok);
    // The text that comes with a cancelled or failed prompt must not be used as a password.
    harness.platform.passwords.push_back({answer, u"ignored"});
    Pack(u"data");
    EXPECT_TRUE(harness.window->IsWindowEnabled());
  }
  // One overwrite question from each of the three packs and nothing else: cancelling is silent,
  // and so is a prompt that fails to appear.
  EXPECT_EQ(harness.MessageTexts(), Texts(3, u"目标文件已存在，确定要覆盖吗？"));
  EXPECT_EQ(ReadAll(ToPath(old)), Bytes("old package"));
  EXPECT_EQ(FilesIn(dir.Path()), (std::set<std::u16string>{u"data.pak", u"a.txt"}));
}

TEST_F(PackCommandFixture, FailuresKeepTheOldPackageAndLeaveNoTemporaryFile) {
  const std::u16string old = dir.Write(u"data.pak", "old package");
  const std::u16string gone = dir.Write(u"gone.txt", "x");
  harness.Table().AddEntry(dir.Write(u"a.txt", "a"));
  harness.Table().AddEntry(gone);
  // Removed only after it was added to the list, so the pack is what discovers that the file is
  // gone.
  fs::remove(ToPath(gone));
  harness.boxes.QueueAnswer(MessageAnswer::Ok);
  Confirm(u"x");
  Pack(u"data");
  EXPECT_EQ(harness.MessageTexts().back(), u"文件" + gone + u"没有找到");

  // The destination itself in the list, under another spelling of its path:
  // refused before anything is asked.
  harness.Table().RemoveByStoredName(u"gone.txt");
  // The spelling differs by "\.\" and by letter case, so comparing the two paths as plain text
  // would not find the match.
  harness.Table().AddEntry(dir.Text() + u"\\.\\DATA.PAK");
  harness.boxes.ClearShown();
  Pack(u"data");
  EXPECT_EQ(harness.MessageTexts(), Texts{u"文件" + dir.Text() + u"\\.\\DATA.PAK" + u"是目标包文件，无法打包"});
  // Still the one prompt of the first pack; the second was refused before it got that far.
  EXPECT_EQ(harness.platform.passwordPrompts, 1);

  EXPECT_EQ(ReadAll(ToPath(old)), Bytes("old package"));
  EXPECT_EQ(FilesIn(dir.Path()), (std::set<std::u16string>{u"data.pak", u"a.txt"}));
  EXPECT_EQ(harness.platform.cursor.Shape(), CursorShape::Normal);
}

TEST_F(PackCommandFixture, AnEmptyListStillAsksAndWritesTheHeader) {
  Confirm(u"ab");
  Pack(u"empty");
  EXPECT_EQ(harness.MessageTexts(), Texts{u"打包成功！"});
  const std::vector<uint8_t> bytes = ReadAll(ToPath(root + u"empty.pak"));
  // The key is 97 + 98 = 195, which fits in one byte, so the fifth byte holds all of it and the
  // eleven after it are zero.
  EXPECT_EQ(bytes, (std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0xFF, 'a' + 'b', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST_F(PackCommandFixture, PasswordsWithDifferentSumsGiveDifferentKeysAndData) {
  harness.Table().AddEntry(dir.Write(u"a.bin", "\x01\x02\x03"));
  Confirm(u"A");
  Pack(u"one");
  Confirm(u"B");
  Pack(u"two");
  const test::ReadPackage one = test::ParsePackage(ReadAll(ToPath(root + u"one.pak")));
  const test::ReadPackage two = test::ParsePackage(ReadAll(ToPath(root + u"two.pak")));
  EXPECT_EQ(one.packKey, 'A');
  EXPECT_EQ(two.packKey, 'B');
  EXPECT_EQ(one.records[0].data, two.records[0].data);  // both unscramble to the source
  // The reader undoes the scrambling, so only the raw files can show that the password reached the
  // stored data.
  const std::vector<uint8_t> rawOne = ReadAll(ToPath(root + u"one.pak"));
  const std::vector<uint8_t> rawTwo = ReadAll(ToPath(root + u"two.pak"));
  EXPECT_NE(rawOne.back(), rawTwo.back());
  // The password's first 31 units count, no more.
  Confirm(std::u16string(31, u'a') + u"zzzzzzzzz");
  Pack(u"long");
  // The key is 31 * 97 = 3007; counting the nine "z" units as well would add 9 * 122 = 1098.
  EXPECT_EQ(test::ParsePackage(ReadAll(ToPath(root + u"long.pak"))).packKey, 31 * 'a');
}

}  // namespace
}  // namespace tarnwick
