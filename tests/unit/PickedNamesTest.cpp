/*
 * Checks that SplitPickedNames turns a zero-separated buffer into full paths: a lone entry is
 * already a path, while with several the first is the folder joined to each later name.
 */
#include <gtest/gtest.h>

#include "platform/PickedNames.h"
#include "support/CaseTrace.h"

namespace tarnwick {
namespace {

// The buffers as the classic open dialog leaves them, zeroed beyond.
TEST(PickedNames, OneOrSeveralPicksGiveFullPathsInOrder) {
  struct Case {
    const char* what;
    std::u16string buffer;  // with its terminators; more zeros follow
    std::vector<std::u16string> paths;
  };
  // Terminators are appended as separate characters because a literal holding one would be cut
  // there when converted to a string.
  const Case cases[] = {
      {"nothing", std::u16string(2, u'\0'), {}},
      {"one pick", std::u16string(u"D:\\Game\\a.png") + u'\0', {u"D:\\Game\\a.png"}},
      {"several",
       std::u16string(u"D:\\Game") + u'\0' + u"b.png" + u'\0' + u"a.png" + u'\0',
       {u"D:\\Game\\b.png", u"D:\\Game\\a.png"}},
      {"several in a drive root", std::u16string(u"C:\\") + u'\0' + u"x" + u'\0' + u"y" + u'\0',
       {u"C:\\x", u"C:\\y"}},
      {"Chinese names", std::u16string(u"D:\\资源") + u'\0' + u"图.png" + u'\0' + u"音.ogg" + u'\0',
       {u"D:\\资源\\图.png", u"D:\\资源\\音.ogg"}},
  };
  for (const Case& c : cases) {
    CASE_TRACE(c.what);
    // Only a pointer is passed, so the zeros alone must mark where the list ends.
    const std::u16string buffer = c.buffer + std::u16string(4, u'\0');
    EXPECT_EQ(SplitPickedNames(buffer.c_str()), c.paths);
  }
}

}  // namespace
}  // namespace tarnwick
