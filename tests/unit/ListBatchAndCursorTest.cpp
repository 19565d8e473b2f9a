// The scopes that hold back the list's drawing and show the wait cursor:
// whatever way they nest and end, the list is drawn once and the cursor
// comes back.
#include <gtest/gtest.h>

#include <memory>

#include "platform/Cursor.h"
#include "platform/ListBox.h"
#include "platform/headless/HeadlessCursor.h"
#include "platform/headless/HeadlessListBox.h"

namespace tarnwick {
namespace {

using Batch = HeadlessListBox::Batch;
using Batches = std::vector<Batch>;

struct ListBatchTest : ::testing::Test {
  HeadlessListBox box;
  ListBoxRef list;
  void SetUp() override { list.Bind(&box); }
};

TEST_F(ListBatchTest, NestedBatchesDrawOnceWhenTheOutermostCloses) {
  {
    const ListBatch outer(list);
    list.AddString(u"b");
    {
      const ListBatch inner(list);
      list.AddString(u"a");
    }
    EXPECT_FALSE(box.Drawing());
    EXPECT_EQ(box.Draws(), 0);
    list.DeleteString(1);
  }
  EXPECT_TRUE(box.Drawing());
  EXPECT_EQ(box.Batches(), (Batches{{3, true}}));
  EXPECT_EQ(box.Draws(), 1);
  EXPECT_EQ(box.ChangesDrawnOneByOne(), 0);
  EXPECT_EQ(box.Lines(), (std::vector<std::u16string>{u"a"}));
}

TEST_F(ListBatchTest, AWindowShownMidBatchSeesTheListDrawnAsItStands) {
  {
    const ListBatch batch(list);
    list.AddString(u"a");
    {
      const ListDrawnMeanwhile shown(list);
      EXPECT_TRUE(box.Drawing());
      EXPECT_EQ(box.Draws(), 1);
      const ListDrawnMeanwhile nested(list);  // a box over a box draws nothing more
      EXPECT_EQ(box.Draws(), 1);
    }
    EXPECT_FALSE(box.Drawing());
    list.AddString(u"b");
  }
  EXPECT_EQ(box.Batches(), (Batches{{1, true}, {1, true}}));
  EXPECT_EQ(box.Draws(), 2);

  // Outside a batch the list draws as it goes; a box over it changes nothing.
  { const ListDrawnMeanwhile shown(list); }
  EXPECT_EQ(box.Draws(), 2);
  EXPECT_EQ(box.Batches().size(), 2u);
}

TEST_F(ListBatchTest, BindingFollowsTheOpenBatch) {
  HeadlessListBox other;
  ListBoxRef unbound;
  {
    const ListBatch batch(unbound);  // nothing to hold back yet
    unbound.Bind(&other);           // the control comes: it stops drawing at once
    EXPECT_FALSE(other.Drawing());
    unbound.AddString(u"x");
    unbound.Bind(nullptr);  // the window goes: nothing is left to draw
  }
  EXPECT_EQ(other.Batches(), (Batches{{1, false}}));
  EXPECT_EQ(other.Draws(), 0);
  // Rebinding the same control (every command's UpdateData) keeps the batch.
  {
    const ListBatch batch(list);
    list.Bind(&box);
    list.AddString(u"y");
  }
  EXPECT_EQ(box.Batches(), (Batches{{1, true}}));
}

TEST(CursorTest, WaitNestsAndAnsweringShowsTheNormalCursor) {
  HeadlessCursor cursor;
  {
    const WaitCursor command(cursor);
    EXPECT_EQ(cursor.Shape(), CursorShape::Wait);
    {
      const WaitCursor part(cursor);
      const NormalCursor box(cursor);
      EXPECT_EQ(cursor.Shape(), CursorShape::Normal);
      {
        const WaitCursor workWhileAnswering(cursor);  // still answering: stays normal
        EXPECT_EQ(cursor.Shape(), CursorShape::Normal);
      }
    }
    EXPECT_EQ(cursor.Shape(), CursorShape::Wait);
  }
  EXPECT_EQ(cursor.Shape(), CursorShape::Normal);
  EXPECT_EQ(cursor.Shown(), (std::vector<CursorShape>{CursorShape::Wait, CursorShape::Normal, CursorShape::Wait,
                                                      CursorShape::Normal}));
  // Outside a command a box shows what was there.
  { const NormalCursor box(cursor); }
  EXPECT_EQ(cursor.Shown().size(), 4u);
}

}  // namespace
}  // namespace tarnwick
