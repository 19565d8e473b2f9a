/*
 * Lists one package's directory as JSON or tab-separated text, building the whole output in memory
 * before printing it once. The layout check runs last, so a package that fails it is still listed
 * in full, with a warning on the error stream and a bad-input exit code.
 */
#include "cli/Commands.h"
#include "cli/common/OpenPackage.h"
#include "cli/common/JsonText.h"
#include "platform/Text.h"

namespace tarnwick {

ExitCode RunList(const CliArgs& args, Console& console) {
  if (args.mounted) return RunListMounted(args, console);
  FileSource source;
  pak::Directory directory;
  if (const ExitCode code = OpenPackage(args.package, false, console, source, directory)) return code;

  std::string text;
  if (args.json) {
    // The cast prints the key as unsigned: a key of -1 comes out as 4294967295.
    text = "{\"key\": " + std::to_string(static_cast<uint32_t>(directory.key)) + ", \"count\": " + std::to_string(directory.count) +
           ", \"records\": [";
    for (size_t i = 0; i < directory.entries.size(); ++i) {
      const pak::Entry& entry = directory.entries[i];
      // The separator goes before each record, so none trails the last; nameUnits is added only
      // for names with a lone surrogate.
      text += std::string(i ? ",\n  " : "\n  ") + "{\"name\": " + JsonString(entry.name) +
              (HasLoneSurrogate(entry.name) ? ", \"nameUnits\": " + JsonUnits(entry.name) : std::string()) +
              ", \"size\": " + std::to_string(entry.size) + ", \"offset\": " + std::to_string(entry.offset) + "}";
    }
    // With no entries the array closes on the same line, as "records": []}.
    text += directory.entries.empty() ? "]}\n" : "\n]}\n";
  } else {
    text = "key " + std::to_string(static_cast<uint32_t>(directory.key)) + "\ncount " + std::to_string(directory.count) + "\n";
    for (const pak::Entry& entry : directory.entries) {
      text += PlainText(entry.name) + "\t" + std::to_string(entry.size) + "\t" + std::to_string(entry.offset) + "\n";
    }
  }
  console.Out(text);

  // The directory alone is listed; when the rest does not hold, the package
  // breaks the format all the same.
  if (const pak::Problem problem = pak::CheckLayout(directory, source.Size())) {
    console.Err("tarnwick-cli: warning: " + pak::Describe(problem) + "\n");
    return kExitBadInput;
  }
  return kExitOk;
}

}  // namespace tarnwick
