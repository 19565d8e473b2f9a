#pragma once
// Packages and folders named on the command line, mounted as one tree.
#include <string>
#include <vector>

#include "cli/common/Console.h"
#include "cli/common/ExitCodes.h"
#include "reader/Mounts.h"

namespace tarnwick {

// Mounts paths in the order given, each over the ones before; a file or
// folder given twice counts where it was given last. mountedAs gets the
// path each was mounted by, beside it (what Found::MountPath gives). kExitOk,
// or the code of what was said, naming the path.
ExitCode MountPaths(const std::vector<std::u16string>& paths, pak::Mounts& mounts,
                    std::vector<std::string>& mountedAs, Console& console);

// The path given on the command line that a lookup's provider was mounted by.
const std::u16string& GivenPath(const std::vector<std::u16string>& paths, const std::vector<std::string>& mountedAs,
                                const pak::Mounts::Found& found);

}  // namespace tarnwick
