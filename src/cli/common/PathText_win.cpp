#include "cli/common/PathText.h"

#include <filesystem>
#include <string>

namespace tarnwick {

namespace fs = std::filesystem;

const char* const kArgumentEncoding = "UTF-16";

fs::path ToFsPath(const std::u16string& text) { return fs::path(std::wstring(text.begin(), text.end())); }

bool FromNative(const std::wstring& native, std::u16string& text) {
  text.assign(native.begin(), native.end());
  return true;
}

std::string ShowPath(const fs::path& path) {
  const std::wstring& wide = path.native();
  return ShowText(std::u16string(wide.begin(), wide.end()));
}

}  // namespace tarnwick
