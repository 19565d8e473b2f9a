// Names that one file system takes as one file, across scripts.
#include <gtest/gtest.h>

#include <string>

#include "cli/common/CaseFold.h"
#include "platform/Text.h"

namespace tarnwick {
namespace {

struct Pair {
  std::u16string a;
  std::u16string b;
};

std::string Shown(const Pair& pair) { return Utf16ToUtf8(pair.a) + " / " + Utf16ToUtf8(pair.b); }

// Upper and lower case that Windows file systems and Unicode folding both
// take as one letter.
const Pair kOneLetterEverywhere[] = {
    {u"TEX\\A.PNG", u"tex\\a.png"}, {u"\u0490", u"\u0491"} /* Ukrainian ghe */,
    {u"\u0178", u"\u00FF"} /* y with diaeresis */, {u"\u1EA0", u"\u1EA1"} /* Vietnamese */,
    {u"\u0531", u"\u0561"} /* Armenian */, {u"\u2160", u"\u2170"} /* Roman numeral one */,
    {u"\u24B6", u"\u24D0"} /* circled A */, {u"\u10A0", u"\u2D00"} /* Georgian */,
    {u"\uA640", u"\uA641"} /* Cyrillic extended-B */, {u"\u0400", u"\u0450"}, {u"\u03A9", u"\u03C9"},
    {u"\uFF21", u"\uFF41"} /* fullwidth */, {u"\u01C4", u"\u01C6"},
};

// Different letters on every system.
const Pair kDifferentEverywhere[] = {
    {u"\u00DF", u"ss"}, {u"\u0130", u"i"}, {u"\u0131", u"i"}, {u"a", u"b"}, {u"ab", u"a"},
};

TEST(CaseFold, PairsAcrossScriptsFoldTogether) {
  for (const Pair& pair : kOneLetterEverywhere) {
    EXPECT_EQ(FoldCase(pair.a), FoldCase(pair.b)) << Shown(pair);
    EXPECT_EQ(CompareIgnoringCase(pair.a, pair.b), 0) << Shown(pair);
  }
  for (const Pair& pair : kDifferentEverywhere) {
    EXPECT_NE(FoldCase(pair.a), FoldCase(pair.b)) << Shown(pair);
    EXPECT_NE(CompareIgnoringCase(pair.a, pair.b), 0) << Shown(pair);
  }
}

// Full simple folding joins these; Windows compares one UTF-16 unit at a
// time with its own upper-case table, which keeps them apart.
TEST(CaseFold, WhereWindowsAndUnicodeFoldingDiffer) {
  const Pair pairs[] = {
      {u"\u212A", u"k"} /* Kelvin sign */, {u"\u1E9E", u"\u00DF"} /* capital sharp s */,
      {u"\u03A3", u"\u03C2"} /* final sigma */, {u"\U00010400", u"\U00010428"} /* Deseret */,
  };
  for (const Pair& pair : pairs) {
    EXPECT_EQ(FoldCase(pair.a), FoldCase(pair.b)) << Shown(pair);
#ifdef _WIN32
    EXPECT_NE(CompareIgnoringCase(pair.a, pair.b), 0) << Shown(pair);
#else
    EXPECT_EQ(CompareIgnoringCase(pair.a, pair.b), 0) << Shown(pair);
#endif
  }
}

TEST(CaseFold, FoldsEachUnitOrPairInPlace) {
  EXPECT_EQ(FoldCase(std::u16string(u"Dir/\U00010400.BIN")), u"dir/\U00010428.bin");  // Deseret pair
  // Lone surrogates stay as they are.
  EXPECT_EQ(FoldCase(std::u16string{u'A', 0xD800, u'B', 0xDC00}), (std::u16string{u'a', 0xD800, u'b', 0xDC00}));
  EXPECT_EQ(FoldCase(std::u16string(u"@[`{\u00C0")), u"@[`{\u00E0");  // around A-Z and Z-a
}

TEST(CaseFold, ComparisonIsAnOrder) {
  EXPECT_LT(CompareIgnoringCase(u"a", u"B"), 0);
  EXPECT_GT(CompareIgnoringCase(u"B", u"a"), 0);
  EXPECT_LT(CompareIgnoringCase(u"ab", u"ABC"), 0);
}

}  // namespace
}  // namespace tarnwick
