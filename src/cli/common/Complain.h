#pragma once
// How every command says what went wrong.
#include <string>

#include "cli/common/Console.h"

namespace tarnwick {

// "tarnwick-cli: " + message + newline, on standard error.
void Complain(Console& console, const std::string& message);

// What to say of a failure the system gave no reason for.
enum class NoReason {
  Say,   // "WHAT: the system gave no reason"
  Omit,  // "WHAT"
};

// "WHAT: REASON": what failed, then the system's reason for it.
std::string WithReason(const std::string& what, const std::string& reason, NoReason none = NoReason::Say);

}  // namespace tarnwick
