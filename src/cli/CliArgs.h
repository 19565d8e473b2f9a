#pragma once
// The command line of tarnwick-cli, parsed and checked, nothing done yet.
#include <string>
#include <vector>

namespace tarnwick {

struct CliArgs {
  std::u16string command = u"help";         // a command's name, or help
  std::u16string root;                      // pack
  std::u16string output;                    // pack -o
  std::u16string package;                   // list, verify, extract; diff's old side
  std::u16string newSide;                   // diff
  std::u16string depfile;                   // pack --depfile
  std::u16string directory;                 // extract -C
  std::vector<std::u16string> paths;        // pack PATH..., extract NAME...
  std::vector<std::u16string> listFiles;    // pack @LISTFILE
  std::vector<std::u16string> excludes;     // pack, diff --exclude
  std::vector<std::u16string> patchOf;      // pack --patch-of, lowest first
  bool dryRun = false;
  bool passwordStdin = false;
  bool allowEmptyPassword = false;
  bool json = false;
  bool force = false;
  bool ifChanged = false;
  bool mounted = false;     // list --mounted
  bool ignoreCase = false;  // cat --ignore-case
};

}  // namespace tarnwick
