#pragma once
// Whether a stored name may become a file below an extraction folder. A
// package that passes ReadAndVerify may still hold "..\x", "C:\x" or "nul":
// a tool that writes entries to disk asks here first. Pure string rules, the
// same on every system, so that a package extracts alike on Linux and
// Windows. Needs only the C++17 standard library.
#include <string>
#include <string_view>

namespace tarnwick::pak {

struct SafeNameRules {
  // Windows reaches a file through its short (8.3) name too, so a part shaped
  // like one ("PROGRA~1", "DATA~12.BIN") may be another part under a second
  // spelling.
  bool refuseShortNames = false;
};

// The rules of the system this is built for.
inline SafeNameRules HostSafeNameRules() {
  SafeNameRules rules;
#ifdef _WIN32
  rules.refuseShortNames = true;
#endif
  return rules;
}

// Why the name may not be written below a folder, or "" when it may. Both
// '\' and '/' separate parts. The UTF-8 form refuses bytes that are not
// UTF-8; the UTF-16 form refuses a lone surrogate.
std::string ExtractRefusal(std::u16string_view name, const SafeNameRules& rules = HostSafeNameRules());
std::string ExtractRefusal(std::string_view nameUtf8, const SafeNameRules& rules = HostSafeNameRules());

}  // namespace tarnwick::pak
