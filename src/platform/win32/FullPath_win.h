#pragma once
// Full paths as the system resolves them, and their form without a length
// limit, for the file code that needs both.
#include <string>

namespace tarnwick {

// GetFullPathNameW of path; false when the system gives none.
bool SystemFullPath(const std::u16string& path, std::u16string& full);

// A full path in the "\\?\" form (UNC paths as "\\?\UNC\"); one already in
// the extended or the device namespace is kept as it is.
std::u16string InExtendedForm(const std::u16string& full);

// path made absolute with every name taken literally (LiteralFullPath); a
// relative path is first resolved by the system. Empty when it cannot be.
std::u16string LiteralAbsolutePath(const std::u16string& path);

// The "\\?\" form of LiteralAbsolutePath, for opening exactly the file the
// user listed; path itself where it has none.
std::u16string LiteralExtendedPath(const std::u16string& path);

}  // namespace tarnwick
