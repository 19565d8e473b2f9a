#include <gtest/gtest.h>

#include "pack/Destination.h"
#include "pack/PackFormat.h"
#include "res/resource.h"
#include "support/CaseTrace.h"
#include "support/MainWindowHarness.h"

namespace tarnwick {
namespace {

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

TEST(PackCommand, EmptyRootComesBeforeEmptyNameAndNothingIsAsked) {
  struct Case {
    std::u16string root;
    std::u16string name;
    std::u16string message;
  };
  for (const Case& c : {Case{u"", u"data", u"尚未选择游戏文件夹"}, Case{u"", u"", u"尚未选择游戏文件夹"},
                        Case{u"D:\\Game", u"", u"包名不能为空"}}) {
    test::MainWindowHarness harness;
    harness.Open();
    harness.window->Type(IDC_ROOT_DIR, c.root);
    harness.window->Type(IDC_PACK_NAME, c.name);
    harness.window->Click(IDOK);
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
    harness.boxes.OnShow([&](const ShownMessage&) { atMessages.push_back(harness.platform.cursor.Shape()); });
    harness.window->Click(IDOK);
    EXPECT_EQ(harness.platform.cursor.Shown(), c.shown);
    EXPECT_EQ(harness.platform.cursorDuringPrompt, kNormal);
    EXPECT_EQ(atMessages, Shapes(atMessages.size(), kNormal));
    EXPECT_EQ(harness.platform.passwordPrompts, c.root.empty() ? 0 : 1);
  }
}

}  // namespace
}  // namespace tarnwick
