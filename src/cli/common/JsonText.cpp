/*
 * Turns stored UTF-16 names into UTF-8 for output. Each walk goes unit by unit and steps over a
 * high surrogate followed by a low one as a single character, so what remains is a surrogate
 * without its pair. The JSON literal replaces that unit, the quoted name spells it out, and
 * HasLoneSurrogate reports it so that a caller can add the exact numbers. PlainText does the final
 * conversion for text meant to be read.
 */
#include "cli/common/JsonText.h"

#include <cstdio>

#include "platform/Text.h"

namespace tarnwick {

namespace {

bool IsHigh(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLow(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

}  // namespace

bool ActsOnTerminal(char16_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

namespace {

std::string Escaped(const std::u16string& text) {
  std::string out = "\"";
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c == u'"' || c == u'\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if ((IsHigh(c) && (i + 1 >= text.size() || !IsLow(text[i + 1]))) || IsLow(c)) {
      out += "\\uFFFD";
    } else if (ActsOnTerminal(c)) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04X", static_cast<unsigned>(c));
      out += escape;
    } else if (IsHigh(c)) {
      // Both units must be converted together, as neither half is a character alone: D83D DE00 is
      // U+1F600.
      out += Utf16ToUtf8(text.substr(i, 2));
      ++i;
    } else {
      out += Utf16ToUtf8(std::u16string(1, c));
    }
  }
  return out + "\"";
}

}  // namespace

std::string JsonString(const std::u16string& text) { return Escaped(text); }

std::string QuotedName(const std::u16string& text) {
  std::string out = "'";
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (IsHigh(text[i]) && i + 1 < text.size() && IsLow(text[i + 1])) {
      ++i;
    } else if (IsHigh(text[i]) || IsLow(text[i])) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04X", static_cast<unsigned>(text[i]));
      out += PlainText(text.substr(start, i - start)) + escape;
      start = i + 1;
    }
  }
  return out + PlainText(text.substr(start)) + "'";
}

bool HasLoneSurrogate(const std::u16string& text) {
  for (size_t i = 0; i < text.size(); ++i) {
    if (IsHigh(text[i]) && i + 1 < text.size() && IsLow(text[i + 1])) {
      ++i;
    } else if (IsHigh(text[i]) || IsLow(text[i])) {
      return true;
    }
  }
  return false;
}

std::string JsonUnits(const std::u16string& text) {
  std::string out = "[";
  for (size_t i = 0; i < text.size(); ++i) out += (i ? ", " : "") + std::to_string(static_cast<unsigned>(text[i]));
  return out + "]";
}

std::string PlainText(const std::u16string& text) {
  std::u16string shown(text);
  for (char16_t& c : shown) {
    if (ActsOnTerminal(c)) c = u'?';
  }
  return Utf16ToUtf8(shown);
}

}  // namespace tarnwick
