/*
 * Clicks the buttons that add, delete and clear files in a headless main window, then checks what
 * each left in the entry table, the list box, the message boxes and the cursor. A test queues a
 * file or folder pick on the fake platform before the click that consumes it; a click with nothing
 * queued counts as a cancelled dialog. The table keeps slots in the order of adding while the list
 * shows sorted names, so most tests look at both. The later tests also check that a command holds
 * back drawing, draws once, and puts the normal cursor back even when a message interrupts it.
 */
#include <gtest/gtest.h>

#include <functional>

#include "entries/FolderGathering.h"
#include "platform/Text.h"
#include "res/resource.h"
#include "support/CaseTrace.h"
#include "support/MainWindowHarness.h"

namespace tarnwick {
namespace {

using test::MainWindowHarness;
using Paths = std::vector<std::u16string>;
using Batches = std::vector<HeadlessListBox::Batch>;
using Shapes = std::vector<CursorShape>;
constexpr CursorShape kWait = CursorShape::Wait;
constexpr CursorShape kNormal = CursorShape::Normal;

FilePick Chosen(Paths paths) { return {PickStatus::Chosen, std::move(paths)}; }
// The true says that the folder has a file-system path. Tests of virtual folders spell the pick
// out with false instead.
FolderPick Folder(std::u16string path) { return {PickStatus::Chosen, true, std::move(path)}; }
std::u16string Number(int n) { return Utf8ToUtf16(std::to_string(n)); }

// Each test starts with an opened window whose root is D:\Game. Tests that loop over cases needing
// an untouched table build their own harness for each case.
struct ListCommands : ::testing::Test {
  MainWindowHarness harness{u"D:\\Game"};
  void SetUp() override { harness.Open(); }
  // The number of entries at the moment each box went up.
  std::vector<int32_t> countsAtMessages;
  void RecordCountsAtMessages() {
    harness.boxes.OnShow([this](const ShownMessage&) { countsAtMessages.push_back(harness.Table().m_entryCount); });
  }
};

TEST_F(ListCommands, AddFilesOpensTheDialogInTheRootWithRoomForEverySlot) {
  harness.platform.filePicks.push_back(Chosen({u"D:\\Game\\b.txt", u"D:\\Game\\ui\\a.png"}));
  harness.window->Click(IDC_ADD_FILES);
  ASSERT_EQ(harness.platform.fileDialogCalls.size(), 1u);
  EXPECT_EQ(harness.platform.fileDialogCalls[0].initialDir, u"D:\\Game\\");
  EXPECT_EQ(harness.platform.fileDialogCalls[0].nameBufferUnits, 2610001u);
  EXPECT_EQ(harness.Slots(), (Paths{u"D:\\Game\\b.txt", u"D:\\Game\\ui\\a.png"}));
  EXPECT_EQ(harness.Lines(), (Paths{u"b.txt", u"ui\\a.png"}));
  EXPECT_TRUE(harness.boxes.Shown().empty());
}

// 9999 entries fill the table. The limit is checked before the dialog opens, so the user never
// picks files that could not be added.
TEST_F(ListCommands, AddFilesWithAFullTableShowsTheLimitAndNoDialog) {
  harness.Fill(9999);
  harness.window->Click(IDC_ADD_FILES);
  EXPECT_TRUE(harness.platform.fileDialogCalls.empty());
  EXPECT_EQ(harness.MessageTexts(), (Paths{kLimitMessage}));
}

// With 9998 entries one slot is free: the first of the five paths takes it after the message, and
// the other four are dropped. With 9990 all five fit, giving 9995 and no message.
TEST_F(ListCommands, AddFilesNearTheLimit) {
  const Paths five = {u"D:\\Game\\1", u"D:\\Game\\2", u"D:\\Game\\3", u"D:\\Game\\4", u"D:\\Game\\5"};
  struct Case {
    int filled;
    int32_t countAfter;
    size_t messages;
  };
  for (const Case& c : {Case{9998, 9999, 1}, Case{9990, 9995, 0}}) {
    MainWindowHarness fresh{u"D:\\Game"};
    fresh.Open();
    fresh.Fill(c.filled);
    std::vector<int32_t> counts;
    fresh.boxes.OnShow([&](const ShownMessage&) { counts.push_back(fresh.Table().m_entryCount); });
    fresh.platform.filePicks.push_back(Chosen(five));
    fresh.window->Click(IDC_ADD_FILES);
    EXPECT_EQ(fresh.Table().m_entryCount, c.countAfter);
    EXPECT_EQ(fresh.boxes.Shown().size(), c.messages);
    if (c.messages == 1) {
      EXPECT_EQ(counts, (std::vector<int32_t>{9998}));  // before the path that takes the last slot
      // The path that set off the message is still added, and it is the only one of the five that
      // is.
      EXPECT_EQ(fresh.Slots().back(), u"D:\\Game\\1");
    }
  }
}

TEST_F(ListCommands, AddFilesSkipsListedPathsAndNamesOutsidePathsByLength) {
  harness.Table().AddEntry(u"D:\\Game\\a.txt");
  harness.window->Type(IDC_ROOT_DIR, u"D:\\Data");
  harness.platform.filePicks.push_back(Chosen({u"D:\\Game\\a.txt", u"C:\\Other\\dir\\x.png"}));
  harness.window->Click(IDC_ADD_FILES);
  EXPECT_EQ(harness.Slots(), (Paths{u"D:\\Game\\a.txt", u"C:\\Other\\dir\\x.png"}));
  EXPECT_EQ(harness.StoredNames()[1], u"\\dir\\x.png");
  EXPECT_TRUE(harness.boxes.Shown().empty());
}

TEST_F(ListCommands, AddFilesCancelledOrFailedAddsNothing) {
  harness.platform.filePicks.push_back({PickStatus::Cancelled, {}});
  // A failed pick may still carry paths. The status decides, so this one must not reach the table.
  harness.platform.filePicks.push_back({PickStatus::Failed, {u"D:\\Game\\x"}});
  harness.window->Click(IDC_ADD_FILES);
  harness.window->Click(IDC_ADD_FILES);
  EXPECT_EQ(harness.Table().m_entryCount, 0);
  EXPECT_TRUE(harness.boxes.Shown().empty());
}

TEST_F(ListCommands, AddFolderGathersBelowTheRootAndRedraws) {
  harness.tree.AddFile(u"D:\\Game\\ui\\a.png");
  harness.tree.AddFile(u"D:\\Game\\ui\\deep\\b.png");
  harness.tree.AddFile(u"D:\\Game\\top.txt");
  harness.platform.folderPicks.push_back(Folder(u"D:\\Game\\ui"));
  harness.window->Click(IDC_ADD_FOLDER);
  ASSERT_EQ(harness.platform.folderBrowseCalls.size(), 1u);
  const FolderBrowseRequest& request = harness.platform.folderBrowseCalls[0];
  EXPECT_EQ(request.title, u"选择目标文件路径");
  EXPECT_TRUE(request.rooted);
  EXPECT_EQ(request.rootPath, u"D:\\Game\\");
  // Unlike the root, the picked folder is kept without a backslash at its end.
  EXPECT_EQ(harness.dialog->m_pickedFolder, u"D:\\Game\\ui");
  EXPECT_EQ(harness.StoredNames(), (Paths{u"ui\\a.png", u"ui\\deep\\b.png"}));
  EXPECT_EQ(harness.window->Redraws(), 1);

  // The same folder again adds nothing and says nothing.
  harness.platform.folderPicks.push_back(Folder(u"D:\\Game\\ui"));
  harness.window->Click(IDC_ADD_FOLDER);
  EXPECT_EQ(harness.Table().m_entryCount, 2);
  EXPECT_TRUE(harness.boxes.Shown().empty());
}

TEST_F(ListCommands, AddFolderWithoutAPathOrCancelledGathersNothing) {
  harness.tree.AddFile(u"D:\\Game\\a.txt");
  harness.platform.folderPicks.push_back({PickStatus::Chosen, false, u""});  // a virtual folder
  harness.platform.folderPicks.push_back({PickStatus::Cancelled, false, u""});
  harness.window->Click(IDC_ADD_FOLDER);
  harness.window->Click(IDC_ADD_FOLDER);
  EXPECT_EQ(harness.Table().m_entryCount, 0);
  // Both clicks redraw the window, though neither of them gathered anything.
  EXPECT_EQ(harness.window->Redraws(), 2);
  EXPECT_TRUE(harness.boxes.Shown().empty());
  // An empty root is passed on as it is; the system then offers the whole namespace.
  harness.window->Type(IDC_ROOT_DIR, u"");
  harness.window->Click(IDC_ADD_FOLDER);
  EXPECT_EQ(harness.platform.folderBrowseCalls.back().rootPath, u"");
}

TEST_F(ListCommands, BrowseRootSetsTheRootAndGathersItsTree) {
  struct Case {
    std::u16string picked;
    std::u16string root;
  };
  harness.tree.AddFile(u"D:\\Game\\ui\\a.png");
  harness.tree.AddFile(u"C:\\boot.ini");
  for (const Case& c : {Case{u"D:\\Game", u"D:\\Game\\"}, Case{u"C:\\", u"C:\\"}}) {
    harness.platform.folderPicks.push_back(Folder(c.picked));
    harness.window->Click(IDC_BROWSE_ROOT);
    EXPECT_EQ(harness.platform.folderBrowseCalls.back().title, u"选择Sis目标文件路径");
    EXPECT_FALSE(harness.platform.folderBrowseCalls.back().rooted);
    EXPECT_EQ(harness.dialog->m_rootDir, c.root);
    EXPECT_EQ(harness.window->GetItemText(IDC_ROOT_DIR), c.root);
  }
  // Choosing a second root keeps the entries gathered under the first. Each name was cut with the
  // root in force when its file was added.
  EXPECT_EQ(harness.StoredNames(), (Paths{u"ui\\a.png", u"boot.ini"}));
}

// No pick is queued, so the dialog is cancelled. The typed root still comes back to its field in
// its completed form, with the backslash.
TEST_F(ListCommands, BrowseRootCancelledStillWritesTheRootBackToItsField) {
  harness.window->Type(IDC_ROOT_DIR, u"D:\\Game");
  harness.window->Click(IDC_BROWSE_ROOT);
  EXPECT_EQ(harness.window->GetItemText(IDC_ROOT_DIR), u"D:\\Game\\");
  EXPECT_EQ(harness.Table().m_entryCount, 0);
  EXPECT_EQ(harness.window->Redraws(), 1);
}

TEST_F(ListCommands, DeleteFilesRemovesTheSelectedLinesAndTheirEntries) {
  // Added out of order on purpose: the list sorts them to a to g while the slots keep this order,
  // so a line's index says nothing about its slot.
  for (const char16_t* name : {u"g", u"a", u"f", u"b", u"e", u"c", u"d"}) {
    harness.Table().AddEntry(u"D:\\Game\\" + std::u16string(name));
  }
  harness.window->Click(IDC_DELETE_FILES);  // nothing selected: nothing happens
  EXPECT_EQ(harness.Table().m_entryCount, 7);
  harness.List().ToggleSel(1);  // b
  harness.List().ToggleSel(4);  // e
  harness.window->Click(IDC_DELETE_FILES);
  EXPECT_EQ(harness.Lines(), (Paths{u"a", u"c", u"d", u"f", u"g"}));
  // The slots close up over the two removed entries, and the others keep their order.
  EXPECT_EQ(harness.StoredNames(), (Paths{u"g", u"a", u"f", u"c", u"d"}));
  EXPECT_TRUE(harness.boxes.Shown().empty());
}

// Changing the root between the two adds gives two different files the same name, a.txt. The
// second line is selected, yet the entry that goes is the first with that name, so the file on E:
// stays.
TEST_F(ListCommands, DeletingOneOfTwoEqualLinesRemovesTheLowerSlot) {
  harness.Table().AddEntry(u"D:\\Game\\a.txt");
  harness.window->Type(IDC_ROOT_DIR, u"E:\\Other");
  harness.Table().AddEntry(u"E:\\Other\\a.txt");
  harness.List().ToggleSel(1);
  harness.window->Click(IDC_DELETE_FILES);
  EXPECT_EQ(harness.Lines(), (Paths{u"a.txt"}));
  EXPECT_EQ(harness.Slots(), (Paths{u"E:\\Other\\a.txt"}));
}

TEST_F(ListCommands, ClearListEmptiesListAndTable) {
  // Clearing an empty table must do no harm.
  harness.window->Click(IDC_CLEAR_LIST);
  EXPECT_EQ(harness.Table().m_entryCount, 0);
  harness.Fill(9999);
  harness.window->Click(IDC_CLEAR_LIST);
  EXPECT_EQ(harness.Table().m_entryCount, 0);
  EXPECT_TRUE(harness.Lines().empty());
  // The lookup of listed paths has to be emptied along with the slots, or a cleared path would
  // still count as listed.
  EXPECT_FALSE(harness.Table().IsListed(u"D:\\Fill\\1"));
  harness.Table().AddEntry(u"D:\\Fill\\1");  // the table fills again from slot 1
  EXPECT_EQ(harness.Slots(), (Paths{u"D:\\Fill\\1"}));
}

TEST_F(ListCommands, ClearListWithALineWithoutEntryRemovesLineByLine) {
  harness.Table().AddEntry(u"D:\\Game\\a");
  harness.Table().AddEntry(u"D:\\Game\\b");
  harness.List().AddString(u"stray");  // a line no entry has
  harness.window->Click(IDC_CLEAR_LIST);
  EXPECT_TRUE(harness.Lines().empty());
  EXPECT_EQ(harness.Table().m_entryCount, 0);

  // An entry whose line the control refused outlives the clear, even where
  // a stray line makes the counts equal.
  harness.Table().AddEntry(u"D:\\Game\\a");
  harness.List().refuseLines = true;
  harness.Table().AddEntry(u"D:\\Game\\c");
  harness.List().refuseLines = false;
  harness.List().AddString(u"stray");
  // Two lines (a, stray) stand against two entries (a, c). Equal counts therefore do not prove
  // that lines and entries match, and a clear that trusted them would lose c.
  ASSERT_EQ(harness.List().GetCount(), harness.Table().m_entryCount);
  harness.window->Click(IDC_CLEAR_LIST);
  EXPECT_TRUE(harness.Lines().empty());
  EXPECT_EQ(harness.Slots(), (Paths{u"D:\\Game\\c"}));
}

// A shown list box draws itself for every line it gains or loses; each
// command changes its lines with drawing held back and draws the list once.
TEST_F(ListCommands, EachCommandChangesItsLinesInOneBatchDrawnOnce) {
  for (int i = 0; i < 40; ++i) harness.tree.AddFile(u"D:\\Game\\a\\f" + Number(i));
  Paths picks;
  // These files go into the tree as well as the picks, so that the browse root step can gather
  // them again once the list has been cleared.
  for (int i = 0; i < 20; ++i) {
    picks.push_back(u"D:\\Game\\b\\g" + Number(i));
    harness.tree.AddFile(picks.back());
  }
  for (int i = 0; i < 5; ++i) picks.push_back(u"D:\\Game\\a\\f" + Number(i));  // listed already
  HeadlessWindow& window = *harness.window;
  struct Step {
    const char* command;
    std::function<void()> run;
    int changes;
    int linesAfter;
  };
  // The steps share one window and must run in this order, since each starts from the lines the
  // last one left: 40, 60, 30, 0, 20, 0.
  const Step steps[] = {
      {"add folder",
       [&] {
         harness.platform.folderPicks.push_back(Folder(u"D:\\Game\\a"));
         window.Click(IDC_ADD_FOLDER);
       },
       40, 40},
      {"add files",
       [&] {
         harness.platform.filePicks.push_back(Chosen(picks));
         window.Click(IDC_ADD_FILES);
       },
       20, 60},
      {"delete files",
       [&] {
         for (int i = 0; i < 60; i += 2) harness.List().ToggleSel(i);
         window.Click(IDC_DELETE_FILES);
       },
       30, 30},
      {"clear list, line by line",
       [&] {
         // With the 30 lines left over, the stray makes 31 to delete; the batch counts one change
         // beyond those.
         harness.List().AddString(u"stray");  // a line without entry: no one-step clear
         // The stray was added outside the command, so its drawing must be forgotten before the
         // click is measured.
         harness.List().ForgetDrawing();
         window.Click(IDC_CLEAR_LIST);
       },
       31 + 1, 0},
      {"browse root",
       [&] {
         harness.platform.folderPicks.push_back(Folder(u"D:\\Game\\b"));
         window.Click(IDC_BROWSE_ROOT);
       },
       20, 20},
      {"clear list in one step", [&] { window.Click(IDC_CLEAR_LIST); }, 1, 0},
  };
  for (const Step& step : steps) {
    CASE_TRACE(step.command);
    harness.List().ForgetDrawing();
    // The cursor's record runs on through all steps, so its length is noted here and only what
    // follows is compared below.
    const size_t shapesBefore = harness.platform.cursor.Shown().size();
    step.run();
    // One batch holding all the step's changes; the true says that it was drawn when it closed.
    EXPECT_EQ(harness.List().Batches(), (Batches{{step.changes, true}}));
    EXPECT_EQ(harness.List().ChangesDrawnOneByOne(), 0);
    EXPECT_EQ(harness.List().Draws(), 1);
    EXPECT_EQ(harness.List().GetCount(), step.linesAfter);
    EXPECT_EQ(harness.Table().m_entryCount, step.linesAfter);
    const Shapes& shown = harness.platform.cursor.Shown();
    EXPECT_EQ(Shapes(shown.begin() + static_cast<long>(shapesBefore), shown.end()), (Shapes{kWait, kNormal}));
  }
  EXPECT_TRUE(harness.boxes.Shown().empty());
}

// The limit message comes at the same moment as when every line was drawn by
// itself, and the user sees the list as it stands and the normal cursor.
TEST_F(ListCommands, TheLimitMessageMidBatchSeesTheListDrawnAndTheNormalCursor) {
  struct Case {
    const char* command;
    std::function<void(MainWindowHarness&, const Paths&)> run;
  };
  const Case cases[] = {
      {"add folder",
       [](MainWindowHarness& h, const Paths&) {
         h.platform.folderPicks.push_back(Folder(u"D:\\Game\\new"));
         h.window->Click(IDC_ADD_FOLDER);
       }},
      {"browse root",
       [](MainWindowHarness& h, const Paths&) {
         h.platform.folderPicks.push_back(Folder(u"D:\\Game\\new"));
         h.window->Click(IDC_BROWSE_ROOT);
       }},
      {"add files",
       [](MainWindowHarness& h, const Paths& files) {
         h.platform.filePicks.push_back(Chosen(files));
         h.window->Click(IDC_ADD_FILES);
       }},
  };
  for (const Case& c : cases) {
    CASE_TRACE(c.command);
    MainWindowHarness fresh{u"D:\\Game"};
    fresh.Open();
    fresh.Fill(9990);
    Paths files;
    // Twelve files for nine free slots. Starting at 10 gives every number two digits, so the order
    // by name is the same as the order by number.
    for (int i = 10; i < 22; ++i) {
      files.push_back(u"D:\\Game\\new\\n" + Number(i));
      fresh.tree.AddFile(files.back());
    }
    fresh.List().ForgetDrawing();
    struct Seen {
      int lines;
      bool drawing;
      int draws;
      CursorShape cursor;
    };
    std::vector<Seen> seen;
    // The state has to be taken while the box is up, because the batch and the wait cursor resume
    // as soon as it closes.
    fresh.boxes.OnShow([&](const ShownMessage&) {
      HeadlessListBox& list = fresh.List();
      seen.push_back({list.GetCount(), list.Drawing(), list.Draws(), fresh.platform.cursor.Shape()});
    });
    c.run(fresh, files);
    EXPECT_EQ(fresh.MessageTexts(), (Paths{kLimitMessage}));
    ASSERT_EQ(seen.size(), 1u);
    // 9990 entries and the eight files n10 to n17 are in when the message appears. Then n18 takes
    // slot 9999, and n19 to n21 are dropped.
    EXPECT_EQ(seen[0].lines, 9998);
    EXPECT_TRUE(seen[0].drawing);
    EXPECT_EQ(seen[0].draws, 1);
    EXPECT_EQ(seen[0].cursor, kNormal);
    EXPECT_EQ(fresh.List().GetCount(), 9999);
    EXPECT_EQ(fresh.Slots().back(), u"D:\\Game\\new\\n18");
    // The message splits the command's batch: eight lines are drawn before the box goes up, and
    // the last one when the command ends.
    EXPECT_EQ(fresh.List().Batches(), (Batches{{8, true}, {1, true}}));
    EXPECT_EQ(fresh.List().ChangesDrawnOneByOne(), 0);
    EXPECT_EQ(fresh.platform.cursor.Shown(), (Shapes{kWait, kNormal, kWait, kNormal}));
  }
}

TEST_F(ListCommands, TheCursorComesBackAfterEveryOutcome) {
  struct Case {
    const char* outcome;
    std::function<void(MainWindowHarness&)> run;
    // Decides whether a wait cursor is expected at all. A folder that cannot be read counts as
    // work because the attempt is made, and so does clearing an empty list.
    bool busy;  // the command had work to do
  };
  const Case cases[] = {
      {"add files, cancelled", [](MainWindowHarness& h) { h.window->Click(IDC_ADD_FILES); }, false},
      {"add files, table full",
       [](MainWindowHarness& h) {
         h.Fill(9999);
         h.window->Click(IDC_ADD_FILES);
       },
       false},
      {"add files, chosen",
       [](MainWindowHarness& h) {
         h.platform.filePicks.push_back(Chosen({u"D:\\Game\\a.txt"}));
         h.window->Click(IDC_ADD_FILES);
       },
       true},
      {"add folder, cancelled", [](MainWindowHarness& h) { h.window->Click(IDC_ADD_FOLDER); }, false},
      {"add folder, no file-system path",
       [](MainWindowHarness& h) {
         h.platform.folderPicks.push_back({PickStatus::Chosen, false, u""});
         h.window->Click(IDC_ADD_FOLDER);
       },
       false},
      {"add folder, a folder that cannot be read",
       [](MainWindowHarness& h) {
         h.platform.folderPicks.push_back(Folder(u"D:\\Game\\missing"));
         h.window->Click(IDC_ADD_FOLDER);
       },
       true},
      {"browse root, cancelled", [](MainWindowHarness& h) { h.window->Click(IDC_BROWSE_ROOT); }, false},
      {"browse root, chosen",
       [](MainWindowHarness& h) {
         h.platform.folderPicks.push_back(Folder(u"D:\\Game"));
         h.window->Click(IDC_BROWSE_ROOT);
       },
       true},
      {"delete files, nothing selected",
       [](MainWindowHarness& h) {
         h.Fill(3);
         h.window->Click(IDC_DELETE_FILES);
       },
       false},
      {"delete files, selected",
       [](MainWindowHarness& h) {
         h.Fill(3);
         h.List().ToggleSel(2);
         h.window->Click(IDC_DELETE_FILES);
       },
       true},
      {"clear list", [](MainWindowHarness& h) { h.window->Click(IDC_CLEAR_LIST); }, true},
  };
  for (const Case& c : cases) {
    CASE_TRACE(c.outcome);
    MainWindowHarness fresh{u"D:\\Game"};
    fresh.tree.AddFile(u"D:\\Game\\a.txt");
    fresh.Open();
    Shapes atMessages;
    fresh.boxes.OnShow([&](const ShownMessage&) { atMessages.push_back(fresh.platform.cursor.Shape()); });
    c.run(fresh);
    EXPECT_EQ(fresh.platform.cursor.Shape(), kNormal);
    // A command without work must leave the cursor alone, so the record stays empty instead of
    // showing a brief flicker to wait and back.
    EXPECT_EQ(fresh.platform.cursor.Shown(), c.busy ? (Shapes{kWait, kNormal}) : Shapes{});
    // Some outcomes may show no message, and then both sides are empty. Where there are messages,
    // each must have found the normal cursor.
    EXPECT_EQ(atMessages, Shapes(atMessages.size(), kNormal));
  }
}

}  // namespace
}  // namespace tarnwick
