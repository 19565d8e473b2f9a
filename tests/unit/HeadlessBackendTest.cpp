// The in-memory backends that the headless tests stand on: they must keep the
// same contract as the Win32 ones, or tests built on them prove nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/headless/HeadlessPlatform.h"
#include "platform/headless/MemoryFileTree.h"
#include "platform/headless/ScriptedMessageBoxes.h"

namespace tarnwick {
namespace {

// The enumeration contract it shares with the Win32 backend is in
// FileFindContractTest.
TEST(MemoryFileTreeTest, EnumerationClosesWhenTheObjectEndsOrStartsAgain) {
  MemoryFileTree tree;
  tree.AddFile(u"C:\\Data\\a.txt");
  {
    const std::unique_ptr<FileFind> find = tree.NewFind();
    ASSERT_TRUE(find->FindFile(u"C:\\Data\\*.*"));
    ASSERT_TRUE(find->FindFile(u"C:\\Data\\*.*"));
    EXPECT_EQ(tree.OpenEnumerations(), 1);
    const std::unique_ptr<FileFind> second = tree.NewFind();
    ASSERT_TRUE(second->FindFile(u"C:\\*.*"));
    EXPECT_EQ(tree.OpenEnumerations(), 2);
    EXPECT_FALSE(second->FindFile(u"C:\\Missing\\*.*"));
    EXPECT_EQ(tree.OpenEnumerations(), 1);
  }
  EXPECT_EQ(tree.OpenEnumerations(), 0);
  EXPECT_EQ(tree.MostOpenEnumerations(), 2);
}

TEST(ScriptedMessageBoxesTest, RecordsEveryBoxAndAnswersInOrder) {
  ScriptedMessageBoxes boxes;
  boxes.QueueAnswer(MessageAnswer::Cancel);
  boxes.QueueAnswer(MessageAnswer::Cancel);
  std::vector<std::u16string> seenWhileUp;
  boxes.OnShow([&](const ShownMessage& shown) { seenWhileUp.push_back(shown.text); });

  EXPECT_EQ(boxes.ShowMessage(u"覆盖？", u"提示", MessageButtons::OkCancel), MessageAnswer::Cancel);
  // An OK-only box can only be answered OK; it still uses up its scripted answer.
  EXPECT_EQ(boxes.ShowMessage(u"one"), MessageAnswer::Ok);
  EXPECT_EQ(boxes.AnswersLeft(), 0u);
  EXPECT_EQ(boxes.ShowMessage(u"two", u"", MessageButtons::OkCancel), MessageAnswer::Ok);

  EXPECT_EQ(boxes.Shown(), (std::vector<ShownMessage>{{u"覆盖？", u"提示", MessageButtons::OkCancel},
                                                      {u"one", u"", MessageButtons::Ok},
                                                      {u"two", u"", MessageButtons::OkCancel}}));
  EXPECT_EQ(seenWhileUp, (std::vector<std::u16string>{u"覆盖？", u"one", u"two"}));
}

// As the real prompt does: the typed text, as much as the field holds, goes
// to the caller on confirm; the prompt itself keys nothing.
TEST(HeadlessPlatformTest, PasswordPromptHandsTheTypedTextToTheCaller) {
  MemoryFileTree tree;
  HeadlessPlatform platform(tree);
  platform.passwords.push_back({PromptResult::Confirmed, std::u16string(31, u'a') + u"zz"});
  platform.passwords.push_back({PromptResult::Cancelled, u"typed"});
  platform.passwords.push_back({PromptResult::Failed, u"typed"});
  std::vector<std::u16string> taken;
  const PasswordTaker take = [&](const std::u16string& password) { taken.push_back(password); };
  EXPECT_EQ(platform.AskPassword(take), PromptResult::Confirmed);
  EXPECT_EQ(platform.AskPassword(take), PromptResult::Cancelled);
  EXPECT_EQ(platform.AskPassword(take), PromptResult::Failed);
  EXPECT_EQ(platform.AskPassword(take), PromptResult::Cancelled);  // nothing scripted
  EXPECT_EQ(taken, (std::vector<std::u16string>{std::u16string(31, u'a')}));
  EXPECT_EQ(platform.passwordPrompts, 4);
}

}  // namespace
}  // namespace tarnwick
