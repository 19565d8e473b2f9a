#pragma once
// Telling whether two names are one file where the file system ignores case.
#include <string>

namespace tarnwick {

// Unicode simple case folding, the same on every system: for matching
// patterns and names where letter case does not count.
char32_t FoldCase(char32_t c);
char16_t FoldCase(char16_t unit);  // a unit outside the basic plane is kept
std::u16string FoldCase(const std::u16string& text);

// A strict order under which two names compare equal when the system takes
// them as one name: on Windows the system's own case-insensitive ordinal
// comparison, elsewhere folded text (or exact text where case counts).
struct LandingOrder {
  bool operator()(const std::u16string& a, const std::u16string& b) const;
};

// The system's case-insensitive ordinal comparison where it has one, else
// folded text: negative, 0 or positive.
int CompareIgnoringCase(const std::u16string& a, const std::u16string& b);

}  // namespace tarnwick
