/*
 * Converts paths between std::filesystem and UTF-16 text: unit for unit on Windows, where both are
 * UTF-16, and through UTF-8 elsewhere.
 */
#include "cli/PathText.h"

#include "platform/Text.h"

namespace tarnwick {

namespace fs = std::filesystem;

#ifdef _WIN32
fs::path ToFsPath(const std::u16string& text) { return fs::path(std::wstring(text.begin(), text.end())); }

bool FromFsPath(const fs::path& path, std::u16string& text) {
  const std::wstring& wide = path.native();
  text.assign(wide.begin(), wide.end());
  return true;
}

std::string ShowPath(const fs::path& path) {
  const std::wstring& wide = path.native();
  return Utf16ToUtf8(std::u16string(wide.begin(), wide.end()));
}
#else
fs::path ToFsPath(const std::u16string& text) { return fs::path(Utf16ToUtf8(text)); }

bool FromFsPath(const fs::path& path, std::u16string& text) {
  text = Utf8ToUtf16(path.native());
  // Bytes that are not UTF-8 do not survive the way there and back, so comparing with the original
  // finds them.
  return Utf16ToUtf8(text) == path.native();
}

std::string ShowPath(const fs::path& path) { return Utf16ToUtf8(Utf8ToUtf16(path.native())); }
#endif

fs::path AbsoluteLexical(const fs::path& path) {
  std::error_code error;
  fs::path absolute = fs::absolute(path, error);
  // If the current folder cannot be had, the path stays as given but is still normalised below.
  if (error) absolute = path;
  fs::path normal = absolute.lexically_normal();
  // "a/b/" normalises to "a/b/" with an empty last part; drop it.
  if (!normal.has_filename() && normal != normal.root_path()) normal = normal.parent_path();
  return normal;
}

}  // namespace tarnwick
