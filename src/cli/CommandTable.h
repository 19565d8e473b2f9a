#pragma once
// Every command of tarnwick-cli, each defined once: its arguments, its
// options with their help and the field each sets, and what runs it. The
// parser, the usage and each command's --help are all made from this table.
#include <string>
#include <vector>

#include "cli/CliArgs.h"
#include "cli/common/Console.h"
#include "cli/common/ExitCodes.h"

namespace tarnwick {

// "-s, --long VALUE": a switch when it takes no value.
struct CliOption {
  const char16_t* shortName = u"";
  const char16_t* longName = u"";
  const char* valueName = nullptr;  // "OUT.pak" in the help; null for a switch
  const char* help = "";            // a line each, the help's columns added
  // What it sets: a switch sets flag, a value value, a repeated value values.
  bool CliArgs::*flag = nullptr;
  std::u16string CliArgs::*value = nullptr;
  std::vector<std::u16string> CliArgs::*values = nullptr;
  // The value's name in the refusal of text that is not well formed; null
  // when any text goes (a pattern matches names that are not).
  const char* checkedAs = nullptr;
  // Said when the command is given without it; null when it may be left out.
  const char* missing = nullptr;
  // Added to "was given an empty value".
  const char* emptyNote = "";
  // A further refusal of the value, or empty.
  std::string (*refuse)(const std::u16string& value) = nullptr;
};

// A word on the command line that is not an option.
struct CliArgument {
  const char* name = "";          // "ROOT", "PATH..."
  const char* help = nullptr;     // null: left out of the help
  const char* checkedAs = "";     // its name in the refusal of text that is not well formed
  std::u16string CliArgs::*one = nullptr;                // takes one word...
  std::vector<std::u16string> CliArgs::*rest = nullptr;  // ...or every word left
  // For a rest: only the words longer than this prefix that start with it,
  // kept without it; the other rest takes the others.
  const char16_t* prefix = u"";
};

struct CliCommandSpec {
  const char16_t* name;
  // What follows "tarnwick-cli " in the usage, one string a line.
  std::vector<const char*> synopsis;
  const char* about;  // the help's lines between its usage and its options
  std::vector<CliArgument> arguments;
  // Said when the words are too few or too many for the arguments.
  const char* countRefusal;
  std::vector<CliOption> options;
  // A refusal of the whole, once each part passed; null when there is none.
  std::string (*refuse)(const CliArgs& args);
  const char* helpEnd;  // after the options in the help
  ExitCode badArguments;
  ExitCode (*run)(const CliArgs& args, Console& console);
};

const std::vector<CliCommandSpec>& CliCommands();
// Null for a name that is no command.
const CliCommandSpec* FindCliCommand(const std::u16string& name);

// What "tarnwick-cli --help" prints, and what follows a bad command line.
const std::string& CliUsage();
// The usage and options of one command.
std::string CommandHelp(const CliCommandSpec& command);

}  // namespace tarnwick
