#pragma once
// Text in Tarnwick is UTF-16 everywhere; these convert at the edges
// (C library file names on Linux, terminal output, test fixtures).
#include <cstdint>
#include <string>

namespace tarnwick {

std::string Utf16ToUtf8(const std::u16string& text);
std::u16string Utf8ToUtf16(const std::string& text);

// The string literal helper for tests and messages written as UTF-8 source.
inline std::u16string U16(const char* utf8) { return Utf8ToUtf16(utf8); }

}  // namespace tarnwick
