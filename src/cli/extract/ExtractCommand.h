#pragma once
// A seam for tests: something to run just before each entry is written, after
// every check, to stand for another program changing the folder meanwhile.
#include "cli/common/NameSeam.h"

namespace tarnwick {

using BeforeExtractWrite = NameSeam;
struct BeforeExtractWriteSeam;

// Replaces the hook (an empty one removes it); returns the one it replaced.
BeforeExtractWrite SetBeforeExtractWrite(BeforeExtractWrite hook);

}  // namespace tarnwick
