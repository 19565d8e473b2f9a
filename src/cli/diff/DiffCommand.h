#pragma once
// For tests: a hook run once an entry's bytes compared the same, before the
// folder files are checked for a change while they were read.
#include "cli/common/NameSeam.h"

namespace tarnwick {

using AfterDiffCompare = NameSeam;
struct AfterDiffCompareSeam;
// Sets the hook (none when empty) and returns the one it replaces.
AfterDiffCompare SetAfterDiffCompare(AfterDiffCompare hook);

}  // namespace tarnwick
