/*
 * Builds the wording that the commands' messages share and sends complaints to the console's error
 * stream.
 */
#include "cli/common/Complain.h"

namespace tarnwick {

void Complain(Console& console, const std::string& message) { console.Err("tarnwick-cli: " + message + "\n"); }

std::string WithReason(const std::string& what, const std::string& reason, NoReason none) {
  if (!reason.empty()) return what + ": " + reason;
  return none == NoReason::Say ? what + ": the system gave no reason" : what;
}

// Zero takes the plural, as in "0 files".
std::string CountOf(size_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

}  // namespace tarnwick
