#pragma once
// A new file beside another, to be moved over it once complete: the way the
// package and extracted files reach their places whole or not at all.
#include <cstdio>
#include <functional>
#include <string>

#include "platform/HeldFolder.h"

namespace tarnwick {

// The part of a temporary name that tells it from others: 8 random hex digits.
std::u16string RandomTemporarySuffix();

// Creates, exclusively, finalPath + "." + suffix + ".tmp" for suffixes drawn
// until one is free. Where the final name leaves no room for that, a short
// name in the same folder serves ("~" + suffix + ".tmp"); a name refused for
// anything else gets no such stand-in. Either name tells a file left behind by
// a process that was killed outright. The file is registered for removal on
// an interruption in the same step as it is made: ForgetOnInterrupt(
// temporaryPath) once it is moved or removed. Returns the stream,
// opened for writing in binary mode, and its path; null when the folder takes
// no such file or every name tried was taken, and then reason (where given)
// holds the system's reason for the last name refused.
FILE* CreateTemporaryBeside(const std::u16string& finalPath, const std::function<std::u16string()>& suffixes,
                            std::u16string& temporaryPath, std::string* reason = nullptr);

// The same inside a held folder, for extracted files: finalName + "." +
// suffix + ".tmp", or "~" + suffix + ".tmp" where the name is too long for
// that. Nothing standing at a name (a link included) is opened or followed.
// Registered for removal on an interruption by its name in the folder:
// ForgetOnInterrupt(folder, temporaryName). Returns the stream and the temporary file's
// name in the folder.
FILE* CreateTemporaryIn(const HeldFolder& folder, const std::u16string& finalName, size_t longestName,
                        const std::function<std::u16string()>& suffixes, std::u16string& temporaryName);
// The same, written without a stream; not open on failure.
NewFile CreateTemporaryFileIn(const HeldFolder& folder, const std::u16string& finalName, size_t longestName,
                              const std::function<std::u16string()>& suffixes, std::u16string& temporaryName);

}  // namespace tarnwick
