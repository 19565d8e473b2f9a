/*
 * Walks the buffer once; what follows the first string decides whether that string is a whole path
 * or the folder for the rest.
 */
#include "platform/PickedNames.h"

namespace tarnwick {

std::vector<std::u16string> SplitPickedNames(const char16_t* names) {
  std::vector<std::u16string> paths;
  const std::u16string first = names;
  if (first.empty()) return paths;
  const char16_t* next = names + first.size() + 1;
  if (*next == u'\0') {
    paths.push_back(first);
    return paths;
  }
  std::u16string folder = first;
  if (folder.back() != u'\\') folder += u'\\';  // a drive root already ends in one
  while (*next != u'\0') {
    const std::u16string name = next;
    paths.push_back(folder + name);
    // The + 1 skips the terminator, which would otherwise pass for the closing empty name and drop
    // the later picks.
    next += name.size() + 1;
  }
  return paths;
}

}  // namespace tarnwick
