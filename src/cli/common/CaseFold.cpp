#include "cli/common/CaseFold.h"

#include <algorithm>
#include <iterator>

#include "cli/common/PathText.h"

namespace tarnwick {

namespace {

struct FoldPair {
  char32_t from;
  char32_t to;
};

constexpr FoldPair kFolds[] = {
#include "cli/common/CaseFoldTable.inc"
};

}  // namespace

char32_t FoldCase(char32_t c) {
  // Names are mostly ASCII, where the table folds only A-Z: skip the search.
  if (c < 0x80) return (c >= U'A' && c <= U'Z') ? c + (U'a' - U'A') : c;
  const FoldPair* end = std::end(kFolds);
  const FoldPair* at = std::lower_bound(std::begin(kFolds), end, c,
                                        [](const FoldPair& pair, char32_t code) { return pair.from < code; });
  return (at != end && at->from == c) ? at->to : c;
}

char16_t FoldCase(char16_t unit) {
  if (unit >= 0xD800 && unit <= 0xDFFF) return unit;
  return static_cast<char16_t>(FoldCase(static_cast<char32_t>(unit)));
}

std::u16string FoldCase(const std::u16string& text) {
  // A pair folds to a pair, so the length never changes: write in place.
  std::u16string out(text.size(), u'\0');
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c < 0x80) {  // the common case, without a call per unit
      out[i] = (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + (u'a' - u'A')) : c;
    } else if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      const char32_t code = 0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      const char32_t folded = FoldCase(code) - 0x10000;
      out[i] = static_cast<char16_t>(0xD800 + (folded >> 10));
      out[i + 1] = static_cast<char16_t>(0xDC00 + (folded & 0x3FF));
      ++i;
    } else {
      out[i] = FoldCase(c);
    }
  }
  return out;
}

bool LandingOrder::operator()(const std::u16string& a, const std::u16string& b) const {
  if (!kFoldCaseInPaths) return a < b;
  return CompareIgnoringCase(a, b) < 0;
}

}  // namespace tarnwick
