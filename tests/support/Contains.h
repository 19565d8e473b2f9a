#pragma once
// Whether a message holds a piece, for tests that pin part of a line.
#include <string>

namespace tarnwick::test {

inline bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

}  // namespace tarnwick::test
