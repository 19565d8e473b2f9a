#include "cli/extract/ExtractName.h"

#include <string_view>

#include "platform/HostSystem.h"

namespace tarnwick {

namespace {

bool IsSeparator(char16_t c) { return c == u'\\' || c == u'/'; }

char16_t AsciiUpper(char16_t c) { return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c; }

bool EqualsAsciiUpper(std::u16string_view text, const char16_t* upper) {
  size_t i = 0;
  for (; upper[i] != 0; ++i) {
    if (i >= text.size() || AsciiUpper(text[i]) != upper[i]) return false;
  }
  return i == text.size();
}

// Windows opens a device for these whatever the extension: "nul.txt", "COM1 .log".
bool IsDeviceName(std::u16string_view part) {
  std::u16string_view stem = part.substr(0, part.find(u'.'));
  while (!stem.empty() && stem.back() == u' ') stem.remove_suffix(1);
  // Most names are no device's length: they are done with one comparison.
  switch (stem.size()) {
    case 3:
      return EqualsAsciiUpper(stem, u"CON") || EqualsAsciiUpper(stem, u"PRN") || EqualsAsciiUpper(stem, u"AUX") ||
             EqualsAsciiUpper(stem, u"NUL");
    case 4: {
      const std::u16string_view prefix = stem.substr(0, 3);
      const char16_t digit = stem[3];
      const bool numbered = (digit >= u'0' && digit <= u'9') || digit == u'\u00B9' || digit == u'\u00B2' ||
                            digit == u'\u00B3';
      return numbered && (EqualsAsciiUpper(prefix, u"COM") || EqualsAsciiUpper(prefix, u"LPT"));
    }
    case 6:
      return EqualsAsciiUpper(stem, u"CONIN$") || EqualsAsciiUpper(stem, u"CLOCK$");
    case 7:
      return EqualsAsciiUpper(stem, u"CONOUT$");
    default:
      return false;
  }
}

bool HasLoneSurrogate(const std::u16string& text) {
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF) {
      if (i + 1 >= text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF) return true;
      ++i;
    } else if (c >= 0xDC00 && c <= 0xDFFF) {
      return true;
    }
  }
  return false;
}

// ASCII that a Windows file name may hold: most of every name, so one
// look-up instead of seven comparisons per unit.
constexpr bool IsPlainCharacterSlow(char16_t c) {
  return !(c < 0x20 || c == u':' || c == u'<' || c == u'>' || c == u'"' || c == u'|' || c == u'?' || c == u'*');
}

struct PlainAscii {
  bool plain[0x80] = {};
  constexpr PlainAscii() {
    for (char16_t c = 0; c < 0x80; ++c) plain[c] = IsPlainCharacterSlow(c);
  }
};

constexpr PlainAscii kPlainAscii;

bool IsPlainCharacter(char16_t c) { return kPlainAscii.plain[c]; }

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// A base of at most 8 units ending in '~' and digits, and an extension of at
// most 3: the shape of every short name Windows makes.
bool LooksLikeShortName(std::u16string_view part) {
  const size_t dot = part.find(u'.');
  const std::u16string_view base = part.substr(0, dot);
  if (base.size() > 8) return false;
  if (dot != std::u16string::npos) {
    const std::u16string_view extension = part.substr(dot + 1);
    if (extension.size() > 3 || extension.find(u'.') != std::u16string_view::npos) return false;
  }
  size_t digits = 0;
  while (digits < base.size() && IsDigit(base[base.size() - 1 - digits])) ++digits;
  return digits > 0 && digits < base.size() && base[base.size() - 1 - digits] == u'~';
}

std::string CheckPart(std::u16string_view part, const ExtractNameRules& rules) {
  if (part.empty()) return "it has an empty path part (a doubled or trailing separator)";
  if (part == u"." || part == u"..") return "it has a '.' or '..' path part";
  for (char16_t c : part) {
    if (c >= 0x80 || IsPlainCharacter(c)) continue;
    if (c == u':') return "it contains ':', which names a drive or an alternate data stream";
    return "it holds a character that Windows file names cannot have";
  }
  if (part.back() == u'.' || part.back() == u' ') return "a path part ends in a dot or space, which Windows drops";
  if (IsDeviceName(part)) return "it names a Windows device";
  if (rules.refuseShortNames && LooksLikeShortName(part)) {
    return "a path part looks like a short (8.3) name, which may be another name's second spelling";
  }
  return {};
}

}  // namespace

ExtractNameRules HostExtractNameRules() {
  ExtractNameRules rules;
  rules.refuseShortNames = kWindowsBuild;
  return rules;
}

namespace {

// Checks every part on a view of the name; parts, when given, receives a
// copy of each part that passes.
std::string Check(const std::u16string& name, const ExtractNameRules& rules, std::vector<std::u16string>* parts) {
  if (name.empty()) return "it is empty";
  if (HasLoneSurrogate(name)) return "it is not valid UTF-16";
  if (IsSeparator(name[0])) return "it is an absolute path";
  if (name.size() >= 2 && name[1] == u':' && (name.size() == 2 || IsSeparator(name[2]))) {
    return "it starts with a drive letter";
  }
  size_t start = 0;
  for (;;) {
    size_t end = start;
    while (end < name.size() && !IsSeparator(name[end])) ++end;
    const std::u16string_view part = std::u16string_view(name).substr(start, end - start);
    std::string refusal = CheckPart(part, rules);
    if (!refusal.empty()) {
      if (parts) parts->clear();
      return refusal;
    }
    if (parts) parts->emplace_back(part);
    if (end == name.size()) return {};
    start = end + 1;
  }
}

}  // namespace

ExtractName CheckExtractName(const std::u16string& name) { return CheckExtractName(name, HostExtractNameRules()); }

ExtractName CheckExtractName(const std::u16string& name, const ExtractNameRules& rules) {
  ExtractName result;
  result.refusal = Check(name, rules, &result.parts);
  return result;
}

std::string ExtractNameRefusal(const std::u16string& name) { return Check(name, HostExtractNameRules(), nullptr); }

}  // namespace tarnwick
