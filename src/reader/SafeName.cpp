/*
 * Decides whether a name stored in a package may become a file path: the answer is a reason in
 * words, or an empty string when no rule refuses it. The UTF-16 form of ExtractRefusal first tests
 * the name as a whole, then cuts it at either separator and passes the parts in turn to
 * PartRefusal, stopping at the first refusal. The UTF-8 form converts and calls the other, so both
 * follow the same rules.
 */
#include "SafeName.h"

namespace tarnwick::pak {

namespace {

bool IsSeparator(char16_t c) { return c == u'\\' || c == u'/'; }

char16_t AsciiUpper(char16_t c) { return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c; }

// Only text is folded, so upper must already be in capitals.
bool EqualsAsciiUpper(std::u16string_view text, const char16_t* upper) {
  size_t i = 0;
  for (; upper[i] != 0; ++i) {
    if (i >= text.size() || AsciiUpper(text[i]) != upper[i]) return false;
  }
  return i == text.size();
}

// Windows opens a device for these whatever the extension: "nul.txt", "COM1 .log".
bool IsDeviceName(std::u16string_view part) {
  // Cut at the first dot, so "nul.tar.gz" gives "nul"; with no dot, find returns npos and substr
  // keeps the whole part.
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
      // Windows also takes the superscripts 1, 2 and 3 as port digits.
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

bool HasLoneSurrogate(std::u16string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF) {
      if (i + 1 >= text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF) return true;
      // Steps over the low half, which would otherwise be taken for a lone one.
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
  // Separators are not listed, as names are split at them before their parts get here.
  return !(c < 0x20 || c == u':' || c == u'<' || c == u'>' || c == u'"' || c == u'|' || c == u'?' || c == u'*');
}

struct PlainAscii {
  bool plain[0x80] = {};
  constexpr PlainAscii() {
    for (char16_t c = 0; c < 0x80; ++c) plain[c] = IsPlainCharacterSlow(c);
  }
};

constexpr PlainAscii kPlainAscii;

// c must be below 0x80, the size of the table; PartRefusal tests that first.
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
  // "PROGRA~1" has one digit with '~' before it and matches. An all-digit base stops at the size
  // test, which keeps the index from wrapping below zero.
  return digits > 0 && digits < base.size() && base[base.size() - 1 - digits] == u'~';
}

const char* PartRefusal(std::u16string_view part, const SafeNameRules& rules) {
  // Must come first: back() further down needs a part that is not empty.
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
  return nullptr;
}

// Appends the UTF-16 of text; false at bytes that are not UTF-8 (overlong
// forms and encoded surrogates included).
bool AppendUtf16(std::string_view text, std::u16string& out) {
  for (size_t i = 0; i < text.size();) {
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    if (lead < 0x80) {
      out.push_back(lead);
      ++i;
      continue;
    }
    // Continuation bytes and the leads 0xC0 and 0xC1, which could only begin overlong forms, get
    // length 0.
    const size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
    if (length == 0 || lead > 0xF4 || i + length > text.size()) return false;
    // The shift leaves the lead's payload bits: E2 82 AC starts as 0x2, then becomes 0x82 and
    // 0x20AC.
    char32_t code = lead & (0x7F >> length);
    for (size_t k = 1; k < length; ++k) {
      const unsigned char next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      code = (code << 6) | (next & 0x3F);
    }
    // Smallest code for each length: E0 80 AF decodes to 0x2F, below 0x800, and is refused as
    // overlong.
    static const char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < kLeast[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    if (code >= 0x10000) {
      // U+1F600 leaves 0xF600, giving the pair D83D DE00.
      code -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(code));
    }
    i += length;
  }
  return true;
}

}  // namespace

std::string ExtractRefusal(std::u16string_view name, const SafeNameRules& rules) {
  if (name.empty()) return "it is empty";
  if (HasLoneSurrogate(name)) return "it is not valid UTF-16";
  if (IsSeparator(name[0])) return "it is an absolute path";
  // "C:" and "C:/x" stop here; "C:x" goes on to PartRefusal, which refuses the ':'.
  if (name.size() >= 2 && name[1] == u':' && (name.size() == 2 || IsSeparator(name[2]))) {
    return "it starts with a drive letter";
  }
  size_t start = 0;
  // The part is judged before the end is tested, so "a/" still yields a last, empty part and is
  // refused.
  for (;;) {
    size_t end = start;
    while (end < name.size() && !IsSeparator(name[end])) ++end;
    if (const char* refusal = PartRefusal(name.substr(start, end - start), rules)) return refusal;
    if (end == name.size()) return {};
    start = end + 1;
  }
}

std::string ExtractRefusal(std::string_view nameUtf8, const SafeNameRules& rules) {
  std::u16string name;
  // UTF-16 never takes more units than UTF-8 takes bytes, so this is enough.
  name.reserve(nameUtf8.size());
  if (!AppendUtf16(nameUtf8, name)) return "it is not valid UTF-8";
  return ExtractRefusal(std::u16string_view(name), rules);
}

}  // namespace tarnwick::pak
