#pragma once
// What the classic multi-select open dialog leaves in its name buffer, as full
// paths in the dialog's order.
#include <string>
#include <vector>

namespace tarnwick {

// One pick: its full path, then an empty name. Several: the folder, then each
// name, each ended by a terminator, the list by an empty name. The buffer
// must hold that closing empty name (it starts zeroed).
std::vector<std::u16string> SplitPickedNames(const char16_t* names);

}  // namespace tarnwick
