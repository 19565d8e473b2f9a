#pragma once
// Between the system's paths and the UTF-16 text the core works in.
#include <filesystem>
#include <string>

namespace tarnwick {

std::filesystem::path ToFsPath(const std::u16string& text);
// False when a name on disk has no UTF-16 form (a Linux name that is not UTF-8).
bool FromFsPath(const std::filesystem::path& path, std::u16string& text);
// For messages: never fails, replaces what has no UTF-8 form.
std::string ShowPath(const std::filesystem::path& path);

// The path made absolute against the current folder, "." and ".." resolved
// in the text alone, without a trailing separator except on a root.
std::filesystem::path AbsoluteLexical(const std::filesystem::path& path);

#ifdef _WIN32
constexpr bool kFoldCaseInPaths = true;
#else
constexpr bool kFoldCaseInPaths = false;
#endif

}  // namespace tarnwick
