#pragma once
// Windows path rules as pure string functions, so that the in-memory
// directory enumeration names its items exactly as the real one does and the
// rules can be tested anywhere.
#include <string>

namespace tarnwick {

// What GetFullPathNameW makes of path with currentDir as the current
// directory (an absolute path such as "C:\Work"): relative and rooted paths
// resolved against it, "/" turned into "\", runs of separators collapsed,
// "." and ".." steps resolved without climbing above the drive root or the
// UNC share ("\\server\share", also "\\?\C:" and "\\.\C:"), trailing dots and
// spaces trimmed from the last part and a single trailing dot from the others.
// An empty path gives an empty result.
std::u16string FullPath(const std::u16string& path, const std::u16string& currentDir);

// The same resolution of an absolute path ("C:\..." or "\\server\share..."),
// with every name kept as it stands: trailing dots and spaces stay, so the
// "\\?\" form of the result opens exactly the file the path names, where
// the system would trim them or take "nul.txt" for a device. Empty for a path
// that is not absolute; one in the "\\?\" or "\\.\" form is kept as it is.
std::u16string LiteralFullPath(const std::u16string& path);

// Length of the root of a full path: 2 for "C:", the whole "\\server\share"
// prefix of a UNC path, 0 for anything else.
size_t RootLength(const std::u16string& fullPath);

// Everything up to and including the last backslash.
std::u16string FolderPart(const std::u16string& fullPath);

// The folder that a search pattern such as "C:\Data//*.*" enumerates, made
// absolute and ending in one backslash: "C:\Data\".
std::u16string PatternFolder(const std::u16string& pattern, const std::u16string& currentDir);

}  // namespace tarnwick
