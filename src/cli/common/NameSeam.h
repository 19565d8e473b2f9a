#pragma once
// A point where a test acts on a stored name in the middle of a command (a
// file growing, a folder replaced by another program); empty in the program.
#include <functional>
#include <string>
#include <utility>

namespace tarnwick {

using NameSeam = std::function<void(const std::u16string& storedName)>;

// The seam of one place, named by Tag.
template <typename Tag>
NameSeam& SeamOf() {
  static NameSeam seam;
  return seam;
}

// Sets it (none when empty) and gives back the one it replaces.
template <typename Tag>
NameSeam SetSeam(NameSeam seam) {
  NameSeam previous = std::move(SeamOf<Tag>());
  SeamOf<Tag>() = std::move(seam);
  return previous;
}

}  // namespace tarnwick
