#pragma once
// Everything below a folder, to show that an operation left it as it was.
#include <filesystem>
#include <map>
#include <string>

namespace tarnwick::test {

// Relative path (UTF-8, '/' separated) to content; folders end in '/' and
// map to nothing.
using FolderSnapshot = std::map<std::string, std::string>;

FolderSnapshot TakeSnapshot(const std::filesystem::path& folder);

}  // namespace tarnwick::test
