/*
 * Makes names and paths fit for messages and checks whether text is valid UTF-16. ShowText does
 * the main work: it sends well-formed runs through PlainText and writes each lone surrogate as an
 * escape. The quoting functions wrap its result, or that of ShowPath, in single quotes.
 */
#include "cli/common/PathText.h"

#include <cstdio>
#include <system_error>

#include "cli/common/JsonText.h"
#include "platform/Text.h"

namespace tarnwick {

namespace fs = std::filesystem;

namespace {

bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

}  // namespace

bool IsWellFormedText(const std::u16string& text) {
  for (size_t i = 0; i < text.size(); ++i) {
    if (IsHighSurrogate(text[i]) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
      ++i;
    } else if (IsHighSurrogate(text[i]) || IsLowSurrogate(text[i])) {
      return false;
    }
  }
  return true;
}

std::string ShowText(const std::u16string& text) {
  std::string shown;
  size_t start = 0;
  // Runs one step past the last unit so that the final run is flushed by the same code; the size
  // checks keep that step from reading a unit.
  for (size_t i = 0; i <= text.size(); ++i) {
    const bool pair = i + 1 < text.size() && IsHighSurrogate(text[i]) && IsLowSurrogate(text[i + 1]);
    if (i < text.size() && (pair || (!IsHighSurrogate(text[i]) && !IsLowSurrogate(text[i])))) {
      if (pair) ++i;
      continue;
    }
    // Well formed, but never raw controls: a name must not drive the terminal.
    shown += PlainText(text.substr(start, i - start));
    if (i == text.size()) break;
    char escape[8];
    // Only a Linux argument or name keeps bytes that way.
    if (!kWindowsBuild && text[i] >= 0xDC80 && text[i] <= 0xDCFF) {
      // Gives back the original byte: 0xDCFF less 0xDC00 is 0xFF, shown as \xFF.
      std::snprintf(escape, sizeof escape, "\\x%02X", static_cast<unsigned>(text[i] - 0xDC00));
    } else {
      std::snprintf(escape, sizeof escape, "\\u%04X", static_cast<unsigned>(text[i]));
    }
    shown += escape;
    start = i + 1;
  }
  return shown;
}

std::string Quoted(const std::u16string& text) { return "'" + ShowText(text) + "'"; }

std::string QuotedPath(const fs::path& path) { return "'" + ShowPath(path) + "'"; }

std::string SystemReason(int error) {
  // Zero is no error, and the library's text for it could read as success.
  return error ? std::generic_category().message(error) : std::string("the system gave no reason");
}

bool FromFsPath(const fs::path& path, std::u16string& text) { return FromNative(path.native(), text); }

}  // namespace tarnwick
