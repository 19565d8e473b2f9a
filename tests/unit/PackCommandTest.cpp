/*
 * Checks how the pack command turns a root and a typed name into a destination path, and which
 * message it shows when one of them is missing. The first test calls ComposeDestination directly;
 * the second drives a window through a harness and reads back its message boxes.
 */
#include <gtest/gtest.h>

#include "pack/PackCommand.h"
#include "res/resource.h"
#include "support/MainWindowHarness.h"

namespace tarnwick {
namespace {

// The search for ".pak" is case-sensitive and covers root and name together: "D:\x.pak\" with
// "data" gets no extension, while "data.PAK" gets a second one.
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
    // A new harness for each case, so Shown()[0] and the prompt count belong to that case alone.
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

}  // namespace
}  // namespace tarnwick
