/*
 * Checks the table of files to pack: how it derives stored names, finds duplicates, closes gaps
 * and fills up. Slots are counted from 1 and slot 0 stays empty, so m_entryCount is also the index
 * of the newest entry. The fixture's table works with the fixture's own root text, which tests
 * change between additions, and it reports each added name to a recording list. Full path and
 * stored name of an entry share one slot number and must move together on removal.
 */
#include <gtest/gtest.h>

#include "entries/EntryTable.h"
#include "platform/Text.h"

namespace tarnwick {
namespace {

// Keeps the added lines in order and takes none out, so lines matches Names() only while nothing
// has been removed.
class RecordingList : public LineSink {
 public:
  void AddLine(const std::u16string& line) override { lines.push_back(line); }
  std::vector<std::u16string> lines;
};

struct TableFixture : ::testing::Test {
  // root and list come before table because its constructor takes them. The table keeps following
  // root: a new value assigned here counts from the next AddEntry on.
  std::u16string root = u"D:\\Data\\";
  RecordingList list;
  EntryTable table{root, list};

  // Copies the used slots alone, 1 to m_entryCount. Slot 0 and whatever lies beyond the count are
  // left out.
  std::vector<std::u16string> Paths() const {
    return {table.m_fullPaths.begin() + 1, table.m_fullPaths.begin() + 1 + table.m_entryCount};
  }
  std::vector<std::u16string> Names() const {
    return {table.m_storedNames.begin() + 1, table.m_storedNames.begin() + 1 + table.m_entryCount};
  }
};

struct StoredNameCase {
  const char16_t* root;
  const char16_t* fullPath;
  const char16_t* storedName;
};

// What counts is the length of the root text up to its last backslash, not whether the path begins
// with it. "D:\Data\" is 8 characters, so "C:\Other\dir\x.png" loses "C:\Other" and keeps
// "\dir\x.png". "Data" has no backslash and cuts nothing. A 20-character root leaves an empty name
// for the 4-character "D:\x".
TEST_F(TableFixture, StoredNameCutsTheRootTextUpToItsLastBackslash) {
  const StoredNameCase cases[] = {
      {u"D:\\Data\\", u"D:\\Data\\ui\\img\\a.png", u"ui\\img\\a.png"},
      {u"D:\\Data\\", u"C:\\Other\\dir\\x.png", u"\\dir\\x.png"},  // outside the root: cut by length only
      {u"", u"D:\\Data\\a.png", u"D:\\Data\\a.png"},
      {u"Data", u"D:\\Data\\a.png", u"D:\\Data\\a.png"},
      {u"D:/Game/", u"D:/Game/a.png", u"D:/Game/a.png"},  // forward slashes do not count
      {u"D:\\A\\very\\long\\root\\", u"D:\\x", u""},
      {u"D:\\Data\\", u"D:\\Data\\", u""},
  };
  for (const StoredNameCase& c : cases) {
    root = c.root;
    table.AddEntry(c.fullPath);
    EXPECT_EQ(table.m_storedNames[table.m_entryCount], c.storedName) << "root " << table.m_entryCount;
    EXPECT_EQ(list.lines.back(), c.storedName);
  }
  // Entries with an empty stored name take a slot like the others, so all seven cases count.
  EXPECT_EQ(table.m_entryCount, 7);
  EXPECT_TRUE(table.m_fullPaths[0].empty());
  EXPECT_TRUE(table.m_storedNames[0].empty());
}

// A name is derived once, when the entry is added. With the root "D:\" 3 characters are cut, which
// gives "Data\b.png", while "a.png" stays as it was.
TEST_F(TableFixture, ChangingTheRootKeepsTheNamesAlreadyDerived) {
  table.AddEntry(u"D:\\Data\\a.png");
  root = u"D:\\";
  table.AddEntry(u"D:\\Data\\b.png");
  EXPECT_EQ(Names(), (std::vector<std::u16string>{u"a.png", u"Data\\b.png"}));
}

// The full paths are compared character by character. Another case, a forward slash, a doubled
// backslash or a trailing space makes a different entry, even where Windows would open the same
// file.
TEST_F(TableFixture, DuplicatesAreExactFullPathsOnly) {
  EXPECT_FALSE(table.IsListed(u"D:\\Data\\a.png"));
  table.AddEntry(u"D:\\Data\\a.png");
  EXPECT_TRUE(table.IsListed(u"D:\\Data\\a.png"));
  for (const char16_t* variant : {u"d:\\data\\A.PNG", u"D:/Data/a.png", u"D:\\Data\\\\a.png", u"D:\\Data\\a.png "}) {
    EXPECT_FALSE(table.IsListed(variant));
  }
  table.RemoveByStoredName(u"a.png");
  EXPECT_FALSE(table.IsListed(u"D:\\Data\\a.png"));
}

// The command line names its entries itself; a path it gives twice is kept once.
TEST_F(TableFixture, NamedEntriesKeepTheirNamesAndAreListedOnce) {
  EXPECT_TRUE(table.AddNamedEntry(u"/game/data/a.png", u"data\\a.png"));
  // The full path decides, so a different name doesn't help. The refused call must leave no line
  // in the list either, which the last check confirms.
  EXPECT_FALSE(table.AddNamedEntry(u"/game/data/a.png", u"other.png"));
  EXPECT_TRUE(table.AddNamedEntry(u"/game/b.png", u"b.png"));
  EXPECT_TRUE(table.IsListed(u"/game/data/a.png"));
  EXPECT_EQ(Paths(), (std::vector<std::u16string>{u"/game/data/a.png", u"/game/b.png"}));
  EXPECT_EQ(Names(), (std::vector<std::u16string>{u"data\\a.png", u"b.png"}));
  EXPECT_EQ(list.lines, Names());
}

TEST_F(TableFixture, RemovalClosesUpInOrderAndTakesTheLowerOfEqualNames) {
  for (const char16_t* p : {u"D:\\Data\\a", u"D:\\Data\\b", u"D:\\Data\\c", u"D:\\Data\\d"}) table.AddEntry(p);
  table.RemoveByStoredName(u"b");  // middle
  EXPECT_EQ(Paths(), (std::vector<std::u16string>{u"D:\\Data\\a", u"D:\\Data\\c", u"D:\\Data\\d"}));
  // With the last slot there is nothing to move up; only the count drops.
  table.RemoveByStoredName(u"d");  // last slot
  EXPECT_EQ(Names(), (std::vector<std::u16string>{u"a", u"c"}));
  table.RemoveByStoredName(u"zzz");  // no such name
  EXPECT_EQ(table.m_entryCount, 2);

  // The new root cuts 9 characters, which gives a second entry the name "a" under another full
  // path. Comparing full paths afterwards is what shows which of the two was removed.
  root = u"E:\\Other\\";
  table.AddEntry(u"E:\\Other\\a");  // same stored name "a" as slot 1
  table.RemoveByStoredName(u"a");
  EXPECT_EQ(Paths(), (std::vector<std::u16string>{u"D:\\Data\\c", u"E:\\Other\\a"}));
  table.AddEntry(u"D:\\Data\\new");
  EXPECT_EQ(table.m_fullPaths[3], u"D:\\Data\\new");  // new entries come after the survivors
}

TEST_F(TableFixture, HoldsAtMost9999Entries) {
  // The capacity includes the empty slot 0, which leaves 9999 slots for entries.
  EXPECT_EQ(table.m_entryCapacity, 10000);
  for (int i = 1; i <= 9998; ++i) table.AddEntry(u"D:\\Data\\f" + Utf8ToUtf16(std::to_string(i)));
  EXPECT_FALSE(table.IsFull());
  // With 9998 entries the table isn't full yet, but the next one goes into slot 9999, the last.
  EXPECT_TRUE(table.TakesLastSlot());
  table.AddEntry(u"D:\\Data\\last");
  EXPECT_EQ(table.m_entryCount, 9999);
  EXPECT_TRUE(table.IsFull());
  EXPECT_EQ(list.lines.size(), 9999u);
}

TEST_F(TableFixture, RemoveAllLeavesAnEmptyTableThatFillsAgain) {
  table.AddEntry(u"D:\\Data\\a");
  table.AddEntry(u"D:\\Data\\b");
  table.RemoveAll();
  EXPECT_EQ(table.m_entryCount, 0);
  EXPECT_FALSE(table.IsListed(u"D:\\Data\\a"));
  // This path was in slot 2 before. It must be accepted again and land in slot 1, with nothing of
  // the old entries showing.
  table.AddEntry(u"D:\\Data\\b");
  EXPECT_EQ(Paths(), (std::vector<std::u16string>{u"D:\\Data\\b"}));
}

}  // namespace
}  // namespace tarnwick
