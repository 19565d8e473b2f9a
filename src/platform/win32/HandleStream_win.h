#pragma once
// A C stream over a file handle, for code that reads or writes with stdio
// after opening the file with flags only CreateFileW offers.
#include <windows.h>

#include <cstdio>

#include "platform/win32/Win32Helpers_win.h"

namespace tarnwick {

// The stream owns the handle from then on; on failure the handle is closed
// and null returned.
FILE* StreamFromHandle(UniqueHandle handle, bool forWriting);

}  // namespace tarnwick
