#pragma once
// pack --if-changed: whether the package at a path already holds, byte for
// byte, what packing the table would write. The writer runs as for a pack,
// onto a sink that reads the package in step instead of writing, so sources
// and package are each read once and nothing is written.
#include <string>

#include "pack/PackOutcome.h"
#include "pack/PackageWriter.h"

namespace tarnwick {

// Success with same set when the package at the job's destination matches,
// Success with same clear when it differs, cannot be read or stops short;
// otherwise the failure the pack itself would meet with these sources.
PackOutcome CompareWithPackage(const PackJob& job, bool& same);

}  // namespace tarnwick
