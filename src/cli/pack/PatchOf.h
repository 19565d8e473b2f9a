#pragma once
// pack --patch-of: a patch holds only what its bases lack or hold with other
// bytes, so that mounted over them it gives the tree packed.
#include <string>
#include <vector>

#include "cli/common/Console.h"
#include "cli/common/ExitCodes.h"
#include "cli/common/Gather.h"

namespace tarnwick {

struct PatchPlan {
  size_t unchanged = 0;  // files left out
  // Names the bases provide that the files do not have, in UTF-16 order: a
  // package cannot remove a name from the ones below it.
  std::vector<std::u16string> removed;
};

// Opens and verifies every base (the last given over the ones before, as
// mounted), then drops from files each one whose name the bases provide with
// the same unscrambled bytes. Files need their sizes; one that cannot be
// read is kept, for the pack to report. kExitOk, or the code of what was
// said, naming the base.
ExitCode LeaveOutUnchanged(const std::vector<std::u16string>& bases, std::vector<GatheredFile>& files,
                           PatchPlan& plan, Console& console);

}  // namespace tarnwick
