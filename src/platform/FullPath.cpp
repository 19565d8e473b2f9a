#include "platform/FullPath.h"

#include <vector>

namespace tarnwick {

namespace {

bool IsDriveLetter(char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }

char16_t UpperAscii(char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c; }

bool HasDrive(const std::u16string& path) { return path.size() >= 2 && IsDriveLetter(path[0]) && path[1] == u':'; }

bool IsUnc(const std::u16string& path) { return path.size() >= 2 && path[0] == u'\\' && path[1] == u'\\'; }

// Length of the "\\server\share" prefix of a UNC path (runs of separators
// inside it collapsed by the caller's rebuild).
size_t UncPrefixEnd(const std::u16string& path, std::u16string& prefix) {
  prefix = u"\\\\";
  size_t pos = 2;
  for (int part = 0; part < 2; ++part) {
    while (pos < path.size() && path[pos] == u'\\') ++pos;
    const size_t end = path.find(u'\\', pos);
    const size_t stop = end == std::u16string::npos ? path.size() : end;
    if (stop == pos) break;
    if (part == 1) prefix += u'\\';
    prefix.append(path, pos, stop - pos);
    pos = stop;
  }
  return pos;
}

bool IsTrimmed(char16_t c) { return c == u'.' || c == u' '; }

// Builds prefix + the steps of rest. The drive prefix "C:" always gets its
// root backslash; a UNC prefix gets one only when something follows it.
// Untrimmed, names keep their trailing dots and spaces.
std::u16string Rebuild(const std::u16string& prefix, bool drive, const std::u16string& rest, bool trim = true) {
  std::vector<std::u16string> parts;
  bool endsInSeparator = !rest.empty() && rest.back() == u'\\';
  size_t pos = 0;
  while (pos < rest.size()) {
    if (rest[pos] == u'\\') {
      ++pos;
      continue;
    }
    size_t end = rest.find(u'\\', pos);
    if (end == std::u16string::npos) end = rest.size();
    std::u16string part = rest.substr(pos, end - pos);
    const bool last = end == rest.size();
    pos = end;
    if (part == u".") continue;
    if (part == u"..") {
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    if (!trim) {
      // taken as it stands
    } else if (last) {
      // The last part loses all its trailing dots and spaces; if nothing is
      // left, the path ends at the separator before it.
      while (!part.empty() && IsTrimmed(part.back())) part.pop_back();
      if (part.empty()) {
        endsInSeparator = true;
        continue;
      }
    } else if (part.size() >= 2 && part.back() == u'.' && part[part.size() - 2] != u'.') {
      part.pop_back();
    }
    parts.push_back(std::move(part));
  }

  std::u16string result = prefix;
  if (drive || !rest.empty()) result += u'\\';
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) result += u'\\';
    result += parts[i];
  }
  if (endsInSeparator && !parts.empty()) result += u'\\';
  return result;
}

std::u16string ResolveAbsolute(const std::u16string& path, bool trim = true) {
  if (IsUnc(path)) {
    std::u16string prefix;
    const size_t end = UncPrefixEnd(path, prefix);
    return Rebuild(prefix, false, path.substr(end), trim);
  }
  std::u16string prefix = path.substr(0, 2);
  return Rebuild(prefix, true, path.substr(2), trim);
}

std::u16string WithBackslashes(std::u16string text) {
  for (char16_t& c : text) {
    if (c == u'/') c = u'\\';
  }
  return text;
}

// The root of an absolute path: "C:" or "\\server\share".
std::u16string RootOf(const std::u16string& absolute) {
  if (IsUnc(absolute)) {
    std::u16string prefix;
    UncPrefixEnd(absolute, prefix);
    return prefix;
  }
  return absolute.substr(0, 2);
}

}  // namespace

std::u16string FullPath(const std::u16string& path, const std::u16string& currentDir) {
  if (path.empty()) return {};

  std::u16string text = path;
  for (char16_t& c : text) {
    if (c == u'/') c = u'\\';
  }
  std::u16string current = currentDir;
  for (char16_t& c : current) {
    if (c == u'/') c = u'\\';
  }

  if (IsUnc(text)) return ResolveAbsolute(text);
  if (HasDrive(text)) {
    if (text.size() >= 3 && text[2] == u'\\') return ResolveAbsolute(text);
    // "D:name" is relative to the current directory only when that is on D:;
    // any other drive's own current directory is not kept, so its root serves.
    if (HasDrive(current) && UpperAscii(current[0]) == UpperAscii(text[0])) {
      return ResolveAbsolute(current + u'\\' + text.substr(2));
    }
    return ResolveAbsolute(text.substr(0, 2) + u'\\' + text.substr(2));
  }
  if (text[0] == u'\\') return ResolveAbsolute(RootOf(current) + text);
  return ResolveAbsolute(current + u'\\' + text);
}

std::u16string LiteralFullPath(const std::u16string& path) {
  if (path.compare(0, 4, u"\\\\?\\") == 0 || path.compare(0, 4, u"\\\\.\\") == 0) return path;
  const std::u16string text = WithBackslashes(path);
  if (IsUnc(text)) {
    std::u16string prefix;
    UncPrefixEnd(text, prefix);
    // "\\server" alone names no share.
    if (prefix.find(u'\\', 2) == std::u16string::npos) return {};
    return ResolveAbsolute(text, false);
  }
  if (HasDrive(text) && text.size() >= 3 && text[2] == u'\\') return ResolveAbsolute(text, false);
  return {};
}

size_t RootLength(const std::u16string& fullPath) {
  if (IsUnc(fullPath)) {
    std::u16string prefix;
    return UncPrefixEnd(fullPath, prefix);
  }
  return HasDrive(fullPath) ? 2 : 0;
}

std::u16string FolderPart(const std::u16string& fullPath) {
  const size_t last = fullPath.rfind(u'\\');
  return last == std::u16string::npos ? std::u16string() : fullPath.substr(0, last + 1);
}

std::u16string PatternFolder(const std::u16string& pattern, const std::u16string& currentDir) {
  return FolderPart(FullPath(pattern, currentDir));
}

}  // namespace tarnwick
