#pragma once
// Text for output: a JSON string literal, and a plain line that cannot be
// broken up by what a damaged package puts in a name.
#include <string>

namespace tarnwick {

// Quoted, with every character that needs it escaped, and those that
// ActsOnTerminal as \u escapes. A lone surrogate becomes U+FFFD, as strict
// parsers refuse its escape: see HasLoneSurrogate.
std::string JsonString(const std::u16string& text);
// A stored name in a message: as list shows it, in single quotes as messages
// quote names, with a lone surrogate as its own \u escape so that the entry
// is still named exactly.
std::string QuotedName(const std::u16string& text);

// Whether text holds a surrogate without its pair; then its exact units are
// given beside the name (JsonUnits), so any name still round-trips.
bool HasLoneSurrogate(const std::u16string& text);
// "[u, u, ...]": each UTF-16 unit as a number.
std::string JsonUnits(const std::u16string& text);

// Characters a terminal may act on instead of showing: C0 and C1 controls,
// DEL, and the bidirectional overrides and isolates that reorder a line.
bool ActsOnTerminal(char16_t c);

// UTF-8 with every character ActsOnTerminal shown as '?'.
std::string PlainText(const std::u16string& text);

}  // namespace tarnwick
