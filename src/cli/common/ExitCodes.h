#pragma once

namespace tarnwick {

// The documented exit codes of tarnwick-cli.
enum ExitCode : int {
  kExitOk = 0,
  kExitBadInput = 1,     // arguments, paths, names or a package that is not well formed
  kExitIoFailure = 2,    // a file could not be read or written
  kExitSourceChanged = 3,  // a source changed while it was being packed
  // diff, as cmp has them: 0 the same, 1 different, 2 trouble.
  kExitDiffers = 1,
  kExitDiffTrouble = 2,
};

}  // namespace tarnwick
