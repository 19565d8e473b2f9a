/*
 * Checks how the pack command turns the typed folder and name into a destination, and what it
 * refuses before it asks for a password. The first tests call ComposeDestination and NamesDevice
 * directly with tables of cases. The others drive the main window through a harness: they type
 * into the fields, click OK, then read the recorded messages, prompts and cursor shapes. Open must
 * come before any typing.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "pack/Destination.h"
#include "pack/PackFormat.h"
#include "res/resource.h"
#include "support/CaseTrace.h"
#include "support/MainWindowHarness.h"
#include "support/TempDir.h"

namespace tarnwick {
namespace {

// The search for ".pak" is case-sensitive and covers folder and name joined together. So
// "data.PAK" gains a second extension, while "data" in "D:\x.pak\" gains none because the folder
// already contains the text. Nothing is trimmed or checked for validity here: "*.pak" passes
// through as it is.
TEST(PackDestination, AppendsTheExtensionUnlessItOccursAnywhere) {
  struct Case {
    std::u16string root;
    std::u16string name;
    std::u16string destination;
  };
  const Case cases[] = {
      {u"D:\\Game\\", u"data", u"D:\\Game\\data.pak"},
      {u"D:\\Game\\", u"data.pak", u"D:\\Game\\data.pak"},
      {u"D:\\Game\\", u"data.PAK", u"D:\\Game\\data.PAK.pak"},
      {u"D:\\Game\\", u"my.pak.old", u"D:\\Game\\my.pak.old"},
      {u"D:\\x.pak\\", u"data", u"D:\\x.pak\\data"},
      {u"D:\\Game\\", u"*.pak", u"D:\\Game\\*.pak"},
      {u"D:\\Game\\", u"sub\\data", u"D:\\Game\\sub\\data.pak"},
      {u"D:\\Game\\", u" data ", u"D:\\Game\\ data .pak"},  // taken as typed
  };
  for (const Case& c : cases) EXPECT_EQ(ComposeDestination(c.root, c.name), c.destination);
}

// The last part begins after the final slash of either kind, and its stem ends at the first dot,
// less trailing spaces: "con .pak" gives "con", and "con.txt.pak" does too. A number must be a
// single digit other than 0, so com1 and LPT9 match but com0 and com10 do not. A folder called con
// doesn't count, nor does an empty last part.
TEST(PackDestination, DeviceNamesAreTheLastPartsStemInAnyCase) {
  struct Case {
    std::u16string path;
    bool device;
  };
  const Case cases[] = {
      {u"D:\\Game\\con.pak", true},      {u"D:\\Game\\prn.pak", true},     {u"D:\\Game\\AUX.pak", true},
      {u"D:\\Game\\con.txt.pak", true},  {u"D:\\Game\\Nul", true},         {u"D:\\Game\\com1.pak", true},
      {u"D:\\Game\\LPT9.x", true},       {u"D:\\Game\\con .pak", true},    {u"D:\\Game\\nul...", true},
      {u"D:/Game/cOn", true},              {u"con", true},
      {u"D:\\Game\\console.pak", false}, {u"D:\\Game\\com10.pak", false},  {u"D:\\Game\\com0.pak", false},
      {u"D:\\Game\\lpt.pak", false},     {u"D:\\con\\data.pak", false},      {u"D:\\Game\\xcon.pak", false},
      {u"D:\\Game\\", false},
  };
  for (const Case& c : cases) {
    CASE_TRACE(std::string(c.path.begin(), c.path.end()));
    EXPECT_EQ(NamesDevice(c.path), c.device);
  }
}

TEST(PackCommand, EmptyRootComesBeforeEmptyNameAndNothingIsAsked) {
  struct Case {
    std::u16string root;
    std::u16string name;
    std::u16string message;
  };
  // The first two cases expect the same message although the second lacks a name as well, which
  // fixes the order of the two checks.
  for (const Case& c : {Case{u"", u"data", u"尚未选择游戏文件夹"}, Case{u"", u"", u"尚未选择游戏文件夹"},
                        Case{u"D:\\Game", u"", u"包名不能为空"}}) {
    test::MainWindowHarness harness;
    harness.Open();
    harness.window->Type(IDC_ROOT_DIR, c.root);
    harness.window->Type(IDC_PACK_NAME, c.name);
    harness.window->Click(IDOK);
    // Asserted rather than expected, because the next line reads the first message shown.
    ASSERT_EQ(harness.MessageTexts(), (std::vector<std::u16string>{c.message}));
    EXPECT_EQ(harness.boxes.Shown()[0].caption, u"");
    EXPECT_EQ(harness.platform.passwordPrompts, 0);
    EXPECT_TRUE(harness.window->IsOpen());
  }
}

// The pack command works under the wait cursor; its questions, the prompt
// and its messages are answered under the normal one, and the normal one is
// back whatever the outcome.
TEST(PackCommand, TheCursorIsNormalWhileTheUserAnswersAndAfterwards) {
  using Shapes = std::vector<CursorShape>;
  constexpr CursorShape kWait = CursorShape::Wait;
  constexpr CursorShape kNormal = CursorShape::Normal;
  struct Case {
    const char* outcome;
    std::u16string root;
    PromptResult prompt;
    Shapes shown;
  };
  // Each list runs in time order: Wait as the command starts, Normal while the user answers, Wait
  // when the command resumes, Normal at the end. An outcome that returned early without restoring
  // the cursor would lack the last entry.
  const Case cases[] = {
      {"empty root", u"", PromptResult::Confirmed, {kWait, kNormal, kWait, kNormal}},
      {"prompt cancelled", u"D:\\Game", PromptResult::Cancelled, {kWait, kNormal, kWait, kNormal}},
      {"prompt not shown", u"D:\\Game", PromptResult::Failed, {kWait, kNormal, kWait, kNormal}},
  };
  for (const Case& c : cases) {
    CASE_TRACE(c.outcome);
    test::MainWindowHarness harness;
    harness.Open();
    harness.window->Type(IDC_ROOT_DIR, c.root);
    harness.platform.passwords.push_back({c.prompt, u"x"});
    Shapes atMessages;
    // The shape has to be taken while the message is up; after Click returns, the cursor is
    // already back to normal.
    harness.boxes.OnShow([&](const ShownMessage&) { atMessages.push_back(harness.platform.cursor.Shape()); });
    harness.window->Click(IDOK);
    EXPECT_EQ(harness.platform.cursor.Shown(), c.shown);
    EXPECT_EQ(harness.platform.cursorDuringPrompt, kNormal);
    // Compared with a list of its own length, so this also holds when no message appeared. It
    // checks the shape at each message, not how many there were.
    EXPECT_EQ(atMessages, Shapes(atMessages.size(), kNormal));
    // The queued answer stays unused when the root is empty, since the command stops before the
    // prompt.
    EXPECT_EQ(harness.platform.passwordPrompts, c.root.empty() ? 0 : 1);
  }
}

// A device's name is refused before any question, whatever is on the disk.
struct PackRefusalFixture : ::testing::Test {
  // Declared before harness, which takes this folder's text when it is constructed.
  test::TempDir dir;
  test::MainWindowHarness harness{dir.Text()};

  void SetUp() override { harness.Open(); }
  void Pack(const std::u16string& name) {
    harness.window->Type(IDC_PACK_NAME, name);
    harness.window->Click(IDOK);
  }
};

TEST_F(PackRefusalFixture, ADeviceNameIsAnInvalidNameBeforeAnyQuestion) {
  // Gives the command something to pack, and is the one file the count at the end allows.
  harness.Table().AddEntry(dir.Write(u"a.txt", "a"));
  for (const std::u16string name : {u"con", u"prn.pak", u"aux", u"con.txt", u"nul", u"Lpt3 ."}) {
    CASE_TRACE(std::string(name.begin(), name.end()));
    // The messages would otherwise add up over the loop, and the comparison below wants exactly
    // one.
    harness.boxes.ClearShown();
    Pack(name);
    EXPECT_EQ(harness.MessageTexts(), std::vector<std::u16string>{u"非法包名"});
  }
  EXPECT_EQ(harness.platform.passwordPrompts, 0);
  // One item means a.txt alone: no refused name left a package or a temporary file behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);
}

}  // namespace
}  // namespace tarnwick
