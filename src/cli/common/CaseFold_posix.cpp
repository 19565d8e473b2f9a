#include "cli/common/CaseFold.h"

namespace tarnwick {

// No system comparison to follow: folded text, as the patterns use.
int CompareIgnoringCase(const std::u16string& a, const std::u16string& b) {
  const std::u16string x = FoldCase(a);
  const std::u16string y = FoldCase(b);
  return x < y ? -1 : (y < x ? 1 : 0);
}

}  // namespace tarnwick
