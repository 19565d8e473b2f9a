/*
 * Folds case in UTF-16 text and orders names so that two differing only in case can compare equal.
 * Folding looks each code point up in a sorted table, and the string version joins surrogate pairs
 * first. On Windows the comparison asks the system instead of the table; elsewhere both sides are
 * folded and then compared.
 */
#include "cli/CaseFold.h"

#include <algorithm>
#include <iterator>

#include "cli/PathText.h"

#ifdef _WIN32
#include "platform/win32/LateBound_win.h"
#endif

namespace tarnwick {

namespace {

struct FoldPair {
  char32_t from;
  char32_t to;
};

constexpr FoldPair kFolds[] = {
#include "cli/CaseFoldTable.inc"
};

#ifdef _WIN32
// Vista and later have the comparison that file systems use; Windows XP
// does not, and there upper-casing without a locale is the nearest.
int CompareAsWindows(const std::u16string& a, const std::u16string& b) {
  // Looked up once, on the first call; a null result sends every comparison to the upper-casing
  // below.
  static const auto compare =
      late_bound::Find<late_bound::CompareStringOrdinalFn>(L"kernel32.dll", "CompareStringOrdinal");
  const auto* wa = reinterpret_cast<const wchar_t*>(a.c_str());
  const auto* wb = reinterpret_cast<const wchar_t*>(b.c_str());
  if (compare) {
    const int result = compare(wa, static_cast<int>(a.size()), wb, static_cast<int>(b.size()), TRUE);
    // The API answers 1, 2 or 3 for less, equal or greater, and CSTR_EQUAL is 2, so this yields
    // -1, 0 or 1. Its 0 means failure, not equality.
    if (result != 0) return result - CSTR_EQUAL;
  }
  std::u16string x(a), y(b);
  if (!x.empty()) LCMapStringW(LOCALE_INVARIANT, LCMAP_UPPERCASE, wa, static_cast<int>(a.size()),
                               reinterpret_cast<wchar_t*>(&x[0]), static_cast<int>(x.size()));
  if (!y.empty()) LCMapStringW(LOCALE_INVARIANT, LCMAP_UPPERCASE, wb, static_cast<int>(b.size()),
                               reinterpret_cast<wchar_t*>(&y[0]), static_cast<int>(y.size()));
  return x < y ? -1 : (y < x ? 1 : 0);
}
#else
int CompareFolded(const std::u16string& a, const std::u16string& b) {
  const std::u16string x = FoldCase(a);
  const std::u16string y = FoldCase(b);
  return x < y ? -1 : (y < x ? 1 : 0);
}
#endif

}  // namespace

char32_t FoldCase(char32_t c) {
  const FoldPair* end = std::end(kFolds);
  // The binary search needs the table in ascending order of from; a row out of order could be
  // missed.
  const FoldPair* at = std::lower_bound(std::begin(kFolds), end, c,
                                        [](const FoldPair& pair, char32_t code) { return pair.from < code; });
  return (at != end && at->from == c) ? at->to : c;
}

char16_t FoldCase(char16_t unit) {
  if (unit >= 0xD800 && unit <= 0xDFFF) return unit;
  return static_cast<char16_t>(FoldCase(static_cast<char32_t>(unit)));
}

std::u16string FoldCase(const std::u16string& text) {
  std::u16string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      // For D801 DC28 this gives 0x10000 + (1 << 10) + 0x28 = 0x10428. The split below reverses
      // it, so the table must keep codes above U+FFFF above it, or the subtraction wraps.
      const char32_t code = 0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      const char32_t folded = FoldCase(code) - 0x10000;
      out += static_cast<char16_t>(0xD800 + (folded >> 10));
      out += static_cast<char16_t>(0xDC00 + (folded & 0x3FF));
      ++i;
    } else {
      out += FoldCase(c);
    }
  }
  return out;
}

int CompareIgnoringCase(const std::u16string& a, const std::u16string& b) {
#ifdef _WIN32
  return CompareAsWindows(a, b);
#else
  return CompareFolded(a, b);
#endif
}

bool LandingOrder::operator()(const std::u16string& a, const std::u16string& b) const {
  // Without case folding in paths, "A" and "a" stay two names; with it neither sorts before the
  // other, so they count as one.
  if (!kFoldCaseInPaths) return a < b;
  return CompareIgnoringCase(a, b) < 0;
}

}  // namespace tarnwick
