#pragma once
// The commands of tarnwick-cli. Each reports on the console and returns
// its exit code; none throws.
#include <string>
#include <vector>

#include "cli/CliArgs.h"
#include "cli/common/Complain.h"
#include "cli/common/Console.h"
#include "cli/common/ExitCodes.h"

namespace tarnwick {

ExitCode RunPack(const CliArgs& args, Console& console);
ExitCode RunList(const CliArgs& args, Console& console);
ExitCode RunVerify(const CliArgs& args, Console& console);
ExitCode RunExtract(const CliArgs& args, Console& console);
// Exits as cmp does: kExitOk, kExitDiffers or kExitDiffTrouble.
ExitCode RunDiff(const CliArgs& args, Console& console);
ExitCode RunCat(const CliArgs& args, Console& console);
// list --mounted: the merged tree of several packages and folders.
ExitCode RunListMounted(const CliArgs& args, Console& console);

// Parses the arguments (without the program name) and runs the command.
int RunCli(const std::vector<std::u16string>& args, Console& console);

}  // namespace tarnwick
