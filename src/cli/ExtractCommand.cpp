#include <filesystem>
#include <map>
#include <set>
#include <vector>

#include "cli/CaseFold.h"
#include "cli/Commands.h"
#include "cli/ExtractName.h"
#include "cli/FileSource.h"
#include "cli/JsonText.h"
#include "cli/PathText.h"
#include "platform/Files.h"
#include "platform/InterruptCleanup.h"
#include "platform/TemporaryFile.h"
#include "platform/Text.h"

namespace tarnwick {

namespace fs = std::filesystem;

namespace {

constexpr size_t kChunk = 256 * 1024;

struct Target {
  const pak::Entry* entry;
  std::vector<std::u16string> parts;
  fs::path path;
};

// Which file a name lands on, as the file system will see it.
std::u16string LandingKey(const std::vector<std::u16string>& parts) {
  std::u16string key;
  for (const std::u16string& part : parts) key += (key.empty() ? u"" : u"\\") + part;
  return kFoldCaseInPaths ? FoldCase(key) : key;
}

class Extraction {
 public:
  Extraction(const CliArgs& args, Console& console) : m_args(args), m_console(console) {}

  ExitCode Run() {
    if (const ExitCode code = OpenPackage(m_args.package, true, m_console, m_source, m_directory)) return code;
    m_folder = AbsoluteLexical(ToFsPath(m_args.directory));
    std::vector<const pak::Entry*> chosen;
    if (!Choose(chosen)) return kExitBadInput;
    Plan(chosen);
    if (!m_refusals.empty()) {
      for (const std::string& refusal : m_refusals) Complain(m_console, refusal);
      Complain(m_console, "nothing was extracted");
      return kExitBadInput;
    }
    for (const Target& target : m_targets) {
      if (!Write(target)) return kExitIoFailure;
    }
    m_console.Out("extracted " + std::to_string(m_targets.size()) + " files into " + ShowPath(m_folder) + "\n");
    return kExitOk;
  }

 private:
  ExitCode Fail(ExitCode code, const std::string& message) {
    Complain(m_console, message);
    return code;
  }

  // Every entry, or those named; a '/' in a given name stands for '\\'.
  bool Choose(std::vector<const pak::Entry*>& chosen) {
    if (m_args.paths.empty()) {
      for (const pak::Entry& entry : m_directory.entries) chosen.push_back(&entry);
      return true;
    }
    bool allFound = true;
    std::set<const pak::Entry*> taken;
    for (std::u16string name : m_args.paths) {
      for (char16_t& c : name) {
        if (c == u'/') c = u'\\';
      }
      bool found = false;
      for (const pak::Entry& entry : m_directory.entries) {
        if (entry.name != name) continue;
        found = true;
        if (taken.insert(&entry).second) chosen.push_back(&entry);
      }
      if (!found) {
        Complain(m_console, Utf16ToUtf8(name) + " is not in the package");
        allFound = false;
      }
    }
    return allFound;
  }

  void Refuse(const pak::Entry& entry, const std::string& why) {
    m_refusals.push_back("refusing " + JsonString(entry.name) + ": " + why);
  }

  // Every check before the first byte is written.
  void Plan(const std::vector<const pak::Entry*>& chosen) {
    std::error_code error;
    const fs::file_status folder = fs::status(m_folder, error);
    if (fs::exists(folder) && !fs::is_directory(folder)) {
      m_refusals.push_back(ShowPath(m_folder) + " is not a folder");
      return;
    }
    m_package = IdentityOfStream(m_source.Stream());
    std::map<std::u16string, const pak::Entry*> files;
    std::map<std::u16string, const pak::Entry*> folders;
    for (const pak::Entry* entry : chosen) {
      const ExtractName checked = CheckExtractName(entry->name);
      if (!checked.refusal.empty()) {
        Refuse(*entry, checked.refusal);
        continue;
      }
      Target target{entry, checked.parts, m_folder};
      for (const std::u16string& part : checked.parts) target.path /= ToFsPath(part);

      const std::u16string key = LandingKey(checked.parts);
      if (files.count(key)) {
        Refuse(*entry, "it lands on the same file as " + JsonString(files[key]->name));
        continue;
      }
      if (folders.count(key)) {
        Refuse(*entry, "it lands on a folder that " + JsonString(folders[key]->name) + " needs");
        continue;
      }
      std::vector<std::u16string> above(checked.parts.begin(), checked.parts.end() - 1);
      bool clash = false;
      while (!above.empty() && !clash) {
        const std::u16string folderKey = LandingKey(above);
        if (files.count(folderKey)) {
          Refuse(*entry, "it needs a folder where " + JsonString(files[folderKey]->name) + " lands");
          clash = true;
        }
        folders.emplace(folderKey, entry);
        above.pop_back();
      }
      if (clash) continue;
      files.emplace(key, entry);
      if (CheckOnDisk(target)) m_targets.push_back(std::move(target));
    }
  }

  bool CheckOnDisk(const Target& target) {
    std::error_code error;
    fs::path folder = m_folder;
    for (size_t k = 0; k + 1 < target.parts.size(); ++k) {
      folder /= ToFsPath(target.parts[k]);
      const fs::file_status status = fs::symlink_status(folder, error);
      if (!fs::exists(status)) break;
      // A link here could lead the file out of the folder.
      if (!fs::is_directory(status)) {
        Refuse(*target.entry, ShowPath(folder) + " is in the way: it is not a plain folder");
        return false;
      }
    }
    const fs::file_status status = fs::symlink_status(target.path, error);
    if (!fs::exists(status)) return true;
    std::u16string path;
    FromFsPath(target.path, path);
    if (m_package.known && IdentityOfPath(path) == m_package && !fs::is_symlink(status)) {
      Refuse(*target.entry, "it would overwrite the package itself");
      return false;
    }
    if (fs::is_directory(status)) {
      Refuse(*target.entry, ShowPath(target.path) + " is a folder");
      return false;
    }
    if (!m_args.force) {
      Refuse(*target.entry, ShowPath(target.path) + " exists; --force overwrites it");
      return false;
    }
    return true;
  }

  // Into a new file beside the target, moved over it once whole, so a failed
  // extraction leaves what stood there; a link at the target is replaced, not followed.
  bool Write(const Target& target) {
    std::error_code error;
    fs::create_directories(target.path.parent_path(), error);
    if (error) {
      Complain(m_console, "cannot make the folder " + ShowPath(target.path.parent_path()) + ": " + error.message());
      return false;
    }
    std::u16string finalPath;
    FromFsPath(target.path, finalPath);
    std::u16string temporary;
    FILE* out = CreateTemporaryBeside(finalPath, RandomTemporarySuffix, temporary);
    if (!out) {
      Complain(m_console, "cannot create a file beside " + ShowPath(target.path));
      return false;
    }
    bool ok = true;
    std::vector<uint8_t>& chunk = m_chunk;
    chunk.resize(kChunk);
    const pak::Entry& entry = *target.entry;
    for (uint64_t done = 0; ok && done < static_cast<uint64_t>(entry.size);) {
      const size_t want = static_cast<size_t>(std::min<uint64_t>(kChunk, static_cast<uint64_t>(entry.size) - done));
      ok = pak::ReadEntry(m_source, m_directory, entry, done, chunk.data(), want) &&
           std::fwrite(chunk.data(), 1, want, out) == want;
      done += want;
    }
    ok = std::fflush(out) == 0 && ok;
    ok = std::fclose(out) == 0 && ok;
    if (ok) ok = MoveOver(temporary, finalPath);
    const std::string reason = ok ? std::string() : LastFileError();
    if (!ok) {
      RemoveFile(temporary);
      Complain(m_console, "writing " + ShowPath(target.path) + " failed" + (reason.empty() ? "" : ": " + reason));
    }
    ForgetOnInterrupt(temporary);
    return ok;
  }

  const CliArgs& m_args;
  Console& m_console;
  FileSource m_source;
  pak::Directory m_directory;
  fs::path m_folder;
  FileIdentity m_package;
  std::vector<Target> m_targets;
  std::vector<std::string> m_refusals;
  std::vector<uint8_t> m_chunk;
};

}  // namespace

ExitCode RunExtract(const CliArgs& args, Console& console) { return Extraction(args, console).Run(); }

}  // namespace tarnwick
