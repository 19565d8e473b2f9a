#include "cli/common/PathText.h"

#include <filesystem>
#include <string>
#include <system_error>

#include "platform/FullPath.h"

namespace tarnwick {

namespace fs = std::filesystem;

namespace {

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

bool StartsTwoSeparators(const std::wstring& text) {
  return text.size() >= 2 && IsSeparator(text[0]) && IsSeparator(text[1]);
}

// "\\?\" takes every name as it stands and "\\.\" names devices: "." and
// ".." there are names, nothing to resolve.
bool InLiteralNamespace(const std::wstring& text) {
  return text.size() >= 4 && text[0] == L'\\' && text[1] == L'\\' && (text[2] == L'?' || text[2] == L'.') &&
         text[3] == L'\\';
}

// Where the next part starts after the one starting at pos, or the end.
size_t SkipPart(const std::wstring& text, size_t pos) {
  const size_t end = text.find(L'\\', pos);
  return end == std::wstring::npos ? text.size() : end + 1;
}

// Length of the root with its separator: "C:\", "\\server\share\",
// "\\?\C:\", "\\?\UNC\server\share\".
size_t RootEnd(const std::wstring& text) {
  if (InLiteralNamespace(text)) {
    if (text.compare(4, 4, L"UNC\\") == 0) return SkipPart(text, SkipPart(text, 8));
    return SkipPart(text, 4);
  }
  if (StartsTwoSeparators(text)) return SkipPart(text, SkipPart(text, 2));
  return text.size() >= 3 && text[1] == L':' ? 3 : 0;
}

}  // namespace

const char* const kArgumentEncoding = "UTF-16";

fs::path ToFsPath(const std::u16string& text) { return fs::path(std::wstring(text.begin(), text.end())); }

bool FromNative(const std::wstring& native, std::u16string& text) {
  text.assign(native.begin(), native.end());
  return true;
}

std::string ShowPath(const fs::path& path) {
  const std::wstring& wide = path.native();
  return ShowText(std::u16string(wide.begin(), wide.end()));
}

fs::path AbsoluteLexical(const fs::path& path) {
  std::wstring text = path.native();
  // The library reads a leading "\\" as the root folder alone and puts the
  // current drive before "\\?\C:\..." or "\\server\share".
  if (!StartsTwoSeparators(text)) {
    std::error_code error;
    const fs::path absolute = fs::absolute(path, error);
    if (!error) text = absolute.native();
  }
  if (StartsTwoSeparators(text) && !InLiteralNamespace(text)) {
    const std::u16string literal = LiteralFullPath(std::u16string(text.begin(), text.end()));
    if (!literal.empty()) text.assign(literal.begin(), literal.end());
  } else if (!StartsTwoSeparators(text)) {
    text = fs::path(text).lexically_normal().native();
  }
  const size_t root = RootEnd(text);
  while (text.size() > root && IsSeparator(text.back())) text.pop_back();
  return fs::path(text);
}

fs::path WithoutLiteralPrefix(const fs::path& path) {
  const std::wstring& text = path.native();
  if (text.compare(0, 4, L"\\\\?\\") != 0) return path;
  if (text.compare(4, 4, L"UNC\\") == 0) return fs::path(L"\\\\" + text.substr(8));
  if (text.size() >= 6 && text[5] == L':') return fs::path(text.substr(4));
  return path;
}

}  // namespace tarnwick
