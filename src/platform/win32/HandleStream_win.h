#pragma once
// A C stream over a file handle, for code that reads or writes with stdio
// after opening the file with flags only CreateFileW offers.
#include <windows.h>

#include <cstdio>

namespace tarnwick {

// The stream owns the handle from then on; on failure the handle is closed
// and null returned.
FILE* StreamFromHandle(HANDLE handle, bool forWriting);

}  // namespace tarnwick
