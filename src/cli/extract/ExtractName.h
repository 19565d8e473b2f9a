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

// Rules that only some systems need.
struct ExtractNameRules {
  // Windows reaches a file through its short (8.3) name too, so a part shaped
  // like one ("PROGRA~1", "DATA~12.BIN") may be another part under a second
  // spelling.
  bool refuseShortNames = false;
};

// The rules of the system this program runs on.
ExtractNameRules HostExtractNameRules();

// Both '\\' and '/' separate parts, as they do on Windows.
ExtractName CheckExtractName(const std::u16string& name);
ExtractName CheckExtractName(const std::u16string& name, const ExtractNameRules& rules);
// The refusal alone, with no parts made: for a caller that only asks.
std::string ExtractNameRefusal(const std::u16string& name);

}  // namespace tarnwick
