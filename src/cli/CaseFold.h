#pragma once
// Case folding close to what Windows file systems do for names: enough to
// tell that two names would land on one file there.
#include <string>

namespace tarnwick {

char16_t FoldCase(char16_t unit);
std::u16string FoldCase(const std::u16string& text);

}  // namespace tarnwick
