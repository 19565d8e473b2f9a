#include "cli/common/Glob.h"

#include <algorithm>
#include <utility>

#include "cli/common/CaseFold.h"

namespace tarnwick {

namespace {

bool IsSeparator(char16_t c) { return c == u'/' || c == u'\\'; }

// "[c]" stands for the character c itself, whatever it is: the escape.
bool IsEscape(const std::u16string& pattern, size_t i) {
  return pattern[i] == u'[' && i + 2 < pattern.size() && pattern[i + 2] == u']';
}

bool HasSeparator(const std::u16string& pattern) {
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (IsEscape(pattern, i)) {
      i += 2;
    } else if (IsSeparator(pattern[i])) {
      return true;
    }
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
    const bool escaped = IsEscape(pattern, i);
    const char16_t p = escaped ? pattern[i + 1] : pattern[i];
    const bool doubleStar = !escaped && p == u'*' && i + 1 < pattern.size() && pattern[i + 1] == u'*';
    std::fill(next.begin(), next.end(), 0);
    if (!escaped && p == u'*') {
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
        if (!escaped && p == u'?') {
          same = !textSeparates(t);
        } else if (!escaped && IsSeparator(p)) {
          same = textSeparates(t);
        } else {
          same = foldCase ? FoldCase(p) == FoldCase(t) : p == t;
        }
        next[j] = same;
      }
      i += escaped ? 3 : 1;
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

ExcludeList::ExcludeList(std::vector<std::u16string> patterns, bool foldCase) : m_foldCase(foldCase) {
  for (std::u16string& pattern : patterns) {
    // "ui/" is the folder ui, as ignore files have it.
    bool foldersOnly = false;
    while (pattern.size() > 1 && IsSeparator(pattern.back())) {
      pattern.pop_back();
      foldersOnly = true;
    }
    m_patterns.push_back({std::move(pattern), foldersOnly});
  }
}

bool ExcludeList::ExcludesLast(const std::vector<std::u16string>& parts, bool lastIsFolder) const {
  if (parts.empty() || m_patterns.empty()) return false;
  std::u16string path;
  for (size_t k = 0; k < parts.size(); ++k) path += (k ? u"/" : u"") + parts[k];
  for (const Pattern& pattern : m_patterns) {
    if (pattern.foldersOnly && !lastIsFolder) continue;
    const bool matches = HasSeparator(pattern.text) ? GlobMatches(pattern.text, path, m_foldCase)
                                                    : GlobMatchesName(pattern.text, parts.back(), m_foldCase);
    if (matches) return true;
  }
  return false;
}

bool ExcludeList::ExcludesAny(const std::vector<std::u16string>& parts, bool lastIsFolder) const {
  std::vector<std::u16string> leading;
  for (size_t k = 0; k < parts.size(); ++k) {
    leading.push_back(parts[k]);
    if (ExcludesLast(leading, k + 1 < parts.size() || lastIsFolder)) return true;
  }
  return false;
}

}  // namespace tarnwick
