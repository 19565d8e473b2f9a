/*
 * Extracts a package in two passes. The first opens and verifies the package, picks the entries
 * and plans a target for each; a single refusal there ends the run. The second hands the targets
 * one by one to the writer and counts what it extracted and what it refused. A hook shared by the
 * whole process, set through SetBeforeExtractWrite, runs ahead of each write.
 */
#include "cli/ExtractCommand.h"

#include <filesystem>
#include <vector>

#include "cli/Commands.h"
#include "cli/ExtractPlan.h"
#include "cli/ExtractWrite.h"
#include "cli/FileSource.h"
#include "cli/PathText.h"
#include "platform/Files.h"

namespace tarnwick {

namespace fs = std::filesystem;

namespace {

BeforeExtractWrite& Hook() {
  static BeforeExtractWrite hook;
  return hook;
}

}  // namespace

// The old hook is returned so that the caller can put it back later.
BeforeExtractWrite SetBeforeExtractWrite(BeforeExtractWrite hook) {
  BeforeExtractWrite previous = std::move(Hook());
  Hook() = std::move(hook);
  return previous;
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
    // The plan outlives the disk view, which ends with these braces, before the writer starts.
    HeldDiskView disk(folder, folderText);
    plan = PlanExtraction(chosen, folder, folderText, args.force, IdentityOfNativeHandle(source.NativeHandle()), disk);
  }
  if (!plan.refusals.empty()) {
    for (const std::string& refusal : plan.refusals) Complain(console, refusal);
    Complain(console, "nothing was extracted");
    return kExitBadInput;
  }

  ExtractWriter writer(folder, folderText, plan.limits.part, source, directory, console);
  size_t extracted = 0;
  size_t refused = 0;
  for (const ExtractTarget& target : plan.targets) {
    if (Hook()) Hook()(target.entry->name);
    const EntryOutcome outcome = writer.Write(target);
    // A failure ends the run without the summary; a refusal is counted and the next target still
    // gets its turn.
    if (outcome == EntryOutcome::Failed) return kExitIoFailure;
    (outcome == EntryOutcome::Extracted ? extracted : refused) += 1;
  }
  console.Out("extracted " + std::to_string(extracted) + " files into " + ShowPath(folder) + "\n");
  if (refused > 0) {
    Complain(console, std::to_string(refused) + " refused while extracting");
    return kExitBadInput;
  }
  return kExitOk;
}

}  // namespace tarnwick
