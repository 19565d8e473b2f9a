#include "cli/Commands.h"

#include "TarnwickVersion.h"
#include "cli/CommandTable.h"
#include "cli/ParseArgs.h"
#include "cli/common/PathText.h"

namespace tarnwick {

namespace {

// The command, then -h or --help anywhere among its options (not after "--").
bool AsksForCommandHelp(const std::vector<std::u16string>& args) {
  if (args.empty() || !FindCliCommand(args[0])) return false;
  for (size_t i = 1; i < args.size() && args[i] != u"--"; ++i) {
    if (args[i] == u"-h" || args[i] == u"--help") return true;
  }
  return false;
}

std::string VersionLine() { return std::string("tarnwick-cli ") + TARNWICK_VERSION + "\n"; }

int RunCommand(const std::vector<std::u16string>& args, Console& console) {
  if (!args.empty() && args[0] == u"--version") {
    if (args.size() > 1) {
      Complain(console, "--version takes nothing after it, but " + Quoted(args[1]) + " followed");
      console.Err(CliUsage());
      return kExitBadInput;
    }
    console.Out(VersionLine());
    return kExitOk;
  }
  if (AsksForCommandHelp(args)) {
    console.Out(CommandHelp(*FindCliCommand(args[0])));
    return kExitOk;
  }
  CliArgs parsed;
  std::string error;
  if (!ParseCliArgs(args, parsed, error)) {
    Complain(console, error);
    console.Err(CliUsage());
    const CliCommandSpec* command = args.empty() ? nullptr : FindCliCommand(args[0]);
    return command ? command->badArguments : kExitBadInput;
  }
  const CliCommandSpec* command = FindCliCommand(parsed.command);
  if (!command) {
    console.Out(CliUsage());
    return kExitOk;
  }
  return command->run(parsed, console);
}

}  // namespace

int RunCli(const std::vector<std::u16string>& args, Console& console) {
  const int code = RunCommand(args, console);
  std::string reason;
  if (!console.FinishOut(reason)) {
    if (!console.OutFailureSaid()) Complain(console, "cannot write to standard output: " + reason);
    // Below the command's code for bad arguments is an answer (diff's "they
    // differ"), which did not get out: that is trouble, as cmp has it.
    const CliCommandSpec* command = args.empty() ? nullptr : FindCliCommand(args[0]);
    return code < (command ? command->badArguments : kExitBadInput) ? kExitIoFailure : code;
  }
  return code;
}

}  // namespace tarnwick
