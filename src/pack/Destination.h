#pragma once
// The parts of the pack command that need no window: where the package goes.
#include <string>

namespace tarnwick {

void AppendPakExtension(std::u16string& path);

// The root text followed directly by the typed name, with ".pak" appended
// unless those four characters occur anywhere in it (case-sensitive, the
// root included).
std::u16string ComposeDestination(const std::u16string& rootDir, const std::u16string& packageName);

}  // namespace tarnwick
