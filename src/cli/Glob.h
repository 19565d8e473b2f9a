#pragma once
// --exclude patterns. '*' matches within one path part, '**' across parts,
// '?' one character other than a separator; '/' and '\\' both separate parts.
// A pattern without a separator is tried on every part's own name (so "*.tmp"
// or "cache" drop a file or a whole folder anywhere); one with a separator on
// the path relative to the root.
#include <string>
#include <vector>

namespace tarnwick {

bool GlobMatches(const std::u16string& pattern, const std::u16string& text, bool foldCase);

class ExcludeList {
 public:
  ExcludeList(std::vector<std::u16string> patterns, bool foldCase);
  // parts: the path relative to the root, one element per part. Only the last
  // part is tried: the walk has already tried the folders above it.
  bool ExcludesLast(const std::vector<std::u16string>& parts) const;
  // Every leading run of parts, for a path named on the command line.
  bool ExcludesAny(const std::vector<std::u16string>& parts) const;
  bool Empty() const { return m_patterns.empty(); }

 private:
  std::vector<std::u16string> m_patterns;
  bool m_foldCase;
};

}  // namespace tarnwick
