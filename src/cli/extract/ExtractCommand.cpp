/*
 * Runs the extract command: the package is opened, entries are chosen, a plan is made against the
 * disk, and the planned targets are written in order. The plan's targets point at entries inside
 * the directory read first, so that directory must stay unchanged until the writer is done. The
 * writer's counts then become the closing messages and the exit code. A test hook, when set, runs
 * ahead of each write.
 */
#include "cli/extract/ExtractCommand.h"

#include <filesystem>
#include <vector>

#include "cli/Commands.h"
#include "cli/extract/ExtractPlan.h"
#include "cli/extract/ExtractWrite.h"
#include "cli/common/OpenPackage.h"
#include "cli/common/PathText.h"
#include "platform/Files.h"

namespace tarnwick {

namespace fs = std::filesystem;

namespace {

NameSeam& Hook() { return SeamOf<BeforeExtractWriteSeam>(); }

}  // namespace

BeforeExtractWrite SetBeforeExtractWrite(BeforeExtractWrite hook) {
  return SetSeam<BeforeExtractWriteSeam>(std::move(hook));
}

// Everything is refused before anything is written; what changes on the
// disk after the checks is refused entry by entry.
ExitCode RunExtract(const CliArgs& args, Console& console) {
  FileSource source;
  pak::Directory directory;
  if (const ExitCode code = OpenPackage(args.package, true, console, source, directory)) return code;
  const fs::path folder = AbsoluteLexical(ToFsPath(args.directory));
  std::u16string folderText;
  FromFsPath(folder, folderText);
  std::vector<const pak::Entry*> chosen;
  if (!ChooseEntries(directory, args.paths, console, chosen)) return kExitBadInput;

  ExtractPlan plan;
  {
    // The view keeps folders open while planning; the block ends it before the writer starts.
    HeldDiskView disk(folder, folderText);
    plan = PlanExtraction(chosen, folder, folderText, args.force, IdentityOfNativeHandle(source.NativeHandle()), disk);
  }
  if (!plan.refusals.empty()) {
    for (const std::string& refusal : plan.refusals) Complain(console, refusal);
    if (plan.taken > 0) {
      Complain(console, CountOf(plan.taken, "file exists", "files exist") + " already; --force replaces " +
                            (plan.taken == 1 ? "it" : "them"));
    }
    Complain(console, "nothing was extracted");
    return kExitBadInput;
  }

  ExtractWriter writer(folder, folderText, plan.limits.part, source, directory, console);
  // With a hook set, no worker threads are used, so each write follows its own hook call.
  if (!Hook()) writer.UseWorkerThreads(plan.targets);
  size_t untried = 0;
  bool folderFailed = false;
  // A failed write (a full disk, an immutable file) ends only its entry:
  // the others may still fit, and every one not written is counted.
  for (size_t k = 0; k < plan.targets.size(); ++k) {
    const ExtractTarget& target = plan.targets[k];
    if (Hook()) Hook()(target.entry->name);
    if (writer.Write(target) == EntryOutcome::Failed && writer.FolderFailed()) {
      folderFailed = true;
      // The entry that failed is left out, as the writer counts it: failing at k = 3 of 10 leaves
      // 6 untried.
      untried = plan.targets.size() - k - 1;
      break;
    }
  }
  // Counts are read only after this, when files handed to workers have their outcomes too.
  writer.Finish();
  const size_t extracted = writer.Counts().extracted;
  const size_t refused = writer.Counts().refused;
  const size_t failed = writer.Counts().failed;
  console.Out("extracted " + CountOf(extracted, "file", "files") + " into " + QuotedPath(folder) + "\n");
  if (refused > 0) Complain(console, CountOf(refused, "entry", "entries") + " refused while extracting");
  if (failed + untried > 0) {
    Complain(console, std::to_string(failed + untried) + " of " + CountOf(plan.targets.size(), "entry", "entries") +
                          (failed + untried == 1 ? " was" : " were") + " not extracted: " +
                          (folderFailed ? "the folder could not be made"
                                       : std::to_string(failed) + " could not be written"));
  }
  // A failure outranks refusals: one failed and two refused entries give kExitIoFailure.
  if (failed > 0) return kExitIoFailure;
  return refused > 0 ? kExitBadInput : kExitOk;
}

}  // namespace tarnwick
