#include "cli/Glob.h"

#include <algorithm>
#include <utility>

#include "cli/CaseFold.h"

namespace tarnwick {

namespace {

bool IsSeparator(char16_t c) { return c == u'/' || c == u'\\'; }

bool HasSeparator(const std::u16string& text) {
  for (char16_t c : text) {
    if (IsSeparator(c)) return true;
  }
  return false;
}

}  // namespace

namespace {

// textSeparates: whether a character of the text separates parts. In a
// relative path only '/' does, so a part holding a backslash (a Linux name)
// is matched as the characters it has; in a single name nothing does.
template <typename TextSeparates>
bool Matches(const std::u16string& pattern, const std::u16string& text, bool foldCase, TextSeparates textSeparates) {
  // match[j]: pattern[0, i) matches text[0, j). One row per pattern position
  // keeps it linear in memory and free of backtracking blow-ups.
  const size_t n = text.size();
  std::vector<char> match(n + 1, 0), next(n + 1, 0);
  match[0] = 1;
  size_t i = 0;
  while (i < pattern.size()) {
    const char16_t p = pattern[i];
    const bool doubleStar = p == u'*' && i + 1 < pattern.size() && pattern[i + 1] == u'*';
    std::fill(next.begin(), next.end(), 0);
    if (p == u'*') {
      for (size_t j = 0; j <= n; ++j) {
        if (match[j]) {
          next[j] = 1;
        } else if (j > 0 && next[j - 1] && (doubleStar || !textSeparates(text[j - 1]))) {
          next[j] = 1;
        }
      }
      i += doubleStar ? 2 : 1;
      // "**/" also stands for no folder at all: "**/x" matches a top-level x.
      if (doubleStar && i < pattern.size() && IsSeparator(pattern[i])) {
        std::vector<char> after(n + 1, 0);
        for (size_t j = 1; j <= n; ++j) after[j] = next[j - 1] && textSeparates(text[j - 1]);
        for (size_t j = 0; j <= n; ++j) after[j] = after[j] || match[j];
        next.swap(after);
        ++i;
      }
    } else {
      for (size_t j = 1; j <= n; ++j) {
        if (!match[j - 1]) continue;
        const char16_t t = text[j - 1];
        bool same;
        if (p == u'?') {
          same = !textSeparates(t);
        } else if (IsSeparator(p)) {
          same = textSeparates(t);
        } else {
          same = foldCase ? FoldCase(p) == FoldCase(t) : p == t;
        }
        next[j] = same;
      }
      ++i;
    }
    std::swap(match, next);
  }
  return match[n] != 0;
}

}  // namespace

bool GlobMatches(const std::u16string& pattern, const std::u16string& path, bool foldCase) {
  return Matches(pattern, path, foldCase, [](char16_t c) { return c == u'/'; });
}

bool GlobMatchesName(const std::u16string& pattern, const std::u16string& name, bool foldCase) {
  return Matches(pattern, name, foldCase, [](char16_t) { return false; });
}

ExcludeList::ExcludeList(std::vector<std::u16string> patterns, bool foldCase)
    : m_patterns(std::move(patterns)), m_foldCase(foldCase) {}

bool ExcludeList::ExcludesLast(const std::vector<std::u16string>& parts) const {
  if (parts.empty() || m_patterns.empty()) return false;
  std::u16string path;
  for (size_t k = 0; k < parts.size(); ++k) path += (k ? u"/" : u"") + parts[k];
  for (const std::u16string& pattern : m_patterns) {
    const bool matches = HasSeparator(pattern) ? GlobMatches(pattern, path, m_foldCase)
                                               : GlobMatchesName(pattern, parts.back(), m_foldCase);
    if (matches) return true;
  }
  return false;
}

bool ExcludeList::ExcludesAny(const std::vector<std::u16string>& parts) const {
  std::vector<std::u16string> leading;
  for (const std::u16string& part : parts) {
    leading.push_back(part);
    if (ExcludesLast(leading)) return true;
  }
  return false;
}

}  // namespace tarnwick
