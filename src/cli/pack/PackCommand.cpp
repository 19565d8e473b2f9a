#include <filesystem>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unordered_map>

#include "cli/common/CaseFold.h"
#include "cli/Commands.h"
#include "cli/pack/Depfile.h"
#include "cli/common/DeviceFile.h"
#include "cli/extract/ExtractName.h"
#include "cli/common/Gather.h"
#include "cli/pack/IfChanged.h"
#include "cli/common/JsonText.h"
#include "cli/common/PathText.h"
#include "cli/pack/Password.h"
#include "cli/pack/PatchOf.h"
#include "cli/pack/Progress.h"
#include "entries/EntryTable.h"
#include "pack/PackFormat.h"
#include "pack/PackageFile.h"
#include "pack/PackageWriter.h"
#include "platform/Files.h"
#include "platform/Text.h"

namespace tarnwick {

namespace fs = std::filesystem;

namespace {

// Names longer than this do not fit a Windows path below any folder.
constexpr size_t kLongestName = 259;

// The whole file, or false with the system's reason. Read through the C
// library: a stream would throw on a read error (a folder, EIO).
bool ReadWholeFile(const std::u16string& path, std::string& text, std::string& reason) {
  std::error_code fsError;
  if (fs::is_directory(ToFsPath(path), fsError)) {
    reason = "it is a folder";
    return false;
  }
  errno = 0;
  FILE* in = OpenForReading(path);
  if (!in) {
    reason = SystemReason(errno);
    return false;
  }
  char buffer[64 * 1024];
  size_t got;
  errno = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, in)) > 0) text.append(buffer, got);
  const bool failed = std::ferror(in) != 0;
  const int error = errno;
  std::fclose(in);
  if (failed) reason = SystemReason(error);
  return !failed;
}

// One path a line, relative to the root like PATH arguments; blank lines and
// lines starting with '#' are skipped.
bool ReadListFile(const std::u16string& path, std::vector<std::u16string>& paths, std::string& error) {
  std::string text, reason;
  if (!ReadWholeFile(path, text, reason)) {
    error = "cannot read the list file " + Quoted(path) + ": " + reason;
    return false;
  }
  if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
  size_t start = 0;
  for (size_t number = 1; start < text.size(); ++number) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    start = end + 1;
    if (line.empty() || line[0] == '#') continue;
    const std::string where = "line " + std::to_string(number) + " of the list file " + Quoted(path) + ", " +
                              Quoted(Utf8ToUtf16KeepingBytes(line));
    // The system would cut the path at the NUL and pack another file under
    // a name no package may hold.
    if (line.find('\0') != std::string::npos) {
      error = where + ", holds a NUL character";
      return false;
    }
    std::u16string decoded;
    if (!Utf8ToUtf16Strict(line, decoded)) {
      error = where + ", is not valid UTF-8";
      return false;
    }
    paths.push_back(std::move(decoded));
  }
  return true;
}

std::vector<std::string> FindProblems(const std::vector<GatheredFile>& files, const std::u16string& destination,
                                      bool thorough) {
  std::vector<std::string> problems;
  std::unordered_map<std::u16string, size_t> folded;
  folded.reserve(files.size());
  for (size_t i = 0; i < files.size(); ++i) {
    const std::u16string& name = files[i].storedName;
    if (name.size() > kLongestName) {
      problems.push_back("the name " + QuotedName(name) + " is " + std::to_string(name.size()) +
                         " units long, more than 259");
    }
    // What pack takes silently, extract takes too: one rule for both.
    const std::string refusal = ExtractNameRefusal(name);
    if (!refusal.empty()) problems.push_back("extract would refuse the name " + QuotedName(name) + ": " + refusal);
    const auto [at, added] = folded.emplace(FoldCase(name), i);
    if (!added) {
      problems.push_back("the names " + QuotedName(files[at->second].storedName) + " and " + QuotedName(name) +
                         " differ only in case");
    }
  }
  if (!thorough) return problems;  // the writer itself refuses the destination and a package too large

  if (files.size() > kMaxPackEntries) {
    problems.push_back(std::to_string(files.size()) + " files found; a package holds at most " +
                       std::to_string(kMaxPackEntries));
  }
  FileStamp targetStamp;
  const FileIdentity target = IdentityOfPath(destination, &targetStamp);
  int64_t layout = kHeaderSize;
  for (const GatheredFile& file : files) {
    // Only a file of the destination's size can be it: on Windows an
    // identity costs more than reading a small file.
    const bool couldBe = file.size < 0 || file.size == targetStamp.size;
    if (target.known && couldBe && IdentityOfPath(file.fullPath) == target) {
      problems.push_back(Quoted(file.fullPath) + " is the destination package itself");
    }
    layout += kRecordFixedSize + 2 * static_cast<int64_t>(file.storedName.size() + 1) + file.size;
  }
  if (layout >= kPackSizeLimit) {
    problems.push_back("the package would be " + std::to_string(layout) + " bytes, the format holds less than 2 GiB");
  }
  return problems;
}

// The command that makes a missing folder, for the user's shell to run.
std::string MakeFolderCommand(fs::path folder) {
  folder.make_preferred();
  const std::string shown = ShowPath(folder);
  bool plain = !shown.empty() && shown[0] != '-';
  for (const unsigned char c : shown) {
    const bool separator = c == '/' || (kWindowsBuild && (c == '\\' || c == ':'));
    if (!std::isalnum(c) && c < 0x80 && !separator && !std::strchr("._-+,@%", c)) plain = false;
  }
  if (kWindowsBuild) return "mkdir " + (plain ? shown : "\"" + shown + "\"");
  if (plain) return "mkdir -p " + shown;
  std::string quoted = "'";
  for (const char c : shown) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return "mkdir -p " + quoted + "'";
}

ExitCode ReportOutcome(const PackOutcome& outcome, const std::u16string& destination, Console& console) {
  const std::string path = Quoted(outcome.path);
  switch (outcome.result) {
    case PackResult::Success:
      return kExitOk;
    case PackResult::SourceMissing:
      Complain(console, WithReason("cannot read " + path, outcome.reason));
      return kExitIoFailure;
    case PackResult::SourceChanged:
      Complain(console, path + " changed while it was being packed");
      return kExitSourceChanged;
    case PackResult::SourceUnreadable:
      Complain(console, WithReason("reading " + path + " failed", outcome.reason));
      return kExitIoFailure;
    case PackResult::SourceIsDestination:
      Complain(console, path + " is the destination package itself; exclude it");
      return kExitBadInput;
    case PackResult::TooLarge:
      Complain(console, "the package would reach 2 GiB, more than the format holds");
      return kExitBadInput;
    case PackResult::WriteFailed:
      Complain(console, WithReason("writing " + Quoted(destination) + " failed", outcome.reason));
      return kExitIoFailure;
    case PackResult::InvalidName:
      Complain(console, WithReason("cannot create or replace " + Quoted(destination), outcome.reason));
      return kExitIoFailure;
  }
  return kExitIoFailure;
}

// What a dry run and a pack both start from.
struct PackInput {
  GatherResult gathered;
  std::filesystem::path destinationPath;
  std::u16string destination;
  bool toStandardOutput = false;  // -o - or a name of the process's own stdout
  std::string depfileText;        // for --depfile, made before anything is packed
};

// The package straight onto standard output, in large writes; the console
// keeps the first failure, which FinishOut reports.
class OutputSink : public ByteSink {
 public:
  explicit OutputSink(Console& console) : m_console(console) {}
  bool Write(const uint8_t* data, size_t size) override {
    m_gathered.append(reinterpret_cast<const char*>(data), size);
    return m_gathered.size() < kCopyChunkSize || Flush();
  }
  bool Flush() override {
    if (!m_gathered.empty()) m_console.Out(m_gathered);
    m_gathered.clear();
    return true;
  }

 private:
  Console& m_console;
  std::string m_gathered;
};

ExitCode CheckDepfilePlace(const CliArgs& args, const PackInput& input, Console& console);

// The list files read, the files gathered, and the destination's folder
// checked; kExitOk, or the code of what was said.
ExitCode PreparePack(const CliArgs& args, Console& console, PackInput& input) {
  GatherRequest request;
  request.root = args.root;
  request.paths = args.paths;
  // A generated list that came out empty must not ship the whole root.
  request.pathsNamed = !args.paths.empty() || !args.listFiles.empty();
  request.excludes = args.excludes;
  // Sizes let the dependency file's place be checked against few sources.
  request.measure = args.dryRun || !args.depfile.empty() || !args.patchOf.empty();
  request.pastTheLimit = args.dryRun;
  std::string error;
  // Read first, such a list file would take the password's line and show it
  // in its error about a missing file; neither is read.
  if (args.passwordStdin) {
    for (const std::u16string& listFile : args.listFiles) {
      if (NamesStandardInput(listFile) || console.IsStandardInput(listFile)) {
        Complain(console, "the list file " + Quoted(listFile) +
                              " is standard input, which --password-stdin reads the password from; "
                              "give the list in a file of its own");
        return kExitBadInput;
      }
    }
  }
  for (const std::u16string& listFile : args.listFiles) {
    if (!ReadListFile(listFile, request.paths, error)) {
      Complain(console, error);
      return kExitBadInput;
    }
  }
  input.gathered = Gather(request);
  if (input.gathered.code != kExitOk) {
    Complain(console, input.gathered.error);
    return input.gathered.code;
  }
  if (input.gathered.files.empty()) {
    console.Err(std::string("tarnwick-cli: warning: no files to pack") +
                (request.paths.empty() && request.pathsNamed ? ": the list files name none"
                 : args.excludes.empty()                      ? ""
                                                              : " (the exclusions leave none)") +
                "; the package is empty\n");
  }

  const OutputName outputName = ClassifyOutput(args.output);
  if (outputName == OutputName::OtherStream) {
    Complain(console, "the destination " + Quoted(args.output) +
                          " names a stream of this process, not a file; use -o - for standard output");
    return kExitBadInput;
  }
  if (outputName == OutputName::StandardOutput) {
    if (args.ifChanged || !args.depfile.empty()) {
      Complain(console, std::string(args.ifChanged ? "--if-changed" : "--depfile") +
                            " needs a package file to compare or name, not standard output");
      return kExitBadInput;
    }
    input.toStandardOutput = true;
    // What stdout leads to, so that a source that is that file is refused.
    input.destination = StandardOutputPath();
    if (!args.dryRun && console.OutIsTerminal()) {
      Complain(console, "standard output is a terminal; redirect it to a file or pipe, or name a file with -o");
      return kExitBadInput;
    }
    return kExitOk;
  }

  input.destinationPath = AbsoluteLexical(ToFsPath(args.output));
  FromFsPath(input.destinationPath, input.destination);
  std::error_code fsError;
  if (fs::is_directory(input.destinationPath, fsError)) {
    Complain(console, "the destination " + QuotedPath(input.destinationPath) + " is a folder");
    return kExitBadInput;
  }
  // A link there is replaced, as a file is; a device, pipe or socket, or a
  // link to one, is not a package to replace.
  const fs::file_status status = fs::status(input.destinationPath, fsError);
  if ((fs::exists(status) && !fs::is_regular_file(status)) || IsWindowsDevice(input.destinationPath)) {
    Complain(console, "the destination " + QuotedPath(input.destinationPath) +
                          (fs::is_symlink(fs::symlink_status(input.destinationPath, fsError))
                               ? " is a link to something other than a regular file"
                               : " is not a regular file") +
                          " (a device, pipe or socket); it is not replaced");
    return kExitBadInput;
  }
  if (!fs::is_directory(input.destinationPath.parent_path(), fsError)) {
    Complain(console, "the folder of the destination " + QuotedPath(input.destinationPath) +
                          " does not exist; create it first: " + MakeFolderCommand(ToFsPath(args.output).parent_path()));
    return kExitBadInput;
  }
  if (!args.depfile.empty()) {
    // Every input a build must watch: a folder walked shows a file come or go.
    std::vector<std::u16string> inputs;
    for (const GatheredFile& file : input.gathered.files) inputs.push_back(file.fullPath);
    inputs.insert(inputs.end(), input.gathered.folders.begin(), input.gathered.folders.end());
    for (const std::u16string& listFile : args.listFiles) {
      std::u16string absolute;
      FromFsPath(AbsoluteLexical(ToFsPath(listFile)), absolute);
      inputs.push_back(absolute);
    }
    // A base that changes changes what the patch leaves out.
    for (const std::u16string& base : args.patchOf) {
      std::u16string absolute;
      FromFsPath(AbsoluteLexical(ToFsPath(base)), absolute);
      inputs.push_back(absolute);
    }
    std::string refusal;
    if (!DepfileText(args.output, inputs, input.depfileText, refusal)) {
      Complain(console, "--depfile: " + refusal);
      return kExitBadInput;
    }
    if (const ExitCode code = CheckDepfilePlace(args, input, console)) return code;
  }
  return kExitOk;
}

// Two spellings of one place that may not exist yet: links and ".." resolved
// as far as the path exists, letter case folded where the system folds it.
bool SamePlace(const std::u16string& a, const std::u16string& b) {
  const auto place = [](const std::u16string& path) {
    std::error_code fsError;
    fs::path resolved = fs::weakly_canonical(AbsoluteLexical(ToFsPath(path)), fsError);
    if (fsError) resolved = AbsoluteLexical(ToFsPath(path));
    std::u16string text;
    FromFsPath(resolved, text);
    return kFoldCaseInPaths ? FoldCase(text) : text;
  };
  return place(a) == place(b);
}

// The dependency file is written last, after the package: a place it cannot
// go, or one that is an input or the package itself, must stop the pack
// before anything is written.
ExitCode CheckDepfilePlace(const CliArgs& args, const PackInput& input, Console& console) {
  const fs::path path = AbsoluteLexical(ToFsPath(args.depfile));
  const std::string shown = "the dependency file " + QuotedPath(path);
  if (ClassifyOutput(args.depfile) != OutputName::File) {
    Complain(console, shown + " names a stream of this process; name a file");
    return kExitBadInput;
  }
  std::error_code fsError;
  const fs::file_status status = fs::status(path, fsError);
  if (fs::is_directory(status)) {
    Complain(console, shown + " is a folder");
    return kExitBadInput;
  }
  if ((fs::exists(status) && !fs::is_regular_file(status)) || IsWindowsDevice(path)) {
    Complain(console, shown + " is not a regular file (a device, pipe or socket); it is not replaced");
    return kExitBadInput;
  }
  if (!fs::is_directory(path.parent_path(), fsError)) {
    Complain(console, "the folder of " + shown + " does not exist; create it first: " +
                          MakeFolderCommand(ToFsPath(args.depfile).parent_path()));
    return kExitBadInput;
  }
  const auto clash = [&](const std::string& what) {
    Complain(console, shown + " is " + what + "; name another file");
    return kExitBadInput;
  };
  if (SamePlace(args.depfile, input.destination)) return clash("the package itself");
  FileStamp stamp;
  const FileIdentity identity = IdentityOfPath(args.depfile, &stamp);
  if (!identity.known) return kExitOk;  // nothing there: only a lexical twin could be it
  if (IdentityOfPath(input.destination) == identity) return clash("the package itself");
  for (const std::u16string& listFile : args.listFiles) {
    if (IdentityOfPath(listFile) == identity) return clash("the list file " + Quoted(listFile));
  }
  for (const std::u16string& base : args.patchOf) {
    if (SamePlace(args.depfile, base) || IdentityOfPath(base) == identity) return clash("the base package " + Quoted(base));
  }
  // As with the package among the sources: only a file of its size can be it.
  for (const GatheredFile& file : input.gathered.files) {
    if ((file.size < 0 || file.size == stamp.size) && IdentityOfPath(file.fullPath) == identity) {
      return clash("the source " + Quoted(file.fullPath));
    }
  }
  return kExitOk;
}

ExitCode WriteDepfileOf(const CliArgs& args, const PackInput& input, Console& console) {
  if (args.depfile.empty()) return kExitOk;
  std::string reason;
  if (!WriteDepfile(args.depfile, input.depfileText, reason)) {
    Complain(console, WithReason("cannot write the dependency file " + Quoted(args.depfile), reason));
    return kExitIoFailure;
  }
  return kExitOk;
}

std::string ShowDestination(const PackInput& input) {
  return input.toStandardOutput ? std::string("standard output") : QuotedPath(input.destinationPath);
}

// Each file with its size, the totals, and every problem a pack would meet;
// nothing is written.
ExitCode ReportDryRun(const PackInput& input, Console& console) {
  const std::vector<std::string> problems = FindProblems(input.gathered.files, input.destination, true);
  int64_t total = 0;
  for (const GatheredFile& file : input.gathered.files) {
    console.Out(std::to_string(file.size) + "\t" + PlainText(file.storedName) + "\n");
    total += file.size;
  }
  console.Out("would pack " + CountOf(input.gathered.files.size(), "file", "files") + ", " +
              CountOf(total, "byte", "bytes") + ", into " + ShowDestination(input) + "\n");
  for (const std::string& problem : problems) console.Err("tarnwick-cli: problem: " + problem + "\n");
  return problems.empty() ? kExitOk : kExitBadInput;
}

ExitCode Pack(PackInput& input, const CliArgs& args, Console& console) {
  const bool passwordStdin = args.passwordStdin;
  const std::vector<std::string> problems = FindProblems(input.gathered.files, input.destination, false);
  for (const std::string& problem : problems) console.Err("tarnwick-cli: warning: " + problem + "\n");

  std::u16string password;
  std::string error;
  if (!ObtainPassword(console, passwordStdin, args.allowEmptyPassword, password, error)) {
    Complain(console, error);
    return kExitBadInput;
  }

  // Names come from the walk: on Windows they equal what the table's rule
  // cuts from these full paths; elsewhere the rule would keep '/' separators.
  std::u16string rootText = input.gathered.rootPath;
  if (rootText.empty() || rootText.back() != u'\\') rootText += u'\\';
  NullLineSink noList;
  EntryTable table(rootText, noList);
  // The table takes the names over: nothing reads the gathered list after.
  for (GatheredFile& file : input.gathered.files) {
    table.AddNamedEntry(std::move(file.fullPath), std::move(file.storedName));
  }
  input.gathered.files.clear();

  const int32_t key = MakePackKey(password);
  // Only the key's low byte scrambles: when it is 0 the bytes go in as they are.
  if ((key & 0xFF) == 0) {
    console.Err(password.empty()
                    ? "tarnwick-cli: warning: the password is empty, so the key is 0 and the data is stored "
                      "unscrambled\n"
                    : "tarnwick-cli: warning: this password's key ends in a 0 byte, so the data is stored "
                      "unscrambled\n");
  }
  if (args.ifChanged) {
    bool same = false;
    const PackOutcome compared = CompareWithPackage({table, key, input.destination}, same);
    // A source that cannot be read fails here as the pack would.
    if (const ExitCode code = ReportOutcome(compared, input.destination, console)) return code;
    if (same) {
      console.Out("up to date: " + ShowDestination(input) + " already holds " +
                  (table.m_entryCount == 1 ? "this " : "these ") + CountOf(table.m_entryCount, "file", "files") +
                  "; left untouched\n");
      return WriteDepfileOf(args, input, console);
    }
  }
  Progress progress(console);
  const bool showProgress = console.ErrIsTerminal();
  const PackJob job{table, key, input.destination, showProgress ? &progress : nullptr};
  PackJobResult written;
  if (input.toStandardOutput) {
    // The directory comes before the data, so the package streams as it is
    // written; what stdout leads to is the caller's to keep or drop.
    OutputSink sink(console);
    written = WritePackage(sink, job);
    sink.Flush();
    progress.Finish();
    std::string reason;
    if (!console.FinishOut(reason)) {
      Complain(console, "writing the package to standard output failed: " + reason);
      console.MarkOutFailureSaid();
      return kExitIoFailure;
    }
    if (const ExitCode code = ReportOutcome(written.outcome, u"standard output", console)) return code;
  } else {
    written = PackToFile(job);
    progress.Finish();
    if (const ExitCode code = ReportOutcome(written.outcome, input.destination, console)) return code;
  }
  int64_t total = 0;
  for (int32_t i = 1; i <= table.m_entryCount; ++i) total += written.fileSizes[i];
  const std::string packed = "packed " + CountOf(table.m_entryCount, "file", "files") + ", " +
                             CountOf(total, "byte", "bytes") + ", into " + ShowDestination(input) + "\n";
  // Standard output holds the package itself.
  if (input.toStandardOutput) {
    console.Err(packed);
  } else {
    console.Out(packed);
  }
  return WriteDepfileOf(args, input, console);
}

// --patch-of: the files the bases already hold left out, and the names
// they hold that the tree has lost listed, before anything is written.
ExitCode LeaveOutBases(const CliArgs& args, PackInput& input, Console& console) {
  for (const std::u16string& base : args.patchOf) {
    // Standard output opened onto the base (>> or 1<>) would write into it.
    const bool isDestination = input.toStandardOutput
                                   ? IdentityOfPath(base) == IdentityOfStream(stdout)
                                   : SamePlace(base, input.destination) ||
                                         IdentityOfPath(base) == IdentityOfPath(input.destination);
    if (isDestination) {
      Complain(console, "--patch-of: the base package " + Quoted(base) + " is " +
                            (input.toStandardOutput ? "standard output itself" : "the destination itself") +
                            "; a patch goes into a package of its own");
      return kExitBadInput;
    }
  }
  const size_t gathered = input.gathered.files.size();
  PatchPlan plan;
  if (const ExitCode code = LeaveOutUnchanged(args.patchOf, input.gathered.files, plan, console)) return code;
  if (gathered > 0 && input.gathered.files.empty()) {
    console.Err("tarnwick-cli: note: " + std::string(gathered == 1 ? "the " : "all ") +
                CountOf(gathered, "file is", "files are") + " the same in the base; the patch is empty\n");
  } else if (plan.unchanged > 0) {
    console.Err("tarnwick-cli: note: " + std::to_string(plan.unchanged) + " of " + CountOf(gathered, "file", "files") +
                (plan.unchanged == 1 ? " is" : " are") + " the same in the base and left out\n");
  }
  if (!plan.removed.empty()) {
    std::string text = "tarnwick-cli: note: " + std::to_string(plan.removed.size()) +
                       (plan.removed.size() == 1 ? " name" : " names") +
                       " of the base not in the tree; a patch cannot remove them:\n";
    for (const std::u16string& name : plan.removed) text += "  " + PlainText(name) + "\n";
    console.Err(text);
  }
  return kExitOk;
}

}  // namespace

ExitCode RunPack(const CliArgs& args, Console& console) {
  PackInput input;
  if (const ExitCode code = PreparePack(args, console, input)) return code;
  if (!args.patchOf.empty()) {
    if (const ExitCode code = LeaveOutBases(args, input, console)) return code;
  }
  return args.dryRun ? ReportDryRun(input, console) : Pack(input, args, console);
}

}  // namespace tarnwick
