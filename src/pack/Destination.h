#pragma once
// The parts of the pack command that need no window: where the package goes.
#include <string>

namespace tarnwick {

void AppendPakExtension(std::u16string& path);

// The root text followed directly by the typed name, with ".pak" appended
// unless those four characters occur anywhere in it (case-sensitive, the
// root included).
std::u16string ComposeDestination(const std::u16string& rootDir, const std::u16string& packageName);

// Whether the last part of path names a Windows device (CON, PRN, AUX, NUL,
// COM1-9, LPT1-9), whatever follows a dot and with trailing spaces and dots,
// in any case: the system opens the device for such a name, never a file.
bool NamesDevice(const std::u16string& path);

}  // namespace tarnwick
