#pragma once
// What "tarnwick-cli COMMAND --help" and "tarnwick-cli --version" print.
#include <string>
#include <vector>

namespace tarnwick {

// The usage and options of one command; null for a name that is no command.
const char* CommandHelp(const std::u16string& command);

// True when the arguments ask for a command's help: the command, then -h or
// --help anywhere among its options (not after "--").
bool AsksForCommandHelp(const std::vector<std::u16string>& args);

// "tarnwick-cli VERSION" and a newline.
std::string VersionLine();

}  // namespace tarnwick
