/*
 * Converts between POSIX paths, which are bytes, and UTF-16 text, and makes paths absolute.
 */
#include "cli/common/PathText.h"

#include <filesystem>
#include <string>
#include <system_error>

#include "platform/Text.h"

namespace tarnwick {

namespace fs = std::filesystem;

const char* const kArgumentEncoding = "UTF-8";

fs::path ToFsPath(const std::u16string& text) { return fs::path(Utf16ToUtf8(text)); }

bool FromNative(const std::string& native, std::u16string& text) {
  text = Utf8ToUtf16KeepingBytes(native);
  // text is filled either way; a kept byte is a lone surrogate, which is what makes this false.
  return IsWellFormedText(text);
}

std::string ShowPath(const fs::path& path) { return ShowText(Utf8ToUtf16KeepingBytes(path.native())); }

fs::path AbsoluteLexical(const fs::path& path) {
  std::error_code error;
  fs::path absolute = fs::absolute(path, error);
  // If the current folder cannot be found, the path is still normalised but may stay relative.
  if (error) absolute = path;
  fs::path normal = absolute.lexically_normal();
  // "a/b/" normalises to "a/b/" with an empty last part; drop it.
  if (!normal.has_filename() && normal != normal.root_path()) normal = normal.parent_path();
  return normal;
}

fs::path WithoutLiteralPrefix(const fs::path& path) { return path; }

}  // namespace tarnwick
