#pragma once
// Text for output: a JSON string literal, and a plain line that cannot be
// broken up by what a damaged package puts in a name.
#include <string>

namespace tarnwick {

// Quoted, with every character that needs it escaped, and those that
// ActsOnTerminal as \u escapes; a lone surrogate
// becomes its \u escape, so any name round-trips.
std::string JsonString(const std::u16string& text);

// Characters a terminal may act on instead of showing: C0 and C1 controls,
// DEL, and the bidirectional overrides and isolates that reorder a line.
bool ActsOnTerminal(char16_t c);

// UTF-8 with every character ActsOnTerminal shown as '?'.
std::string PlainText(const std::u16string& text);

}  // namespace tarnwick
