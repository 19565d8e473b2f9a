/*
 * Builds the package's path from root and name, and tests whether a path would reach a device
 * instead of a file.
 */
#include "pack/Destination.h"

#include <string_view>

namespace tarnwick {

void AppendPakExtension(std::u16string& path) { path += u".pak"; }

std::u16string ComposeDestination(const std::u16string& rootDir, const std::u16string& packageName) {
  std::u16string path = rootDir + packageName;
  // X.PAK does not match and becomes X.PAK.pak.
  if (path.find(u".pak") == std::u16string::npos) AppendPakExtension(path);
  return path;
}

namespace {
char16_t AsciiUpper(char16_t c) { return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c; }

// upper must be in capitals already, as only text is folded.
bool IsUpperAscii(std::u16string_view text, std::u16string_view upper) {
  if (text.size() != upper.size()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    if (AsciiUpper(text[i]) != upper[i]) return false;
  }
  return true;
}
}  // namespace

bool NamesDevice(const std::u16string& path) {
  const size_t separator = path.find_last_of(u"\\/");
  std::u16string_view stem(path);
  if (separator != std::u16string::npos) stem.remove_prefix(separator + 1);
  // Cut at the first dot, not the last: C:\out\nul.tar.pak leaves nul, a device. Without a dot,
  // find gives npos and the whole part stays.
  stem = stem.substr(0, stem.find(u'.'));
  while (!stem.empty() && stem.back() == u' ') stem.remove_suffix(1);
  if (stem.size() == 3) {
    return IsUpperAscii(stem, u"CON") || IsUpperAscii(stem, u"PRN") || IsUpperAscii(stem, u"AUX") ||
           IsUpperAscii(stem, u"NUL");
  }
  if (stem.size() == 4 && stem[3] >= u'1' && stem[3] <= u'9') {
    return IsUpperAscii(stem.substr(0, 3), u"COM") || IsUpperAscii(stem.substr(0, 3), u"LPT");
  }
  return false;
}

}  // namespace tarnwick
