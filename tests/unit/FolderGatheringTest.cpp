// The folder walk over the in-memory tree: order, the table limit and its
// message, duplicates, and folders that cannot be enumerated.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "entries/FolderGathering.h"
#include "platform/Text.h"
#include "platform/headless/MemoryFileTree.h"
#include "platform/headless/ScriptedMessageBoxes.h"
#include "support/CaseTrace.h"

namespace tarnwick {
namespace {

using Paths = std::vector<std::u16string>;

// Runs the folder walk against an in-memory tree and records each message box instead of showing
// it. A test puts files in the tree, calls ScanFolder or AddScannedFile, then compares the table's
// paths and the boxes shown. The tree lists entries in the order they were added, so the order of
// the AddFile calls decides the expected order. Folders that could not be read are remembered by
// the scan and shown only when ReportLeftOutFolders is called.
struct GatheringFixture : ::testing::Test {
  std::u16string root = u"C:\\Data\\";
  NullLineSink list;
  EntryTable table{root, list};
  MemoryFileTree tree{u"C:\\Work"};
  ScriptedMessageBoxes boxes;
  FolderGathering gathering{table, tree, boxes};

  // Entries occupy slots 1 to m_entryCount, so slot 0 is left out of the copy.
  Paths Gathered() const {
    return {table.m_fullPaths.begin() + 1, table.m_fullPaths.begin() + 1 + table.m_entryCount};
  }
  // Tops the table up to a total of count and does nothing if it already holds that many. Naming
  // each path after the current count keeps them distinct; the loop ends only if every add raises
  // the count, so count must stay within the table's 9999.
  void Fill(int32_t count) {
    while (table.m_entryCount < count) table.AddEntry(u"D:\\Old\\" + Utf8ToUtf16(std::to_string(table.m_entryCount)));
  }
  const ShownMessage kLimit{kLimitMessage, u"", MessageButtons::Ok};
};

TEST_F(GatheringFixture, WalksDepthFirstInEnumerationOrder) {
  for (const char16_t* path : {u"C:\\Data\\a.txt", u"C:\\Data\\sub\\b.txt", u"C:\\Data\\sub\\deep\\c.txt",
                               u"C:\\Data\\sub\\d.txt", u"C:\\Data\\e.txt", u"C:\\Data\\sub2\\f.txt",
                               u"C:\\Data\\noext"}) {
    tree.AddFile(path);
  }
  tree.AddFolder(u"C:\\Data\\sub\\only dots");
  gathering.ScanFolder(u"C:\\Data");
  // The walk enters sub when it meets it, finishes deep inside it, then returns for d.txt before
  // going on to e.txt. The folder without files adds nothing, and a name without an extension is
  // gathered like the others.
  EXPECT_EQ(Gathered(), (Paths{u"C:\\Data\\a.txt", u"C:\\Data\\sub\\b.txt", u"C:\\Data\\sub\\deep\\c.txt",
                               u"C:\\Data\\sub\\d.txt", u"C:\\Data\\e.txt", u"C:\\Data\\sub2\\f.txt",
                               u"C:\\Data\\noext"}));
  EXPECT_TRUE(boxes.Shown().empty());
  // One enumeration per level, each closed when its level ends.
  EXPECT_EQ(tree.MostOpenEnumerations(), 3);
  EXPECT_EQ(tree.OpenEnumerations(), 0);
}

TEST_F(GatheringFixture, FullPathsHaveSingleBackslashesWhateverTheFolderText) {
  tree.AddFile(u"C:\\Data\\a.txt");
  tree.AddFile(u"C:\\Data\\sub\\b.txt");
  tree.AddFile(u"C:\\top.txt");
  struct Case {
    const char16_t* folder;
    Paths paths;
  };
  const Case cases[] = {
      {u"C:\\Data", {u"C:\\Data\\a.txt", u"C:\\Data\\sub\\b.txt"}},
      {u"C:\\Data\\", {u"C:\\Data\\a.txt", u"C:\\Data\\sub\\b.txt"}},
      {u"C:/Data", {u"C:\\Data\\a.txt", u"C:\\Data\\sub\\b.txt"}},
      {u"C:\\\\Data\\\\", {u"C:\\Data\\a.txt", u"C:\\Data\\sub\\b.txt"}},
      {u"C:\\Data\\sub\\..", {u"C:\\Data\\a.txt", u"C:\\Data\\sub\\b.txt"}},
      {u"..\\Data", {u"C:\\Data\\a.txt", u"C:\\Data\\sub\\b.txt"}},  // against C:\Work
      {u"c:\\DATA", {u"c:\\DATA\\a.txt", u"c:\\DATA\\sub\\b.txt"}},  // spelled as given
      {u"C:\\", {u"C:\\Data\\a.txt", u"C:\\Data\\sub\\b.txt", u"C:\\top.txt"}},  // a drive root
  };
  for (const Case& c : cases) {
    // Most cases name the same files, which a table still holding them would skip as duplicates.
    table.RemoveAll();
    gathering.ScanFolder(c.folder);
    EXPECT_EQ(Gathered(), c.paths) << Utf16ToUtf8(c.folder);
  }
  EXPECT_TRUE(boxes.Shown().empty());
}

TEST_F(GatheringFixture, LimitMessageComesOnceBeforeTheFileThatTakesTheLastSlot) {
  tree.AddFile(u"C:\\New\\sub\\listed.txt");
  for (const char16_t* name : {u"1.txt", u"2.txt", u"3.txt", u"4.txt", u"5.txt"}) {
    tree.AddFile(std::u16string(u"C:\\New\\sub\\") + name);
  }
  tree.AddFile(u"C:\\New\\after.txt");
  // 9997 fillers and the listed file make 9998 entries, which leaves one free slot for the six
  // files of sub and after.txt.
  Fill(9997);
  table.AddEntry(u"C:\\New\\sub\\listed.txt");

  int32_t countWhileShown = -1;
  // Reads the count while the box is up, which proves the message precedes the add; -1 would mean
  // that no box came.
  boxes.OnShow([&](const ShownMessage&) { countWhileShown = table.m_entryCount; });
  gathering.ScanFolder(u"C:\\New");

  // The listed file is skipped silently; the message is up before 1.txt goes in.
  EXPECT_EQ(boxes.Shown(), std::vector<ShownMessage>{kLimit});
  EXPECT_EQ(countWhileShown, 9998);
  EXPECT_EQ(table.m_entryCount, 9999);
  EXPECT_EQ(table.m_fullPaths[9999], u"C:\\New\\sub\\1.txt");
  // The enclosing level stops too.
  for (const char16_t* left : {u"C:\\New\\sub\\2.txt", u"C:\\New\\sub\\5.txt", u"C:\\New\\after.txt"}) {
    EXPECT_FALSE(table.IsListed(left)) << Utf16ToUtf8(left);
  }
  // Stopping early must still close the enumerations of both levels.
  EXPECT_EQ(tree.OpenEnumerations(), 0);
}

TEST_F(GatheringFixture, FullTableTakesNothingAndShowsNothing) {
  tree.AddFile(u"C:\\New\\a.txt");
  Fill(9999);
  // AddScannedFile shows the limit message on a full table, as the next test expects, so the scan
  // has to stop before it offers a file.
  gathering.ScanFolder(u"C:\\New");
  EXPECT_EQ(table.m_entryCount, 9999);
  EXPECT_FALSE(table.IsListed(u"C:\\New\\a.txt"));
  EXPECT_TRUE(boxes.Shown().empty());
}

TEST_F(GatheringFixture, AddScannedFileOnItsOwn) {
  struct Case {
    const char* what;
    int32_t filled;
    bool listed;  // the offered path is in the table already
    int32_t count;
    size_t messages;
  };
  // Together the rows fix the order of the tests: a full table first, then a duplicate, then the
  // last slot. A listed path is therefore silent at 9998 entries but brings the message at 9999.
  const Case cases[] = {
      {"new file", 0, false, 1, 0},
      {"listed file", 0, true, 1, 0},
      {"takes the last slot", 9998, false, 9999, 1},
      {"listed file, last slot free", 9998, true, 9998, 0},
      {"full table", 9999, false, 9999, 1},
      {"full table, listed file", 9999, true, 9999, 1},  // the limit is tested first
  };
  const std::u16string path = u"C:\\Data\\x.txt";
  for (const Case& c : cases) {
    table.RemoveAll();
    boxes.ClearShown();
    // Goes in before the fillers, because a full table would have no room for it. Fill counts it,
    // so 9998 means this path and 9997 fillers.
    if (c.listed) table.AddEntry(path);
    Fill(c.filled);
    gathering.AddScannedFile(path);
    EXPECT_EQ(table.m_entryCount, c.count) << c.what;
    EXPECT_EQ(boxes.Shown(), std::vector<ShownMessage>(c.messages, kLimit)) << c.what;
  }
}

TEST_F(GatheringFixture, SecondScanOfTheSameFolderAddsAndShowsNothing) {
  tree.AddFile(u"C:\\Data\\a.txt");
  tree.AddFile(u"C:\\Data\\sub\\b.txt");
  gathering.ScanFolder(u"C:\\Data");
  const Paths first = Gathered();
  gathering.ScanFolder(u"C:\\Data");
  // Equal lists show that the second scan neither added a path nor changed the order.
  EXPECT_EQ(Gathered(), first);
  EXPECT_EQ(first.size(), 2u);
  EXPECT_TRUE(boxes.Shown().empty());
}

TEST_F(GatheringFixture, FoldersThatCannotBeEnumeratedAreSkippedAndReportedOnceAfterTheScan) {
  tree.AddFile(u"C:\\Data\\a.txt");
  tree.AddFile(u"C:\\Data\\locked\\hidden.txt");
  // The parent still lists this folder, but enumerating it fails, so hidden.txt is never reached.
  tree.FailFolder(u"C:\\Data\\locked");
  tree.AddFile(u"C:\\Data\\b.txt");
  // Exactly at the pattern limit: a folder of 254 code units is walked, one of 255 is not.
  const std::u16string base = u"C:\\Data\\";
  // base is 8 units long, so 246 letters make a folder of 254 and, below, 247 make one of 255.
  const std::u16string walked = base + std::u16string(254 - base.size(), u'w');
  const std::u16string skipped = base + std::u16string(255 - base.size(), u's');
  tree.AddFile(walked + u"\\in.txt");
  tree.AddFile(skipped + u"\\in.txt");
  tree.AddFile(u"C:\\Data\\c.txt");

  gathering.ScanFolder(u"C:\\Data");
  // b.txt and c.txt each follow a folder that was left out, so a failure skips that folder alone
  // and the walk goes on.
  EXPECT_EQ(Gathered(), (Paths{u"C:\\Data\\a.txt", u"C:\\Data\\b.txt", walked + u"\\in.txt", u"C:\\Data\\c.txt"}));
  // Nothing during the walk; one message naming the first folder left out.
  EXPECT_TRUE(boxes.Shown().empty());
  gathering.ReportLeftOutFolders();
  gathering.ReportLeftOutFolders();  // said once
  ASSERT_EQ(boxes.Shown().size(), 1u);
  // The number includes the folder named: locked and the one of 255 units make 2.
  EXPECT_EQ(boxes.Shown()[0].text, u"文件夹C:\\Data\\locked等2个文件夹无法读取，未添加");

  // As the start of a scan, a missing folder, a file, an absent drive and a failing folder are all
  // reported alike. With one folder left out, the text carries no number.
  for (const char16_t* folder : {u"C:\\Missing", u"C:\\Data\\a.txt", u"E:\\", u"C:\\Data\\locked"}) {
    CASE_TRACE(Utf16ToUtf8(folder));
    boxes.ClearShown();
    gathering.ScanFolder(folder);
    gathering.ReportLeftOutFolders();
    ASSERT_EQ(boxes.Shown().size(), 1u);
    EXPECT_EQ(boxes.Shown()[0].text, u"文件夹" + std::u16string(folder) + u"无法读取，未添加");
  }
  EXPECT_EQ(table.m_entryCount, 4);
}

TEST_F(GatheringFixture, FoldersWithNothingInThemAreNotReported) {
  tree.AddFolder(u"C:\\Data\\empty");
  tree.AddFolder(u"F:\\");  // a drive root lists no "." or ".."
  // An enumeration that finds nothing must be told apart from one that fails; on the drive root
  // even the first search comes back empty.
  for (const char16_t* folder : {u"C:\\Data", u"F:\\"}) gathering.ScanFolder(folder);
  gathering.ReportLeftOutFolders();
  EXPECT_EQ(table.m_entryCount, 0);
  EXPECT_TRUE(boxes.Shown().empty());
}

TEST_F(GatheringFixture, CycleOfFolderLinksEndsAtThePathLimit) {
  tree.AddFile(u"C:\\Data\\a.txt");
  tree.AddFolderLink(u"C:\\Data\\loop", u"C:\\Data");
  gathering.ScanFolder(u"C:\\Data");
  // C:\Data is 7 code units and each turn adds 5; the last folder walked is at most 254.
  const int levels = (254 - 7) / 5 + 1;
  ASSERT_EQ(table.m_entryCount, levels);
  std::u16string expected = u"C:\\Data";
  for (int i = 1; i <= levels; ++i) {
    EXPECT_EQ(table.m_fullPaths[i], expected + u"\\a.txt");
    expected += u"\\loop";
  }
  // Each level stays open while the one below it is walked, so all 50 are open at the deepest
  // point.
  EXPECT_EQ(tree.MostOpenEnumerations(), levels);
  EXPECT_EQ(tree.OpenEnumerations(), 0);
  // The folder past the limit is the one left out.
  gathering.ReportLeftOutFolders();
  ASSERT_EQ(boxes.Shown().size(), 1u);
  // After the loop, expected has gained one more \loop than the last folder walked, which makes it
  // the 257-unit folder that was refused.
  EXPECT_EQ(boxes.Shown()[0].text, u"文件夹" + expected + u"无法读取，未添加");
}

}  // namespace
}  // namespace tarnwick
