#pragma once
// Whether a stored name may become a file below the extraction folder, and
// its parts when it may. The rules are the reader's, so that a tool built on
// the reader refuses what extract refuses.
#include <string>
#include <vector>

#include "reader/SafeName.h"

namespace tarnwick {

struct ExtractName {
  std::string refusal;               // empty when the name is safe
  std::vector<std::u16string> parts;  // the folders and the file name, when safe
};

using ExtractNameRules = pak::SafeNameRules;

// Both '\\' and '/' separate parts, as they do on Windows.
ExtractName CheckExtractName(const std::u16string& name,
                             const ExtractNameRules& rules = pak::HostSafeNameRules());
// The refusal alone, with no parts made: for a caller that only asks.
std::string ExtractNameRefusal(const std::u16string& name);

}  // namespace tarnwick
