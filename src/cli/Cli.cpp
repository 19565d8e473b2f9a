#include "cli/Commands.h"

#include "cli/CommandHelp.h"
#include "cli/PathText.h"

namespace tarnwick {

void Complain(Console& console, const std::string& message) { console.Err("tarnwick-cli: " + message + "\n"); }

namespace {

int RunCommand(const std::vector<std::u16string>& args, Console& console) {
  if (!args.empty() && args[0] == u"--version") {
    if (args.size() > 1) {
      Complain(console, "--version takes nothing after it, but " + Quoted(args[1]) + " followed");
      console.Err(kUsage);
      return kExitBadInput;
    }
    console.Out(VersionLine());
    return kExitOk;
  }
  if (AsksForCommandHelp(args)) {
    console.Out(CommandHelp(args[0]));
    return kExitOk;
  }
  CliArgs parsed;
  std::string error;
  if (!ParseCliArgs(args, parsed, error)) {
    Complain(console, error);
    console.Err(kUsage);
    // diff answers as cmp does: 1 says the sides differ, so trouble is 2.
    return !args.empty() && args[0] == u"diff" ? kExitDiffTrouble : kExitBadInput;
  }
  switch (parsed.command) {
    case CliCommand::Help:
      console.Out(kUsage);
      return kExitOk;
    case CliCommand::Pack:
      return RunPack(parsed, console);
    case CliCommand::List:
      return RunList(parsed, console);
    case CliCommand::Verify:
      return RunVerify(parsed, console);
    case CliCommand::Extract:
      return RunExtract(parsed, console);
    case CliCommand::Diff:
      return RunDiff(parsed, console);
  }
  return kExitBadInput;
}

}  // namespace

int RunCli(const std::vector<std::u16string>& args, Console& console) {
  const int code = RunCommand(args, console);
  std::string reason;
  if (!console.FinishOut(reason)) {
    Complain(console, "cannot write to standard output: " + reason);
    return code == kExitOk ? kExitIoFailure : code;
  }
  return code;
}

}  // namespace tarnwick
