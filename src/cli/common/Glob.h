#pragma once
// --exclude patterns. '*' matches within one path part, '**' across parts,
// '?' one character other than a separator; in a pattern '/' and '\\' both
// separate parts, and "[c]" is the character c itself ("[*]", "[\\]"). Names that are not UTF-8 are matched on their bytes, each
// kept as one character (see FromFsPath).
// A pattern without a separator is tried on every part's own name (so "*.tmp"
// or "cache" drop a file or a whole folder anywhere); one with a separator on
// the path relative to the root. A pattern ending in a separator ("ui/")
// excludes only folders.
#include <string>
#include <vector>

namespace tarnwick {

// path: parts joined with '/'; a backslash within a part is a character of
// its name there, as it is on Linux.
bool GlobMatches(const std::u16string& pattern, const std::u16string& path, bool foldCase);
// One name, every character of which is its own: "*.tmp" matches "a\\b.tmp".
bool GlobMatchesName(const std::u16string& pattern, const std::u16string& name, bool foldCase);

class ExcludeList {
 public:
  ExcludeList(std::vector<std::u16string> patterns, bool foldCase);
  // parts: the path relative to the root, one element per part. Only the last
  // part is tried: the walk has already tried the folders above it.
  bool ExcludesLast(const std::vector<std::u16string>& parts, bool lastIsFolder = false) const;
  // Every leading run of parts, for a path named on the command line.
  bool ExcludesAny(const std::vector<std::u16string>& parts, bool lastIsFolder = false) const;
  bool Empty() const { return m_patterns.empty(); }

 private:
  struct Pattern {
    std::u16string text;
    bool foldersOnly;
  };
  std::vector<Pattern> m_patterns;
  bool m_foldCase;
};

}  // namespace tarnwick
