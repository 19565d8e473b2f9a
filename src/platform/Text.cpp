#include "platform/Text.h"

namespace tarnwick {

std::string Utf16ToUtf8(const std::u16string& text) {
  // Paths are mostly ASCII: copy the leading ASCII run in one pass, without
  // per-unit appends, then cut the string back to it.
  std::string out(text.size(), '\0');
  size_t ascii = 0;
  for (; ascii < text.size() && text[ascii] < 0x80; ++ascii) out[ascii] = static_cast<char>(text[ascii]);
  out.resize(ascii);
  for (size_t i = ascii; i < text.size(); ++i) {
    uint32_t cp = text[i];
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = 0xFFFD;  // a lone surrogate has no UTF-8 form
    }
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  return out;
}

namespace {

// The length of the well-formed sequence starting at text[i] and its code
// point; 0 when the bytes there are not one. The ranges of the second byte
// rule out overlong forms, surrogates and values past U+10FFFF.
size_t DecodeOne(const std::string& text, size_t i, uint32_t& cp) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char c = byte(i);
  if (c < 0x80) {
    cp = c;
    return 1;
  }
  size_t extra = 0;
  unsigned char low = 0x80, high = 0xBF;
  if (c >= 0xC2 && c <= 0xDF) {
    extra = 1, cp = c & 0x1F;
  } else if (c >= 0xE0 && c <= 0xEF) {
    extra = 2, cp = c & 0x0F;
    if (c == 0xE0) low = 0xA0;
    if (c == 0xED) high = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    extra = 3, cp = c & 0x07;
    if (c == 0xF0) low = 0x90;
    if (c == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (i + extra >= text.size()) return 0;
  for (size_t k = 1; k <= extra; ++k) {
    const unsigned char next = byte(i + k);
    if (next < (k == 1 ? low : 0x80) || next > (k == 1 ? high : 0xBF)) return 0;
    cp = (cp << 6) | (next & 0x3F);
  }
  return 1 + extra;
}

void Append(std::u16string& out, uint32_t cp) {
  if (cp >= 0x10000) {
    cp -= 0x10000;
    out += static_cast<char16_t>(0xD800 + (cp >> 10));
    out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
  } else {
    out += static_cast<char16_t>(cp);
  }
}

// Decodes text; each byte that starts no well-formed sequence goes through
// invalid(byte). Returns whether every byte was well formed.
template <typename Invalid>
bool Decode(const std::string& text, std::u16string& out, Invalid invalid) {
  out.clear();
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size() && static_cast<unsigned char>(text[i]) < 0x80) ++i;
  out.resize(i);
  for (size_t k = 0; k < i; ++k) out[k] = static_cast<char16_t>(static_cast<unsigned char>(text[k]));
  bool wellFormed = true;
  while (i < text.size()) {
    uint32_t cp = 0;
    const size_t length = DecodeOne(text, i, cp);
    if (length == 0) {
      wellFormed = false;
      Append(out, invalid(static_cast<unsigned char>(text[i])));
      ++i;
    } else {
      Append(out, cp);
      i += length;
    }
  }
  return wellFormed;
}

}  // namespace

std::u16string Utf8ToUtf16(const std::string& text) {
  std::u16string out;
  Decode(text, out, [](unsigned char) { return 0xFFFDu; });
  return out;
}

bool Utf8ToUtf16Strict(const std::string& text, std::u16string& out) {
  return Decode(text, out, [](unsigned char) { return 0xFFFDu; });
}

std::u16string Utf8ToUtf16KeepingBytes(const std::string& text) {
  std::u16string out;
  Decode(text, out, [](unsigned char byte) { return 0xDC00u + byte; });
  return out;
}

}  // namespace tarnwick
