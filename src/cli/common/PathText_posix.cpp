#include "cli/common/PathText.h"

#include <filesystem>
#include <string>

#include "platform/Text.h"

namespace tarnwick {

namespace fs = std::filesystem;

const char* const kArgumentEncoding = "UTF-8";

fs::path ToFsPath(const std::u16string& text) { return fs::path(Utf16ToUtf8(text)); }

bool FromNative(const std::string& native, std::u16string& text) {
  text = Utf8ToUtf16KeepingBytes(native);
  return IsWellFormedText(text);
}

std::string ShowPath(const fs::path& path) { return ShowText(Utf8ToUtf16KeepingBytes(path.native())); }

}  // namespace tarnwick
