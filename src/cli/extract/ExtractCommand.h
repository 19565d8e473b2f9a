#pragma once
// A seam for tests: something to run just before each entry is written, after
// every check, to stand for another program changing the folder meanwhile.
#include <functional>
#include <string>

namespace tarnwick {

using BeforeExtractWrite = std::function<void(const std::u16string& storedName)>;

// Replaces the hook (an empty one removes it); returns the one it replaced.
BeforeExtractWrite SetBeforeExtractWrite(BeforeExtractWrite hook);

}  // namespace tarnwick
