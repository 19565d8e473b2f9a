#pragma once
// The command line read by the command table: which command, which fields.
#include <string>
#include <vector>

#include "cli/CliArgs.h"

namespace tarnwick {

// False with a one-line reason when the arguments do not make a command.
bool ParseCliArgs(const std::vector<std::u16string>& args, CliArgs& out, std::string& error);

}  // namespace tarnwick
