/*
 * Opens a package file and reads its directory, turning the first failure into one console message
 * and an exit code.
 */
#include "cli/common/OpenPackage.h"

#include "cli/common/Complain.h"
#include "cli/common/PathText.h"

namespace tarnwick {

ExitCode OpenPackage(const std::u16string& path, bool verify, Console& console, FileSource& source,
                     pak::Directory& directory) {
  if (!source.Open(ToFsPath(path))) {
    if (source.NotRegular()) {
      Complain(console, Quoted(path) + " is not a regular file, so not a package");
      return kExitBadInput;
    }
    Complain(console, WithReason("cannot read " + Quoted(path), source.Error(), NoReason::Omit));
    return kExitIoFailure;
  }
  const pak::Problem problem = verify ? pak::ReadAndVerify(source, directory) : pak::ReadDirectory(source, directory);
  if (problem) {
    Complain(console, Quoted(path) + ": " + pak::Describe(problem));
    // Only a failed read counts as an I/O failure; every other defect is reported as bad input,
    // since the file could be read.
    return problem.defect == pak::Defect::ReadFailed ? kExitIoFailure : kExitBadInput;
  }
  return kExitOk;
}

}  // namespace tarnwick
