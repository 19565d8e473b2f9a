#pragma once
// Text in Tarnwick is UTF-16 everywhere; these convert at the edges
// (C library file names on Linux, terminal output, test fixtures).
#include <cstdint>
#include <string>

namespace tarnwick {

std::string Utf16ToUtf8(const std::u16string& text);
// Lossy: every byte that is not part of well-formed UTF-8 becomes U+FFFD, so
// an overlong or surrogate form never turns into another character.
std::u16string Utf8ToUtf16(const std::string& text);
// Strict: false when any sequence is not well-formed UTF-8 (a stray or
// missing continuation byte, an overlong form, a surrogate, a value past
// U+10FFFF); out then holds the lossy decoding.
bool Utf8ToUtf16Strict(const std::string& text, std::u16string& out);
// Lossless for any bytes: each byte that is not part of well-formed UTF-8
// becomes the lone surrogate U+DC00 + byte (U+DC80 to U+DCFF), which no
// well-formed text holds. Names a system hands us can then be matched and
// shown before they are judged.
std::u16string Utf8ToUtf16KeepingBytes(const std::string& text);

// The string literal helper for tests and messages written as UTF-8 source.
inline std::u16string U16(const char* utf8) { return Utf8ToUtf16(utf8); }

}  // namespace tarnwick
