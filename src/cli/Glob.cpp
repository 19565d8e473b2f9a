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

bool GlobMatches(const std::u16string& pattern, const std::u16string& text, bool foldCase) {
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
        } else if (j > 0 && next[j - 1] && (doubleStar || !IsSeparator(text[j - 1]))) {
          next[j] = 1;
        }
      }
      i += doubleStar ? 2 : 1;
      // "**/" also stands for no folder at all: "**/x" matches a top-level x.
      if (doubleStar && i < pattern.size() && IsSeparator(pattern[i])) {
        std::vector<char> after(n + 1, 0);
        for (size_t j = 1; j <= n; ++j) after[j] = next[j - 1] && IsSeparator(text[j - 1]);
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
          same = !IsSeparator(t);
        } else if (IsSeparator(p)) {
          same = IsSeparator(t);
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

ExcludeList::ExcludeList(std::vector<std::u16string> patterns, bool foldCase)
    : m_patterns(std::move(patterns)), m_foldCase(foldCase) {}

bool ExcludeList::ExcludesLast(const std::vector<std::u16string>& parts) const {
  if (parts.empty() || m_patterns.empty()) return false;
  std::u16string path;
  for (size_t k = 0; k < parts.size(); ++k) path += (k ? u"/" : u"") + parts[k];
  for (const std::u16string& pattern : m_patterns) {
    if (GlobMatches(pattern, HasSeparator(pattern) ? path : parts.back(), m_foldCase)) return true;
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
