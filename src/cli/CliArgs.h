#pragma once
// The command line of tarnwick-cli, parsed and checked, nothing done yet.
#include <string>
#include <vector>

namespace tarnwick {

enum class CliCommand { Help, Pack, List, Verify, Extract };

struct CliArgs {
  CliCommand command = CliCommand::Help;
  std::u16string root;                      // pack
  std::u16string output;                    // pack -o
  std::u16string package;                   // list, verify, extract
  std::u16string directory;                 // extract -C
  std::vector<std::u16string> paths;        // pack PATH..., extract NAME...
  std::vector<std::u16string> listFiles;    // pack @LISTFILE
  std::vector<std::u16string> excludes;     // pack --exclude
  bool dryRun = false;
  bool passwordStdin = false;
  bool json = false;
  bool force = false;
};

// False with a one-line reason when the arguments do not make a command.
bool ParseCliArgs(const std::vector<std::u16string>& args, CliArgs& out, std::string& error);

extern const char* const kUsage;

}  // namespace tarnwick
