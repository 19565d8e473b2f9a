#pragma once
// A package file as the reader's byte source: the library's own, which reads
// only what is asked for, so listing or extracting a large package stays
// small in memory.
#include <string>

#include "cli/common/Console.h"
#include "cli/common/ExitCodes.h"
#include "reader/FileSource.h"
#include "reader/PakReader.h"

namespace tarnwick {

using pak::FileSource;

// Opens the package at path and reads its directory, with the whole layout
// checked when verify is set. On a failure says why on the console and
// returns the exit code; kExitOk otherwise.
ExitCode OpenPackage(const std::u16string& path, bool verify, Console& console, FileSource& source,
                     pak::Directory& directory);

}  // namespace tarnwick
