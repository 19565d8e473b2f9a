#pragma once
#include <string>

namespace tarnwick {

// The root directory follows its field: the text as typed, with one
// backslash added unless it is empty or already ends in one.
inline std::u16string RootDirFromFieldText(std::u16string text) {
  if (!text.empty() && text.back() != u'\\') text += u'\\';
  return text;
}

}  // namespace tarnwick
