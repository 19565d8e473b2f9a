#include <windows.h>

#include "cli/common/CaseFold.h"
#include "platform/win32/LateBound_win.h"
#include "platform/win32/Win32Helpers_win.h"

namespace tarnwick {

// Vista and later have the comparison that file systems use; Windows XP
// does not, and there upper-casing without a locale is the nearest.
int CompareIgnoringCase(const std::u16string& a, const std::u16string& b) {
  static const auto compare =
      late_bound::Find<late_bound::CompareStringOrdinalFn>(L"kernel32.dll", "CompareStringOrdinal");
  const auto* wa = Wide(a);
  const auto* wb = Wide(b);
  if (compare) {
    const int result = compare(wa, static_cast<int>(a.size()), wb, static_cast<int>(b.size()), TRUE);
    if (result != 0) return result - CSTR_EQUAL;
  }
  std::u16string x(a), y(b);
  if (!x.empty()) LCMapStringW(LOCALE_INVARIANT, LCMAP_UPPERCASE, wa, static_cast<int>(a.size()),
                               reinterpret_cast<wchar_t*>(&x[0]), static_cast<int>(x.size()));
  if (!y.empty()) LCMapStringW(LOCALE_INVARIANT, LCMAP_UPPERCASE, wb, static_cast<int>(b.size()),
                               reinterpret_cast<wchar_t*>(&y[0]), static_cast<int>(y.size()));
  return x < y ? -1 : (y < x ? 1 : 0);
}

}  // namespace tarnwick
