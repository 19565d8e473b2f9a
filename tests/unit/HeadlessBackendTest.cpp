// The in-memory backends that the headless tests stand on: they must keep the
// same contract as the Win32 ones, or tests built on them prove nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pack/PackFormat.h"
#include "platform/headless/HeadlessPlatform.h"
#include "platform/headless/MemoryFileTree.h"
#include "platform/headless/ScriptedMessageBoxes.h"

namespace tarnwick {
namespace {

struct Item {
  std::u16string path;
  bool directory;
  bool dots;
  bool operator==(const Item& other) const {
    return path == other.path && directory == other.directory && dots == other.dots;
  }
};

// The walk's loop: every item once, the last one included.
std::vector<Item> Enumerate(FileFind& find, const std::u16string& pattern) {
  std::vector<Item> items;
  bool more = find.FindFile(pattern);
  while (more) {
    more = find.FindNextFile();
    items.push_back({find.GetFilePath(), find.IsDirectory(), find.IsDots()});
  }
  return items;
}

TEST(MemoryFileTreeTest, ReportsDotsThenItemsInTheOrderAdded) {
  MemoryFileTree tree;
  tree.AddFile(u"C:\\Data\\z.txt");
  tree.AddFolder(u"C:\\Data\\sub");
  tree.AddFile(u"C:\\Data\\a");
  const std::unique_ptr<FileFind> find = tree.NewFind();

  EXPECT_EQ(Enumerate(*find, u"C:\\Data//*.*"), (std::vector<Item>{{u"C:\\Data\\.", true, true},
                                                                  {u"C:\\Data\\..", true, true},
                                                                  {u"C:\\Data\\z.txt", false, false},
                                                                  {u"C:\\Data\\sub", true, false},
                                                                  {u"C:\\Data\\a", false, false}}));
  // Once the last item is current there is nothing more, and it stays current.
  EXPECT_FALSE(find->FindNextFile());
  EXPECT_EQ(find->GetFilePath(), u"C:\\Data\\a");
  // A drive root has no dots, as on Windows.
  EXPECT_EQ(Enumerate(*find, u"C:\\//*.*"), (std::vector<Item>{{u"C:\\Data", true, false}}));
}

TEST(MemoryFileTreeTest, FirstItemIsFetchedButNotCurrentAfterFindFile) {
  MemoryFileTree tree;
  tree.AddFile(u"C:\\Data\\a.txt");
  const std::unique_ptr<FileFind> find = tree.NewFind();
  ASSERT_TRUE(find->FindFile(u"C:\\Data\\a*"));
  EXPECT_EQ(find->GetFilePath(), u"");
  EXPECT_FALSE(find->IsDirectory());
  EXPECT_FALSE(find->FindNextFile());  // the only item is now current
  EXPECT_EQ(find->GetFilePath(), u"C:\\Data\\a.txt");
}

TEST(MemoryFileTreeTest, FindFileFails) {
  MemoryFileTree tree;
  tree.AddFile(u"C:\\Data\\a.txt");
  tree.FailFolder(u"C:\\Data\\locked");
  const std::u16string longFolder = u"C:\\" + std::u16string(252, u'x');
  tree.AddFile(longFolder + u"\\a.txt");
  const std::unique_ptr<FileFind> find = tree.NewFind();
  for (const std::u16string& pattern : {std::u16string(u"C:\\Missing//*.*"), std::u16string(u"C:\\Data\\a.txt//*.*"),
                                        std::u16string(u"C:\\Data\\locked//*.*"), std::u16string(u"D:\\//*.*"),
                                        std::u16string(u"C:\\Data\\*.png"), longFolder + u"\\\\*.*"}) {
    EXPECT_FALSE(find->FindFile(pattern)) << pattern.size();
  }
  EXPECT_TRUE(find->FindFile(longFolder + u"\\*.*"));  // 259 code units
}

TEST(MemoryFileTreeTest, MatchesNamesAndMasksWithoutRegardToCase) {
  MemoryFileTree tree{u"C:\\Work"};
  tree.AddFile(u"C:\\Data\\Read.TXT");
  tree.AddFile(u"C:\\Data\\b.png");
  tree.AddFile(u"C:\\Data\\noext");
  tree.AddFile(u"c:\\data\\SUB\\x");  // the same folder, spelled otherwise
  const std::unique_ptr<FileFind> find = tree.NewFind();
  EXPECT_EQ(Enumerate(*find, u"c:\\DATA\\*.txt"), (std::vector<Item>{{u"c:\\DATA\\Read.TXT", false, false}}));
  EXPECT_EQ(Enumerate(*find, u"C:\\Data\\?.PNG").size(), 1u);
  EXPECT_EQ(Enumerate(*find, u"..\\Data\\sub\\*").size(), 3u);  // relative to C:\Work
  EXPECT_EQ(Enumerate(*find, u"C:\\Data\\*.*").size(), 6u);    // "*.*" takes names without a dot
}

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
  g_packKey = 0;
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
  EXPECT_EQ(g_packKey, 0);
  EXPECT_EQ(platform.passwordPrompts, 4);
}

}  // namespace
}  // namespace tarnwick
