#pragma once
// Text for output: a JSON string literal, and a plain line that cannot be
// broken up by what a damaged package puts in a name.
#include <string>

namespace tarnwick {

// Quoted, with every character that needs it escaped; a lone surrogate
// becomes its \u escape, so any name round-trips.
std::string JsonString(const std::u16string& text);

// UTF-8 with control characters shown as '?'.
std::string PlainText(const std::u16string& text);

}  // namespace tarnwick
