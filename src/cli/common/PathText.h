#pragma once
// Between the system's paths and the UTF-16 text the core works in.
#include <filesystem>
#include <string>

#include "platform/HostSystem.h"

namespace tarnwick {

std::filesystem::path ToFsPath(const std::u16string& text);
// False when a name on disk has no UTF-16 form (a Linux name that is not
// UTF-8); text then keeps each such byte as U+DC00 + byte, which exclusion
// patterns can still match and messages still show.
bool FromFsPath(const std::filesystem::path& path, std::u16string& text);
// The same for a name as the system spells it, with no path built.
bool FromNative(const std::filesystem::path::string_type& native, std::u16string& text);
// For messages: never fails; bytes that are not UTF-8 show as \xNN.
std::string ShowPath(const std::filesystem::path& path);
// For messages about text that may not be well formed: bytes kept by
// FromFsPath or by the argument decoding show as \xNN, other lone surrogates
// as \uXXXX.
std::string ShowText(const std::u16string& text);

// In single quotes, shown as ShowText shows it: for names in messages, where
// a name such as "at" or one ending in a space could be read as the message.
std::string Quoted(const std::u16string& text);
std::string QuotedPath(const std::filesystem::path& path);
// The C library's text for an errno value.
std::string SystemReason(int error);

// False when text holds a lone surrogate: an argument whose bytes were not
// UTF-8, or a Windows argument that is not UTF-16.
bool IsWellFormedText(const std::u16string& text);
// What arguments arrive as, for the message refusing one.
extern const char* const kArgumentEncoding;

// The path made absolute against the current folder, "." and ".." resolved
// in the text alone, without a trailing separator except on a root. On
// Windows a "\\?\" or "\\.\" path keeps its names as they stand.
std::filesystem::path AbsoluteLexical(const std::filesystem::path& path);

// The same place, for telling whether one path lies below another: on
// Windows "\\?\C:\a" is "C:\a" and "\\?\UNC\s\share" is "\\s\share".
std::filesystem::path WithoutLiteralPrefix(const std::filesystem::path& path);

constexpr bool kFoldCaseInPaths = kWindowsBuild;

}  // namespace tarnwick
