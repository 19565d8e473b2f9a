#pragma once
// How every command says what went wrong.
#include <cstddef>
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

// "1 file", "2 files": count and the noun that agrees with it.
std::string CountOf(size_t count, const char* one, const char* many);

}  // namespace tarnwick
