/*
 * Opens the package named in args, has it read and verified, and prints either the problem or one
 * line of totals.
 */
#include "cli/Commands.h"
#include "cli/FileSource.h"
#include "platform/Text.h"

namespace tarnwick {

ExitCode RunVerify(const CliArgs& args, Console& console) {
  FileSource source;
  if (!source.Open(args.package)) {
    Complain(console, "cannot read " + Utf16ToUtf8(args.package));
    return kExitIoFailure;
  }
  pak::Directory directory;
  if (const pak::Problem problem = pak::ReadAndVerify(source, directory)) {
    Complain(console, Utf16ToUtf8(args.package) + ": " + pak::Describe(problem));
    // A failed read says nothing about the package's content, so it gets another exit code than a
    // defect found in it.
    return problem.defect == pak::Defect::ReadFailed ? kExitIoFailure : kExitBadInput;
  }
  console.Out("ok: " + std::to_string(directory.count) + " entries, " + std::to_string(directory.totalDataSize) +
              " data bytes, " + std::to_string(source.Size()) + " bytes in all\n");
  return kExitOk;
}

}  // namespace tarnwick
