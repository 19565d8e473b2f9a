#pragma once
// Whether a stored name may become a file below the extraction folder. Pure
// string rules, the same on every system, so that a package extracts alike on
// Linux and Windows and no name can reach outside the folder or a device.
#include <string>
#include <vector>

namespace tarnwick {

struct ExtractName {
  std::string refusal;               // empty when the name is safe
  std::vector<std::u16string> parts;  // the folders and the file name, when safe
};

// Both '\\' and '/' separate parts, as they do on Windows.
ExtractName CheckExtractName(const std::u16string& name);

}  // namespace tarnwick
