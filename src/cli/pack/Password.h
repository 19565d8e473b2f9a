#pragma once
// The packing password, never taken from the command line: the first line of
// standard input, or typed twice at a prompt that does not echo.
#include <string>

#include "cli/common/Console.h"

namespace tarnwick {

// The dialog reads at most 31 code units; the same cut gives the same key.
constexpr size_t kPasswordUnits = 31;

// An empty line from standard input is refused unless allowEmpty: an unset
// variable echoed into it would pack unscrambled.
bool ObtainPassword(Console& console, bool fromInput, bool allowEmpty, std::u16string& password, std::string& error);

}  // namespace tarnwick
