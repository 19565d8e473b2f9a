/*
 * Opens the package through OpenPackage, which does all the checking, then sums up its directory
 * and size in one line.
 */
#include "cli/Commands.h"
#include "cli/common/OpenPackage.h"
#include "platform/Text.h"

namespace tarnwick {

ExitCode RunVerify(const CliArgs& args, Console& console) {
  FileSource source;
  pak::Directory directory;
  // A nonzero code ends the command here, before anything reads directory or source.
  if (const ExitCode code = OpenPackage(args.package, true, console, source, directory)) return code;
  console.Out("ok: " + CountOf(directory.count, "entry", "entries") + ", " +
              CountOf(directory.totalDataSize, "data byte", "data bytes") + ", " + std::to_string(source.Size()) +
              " bytes in all\n");
  return kExitOk;
}

}  // namespace tarnwick
