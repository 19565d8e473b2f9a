#include "cli/ExtractCommand.h"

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
#include "platform/HeldFolder.h"
#include "platform/InterruptCleanup.h"
#include "platform/TemporaryFile.h"
#include "platform/Text.h"

namespace tarnwick {

namespace fs = std::filesystem;

namespace {

constexpr size_t kChunk = 256 * 1024;
// Room a temporary name needs beside its file: "\\" + "~" + 8 digits + ".tmp".
constexpr size_t kTemporaryRoom = 14;
// "\\?\" before the folder, as Windows is given every path below it.
constexpr size_t kExtendedPrefix = 4;

BeforeExtractWrite& Hook() {
  static BeforeExtractWrite hook;
  return hook;
}

struct Target {
  const pak::Entry* entry;
  std::vector<std::u16string> parts;
  fs::path path;
  // With --force, what stood at the name before the run: only that is replaced.
  bool replaces = false;
  FileIdentity before;
};

std::u16string Joined(const std::vector<std::u16string>& parts) {
  std::u16string key;
  for (const std::u16string& part : parts) key += (key.empty() ? u"" : u"\\") + part;
  return key;
}

enum class WriteOutcome { Written, Refused, Failed };

// Once a temporary file has its place or is gone, an interruption must leave
// that name alone.
struct ForgottenOnReturn {
  const HeldFolder& folder;
  const std::u16string& name;
  ~ForgottenOnReturn() { ForgetOnInterrupt(folder, name); }
};

class Extraction {
 public:
  Extraction(const CliArgs& args, Console& console) : m_args(args), m_console(console) {}

  ExitCode Run() {
    if (const ExitCode code = OpenPackage(m_args.package, true, m_console, m_source, m_directory)) return code;
    m_folder = AbsoluteLexical(ToFsPath(m_args.directory));
    FromFsPath(m_folder, m_folderText);
    std::vector<const pak::Entry*> chosen;
    if (!Choose(chosen)) return kExitBadInput;
    Plan(chosen);
    if (!m_refusals.empty()) {
      for (const std::string& refusal : m_refusals) Complain(m_console, refusal);
      Complain(m_console, "nothing was extracted");
      return kExitBadInput;
    }
    size_t written = 0;
    size_t refused = 0;
    for (const Target& target : m_targets) {
      if (Hook()) Hook()(target.entry->name);
      const WriteOutcome outcome = Write(target);
      m_chain.clear();
      if (outcome == WriteOutcome::Failed) return kExitIoFailure;
      (outcome == WriteOutcome::Written ? written : refused) += 1;
    }
    m_console.Out("extracted " + std::to_string(written) + " files into " + ShowPath(m_folder) + "\n");
    if (refused > 0) {
      Complain(m_console, std::to_string(refused) + " refused while extracting");
      return kExitBadInput;
    }
    return kExitOk;
  }

 private:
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

  static std::string Refusal(const pak::Entry& entry, const std::string& why) {
    return "refusing " + JsonString(entry.name) + ": " + why;
  }
  void Refuse(const pak::Entry& entry, const std::string& why) { m_refusals.push_back(Refusal(entry, why)); }

  // Every check before the first byte is written.
  void Plan(const std::vector<const pak::Entry*>& chosen) {
    std::error_code error;
    const fs::file_status folder = fs::status(m_folder, error);
    if (fs::exists(folder) && !fs::is_directory(folder)) {
      m_refusals.push_back(ShowPath(m_folder) + " is not a folder");
      return;
    }
    m_limits = LimitsForFolder(m_folderText);
    m_package = IdentityOfStream(m_source.Stream());
    const FolderOutcome top = m_top.OpenTop(m_folderText, false);
    if (top != FolderOutcome::Opened && top != FolderOutcome::Missing) {
      m_refusals.push_back("cannot look into " + ShowPath(m_folder) + ": " + m_top.Error());
      return;
    }
    std::map<std::u16string, const pak::Entry*, LandingOrder> files;
    std::map<std::u16string, const pak::Entry*, LandingOrder> folders;
    for (const pak::Entry* entry : chosen) {
      const ExtractName checked = CheckExtractName(entry->name);
      if (!checked.refusal.empty()) {
        Refuse(*entry, checked.refusal);
        continue;
      }
      const std::string tooLong = CheckLengths(checked.parts);
      if (!tooLong.empty()) {
        Refuse(*entry, tooLong);
        continue;
      }
      Target target{entry, checked.parts, m_folder, false, FileIdentity()};
      for (const std::u16string& part : checked.parts) target.path /= ToFsPath(part);

      const std::u16string key = Joined(checked.parts);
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
        const std::u16string folderKey = Joined(above);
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
    m_top.Close();
  }

  // Against what the file system holding the folder takes, so that a name
  // too long fails here and not after other files were written.
  std::string CheckLengths(const std::vector<std::u16string>& parts) const {
    size_t path = m_folderText.size() + kExtendedPrefix + kTemporaryRoom;
    for (const std::u16string& part : parts) {
      const size_t length = m_limits.partInUtf8Bytes ? Utf16ToUtf8(part).size() : part.size();
      if (length > m_limits.part) {
        return "a path part is " + std::to_string(length) + (m_limits.partInUtf8Bytes ? " bytes" : " units") +
               " long; the file system of the folder takes at most " + std::to_string(m_limits.part);
      }
      path += 1 + part.size();
    }
    if (m_limits.path != 0 && path >= m_limits.path) {
      return "its path below the folder would be longer than the " + std::to_string(m_limits.path) +
             " units the system takes";
    }
    return {};
  }

  std::string Shown(const std::vector<std::u16string>& parts, size_t count) const {
    fs::path path = m_folder;
    for (size_t k = 0; k < count; ++k) path /= ToFsPath(parts[k]);
    return ShowPath(path);
  }

  bool CheckOnDisk(Target& target) {
    if (!m_top.IsOpen()) return true;  // the folder is still to be made
    HeldFolder held;
    const HeldFolder* folder = &m_top;
    for (size_t k = 0; k + 1 < target.parts.size(); ++k) {
      HeldFolder child;
      switch (folder->OpenChild(target.parts[k], false, child)) {
        case FolderOutcome::Opened:
          held = std::move(child);
          folder = &held;
          continue;
        case FolderOutcome::Missing:
          return true;
        case FolderOutcome::Link:
          Refuse(*target.entry, Shown(target.parts, k + 1) + " is in the way: it is a link");
          return false;
        case FolderOutcome::NotFolder:
          Refuse(*target.entry, Shown(target.parts, k + 1) + " is in the way: it is not a plain folder");
          return false;
        case FolderOutcome::Failed:
          Refuse(*target.entry, "cannot look into " + Shown(target.parts, k + 1) + ": " + folder->Error());
          return false;
      }
    }
    const Child there = folder->Look(target.parts.back());
    switch (there.kind) {
      case ChildKind::Missing:
        return true;
      case ChildKind::Unreadable:
        Refuse(*target.entry, "cannot look at " + ShowPath(target.path) + ": " + folder->Error());
        return false;
      case ChildKind::Folder:
        Refuse(*target.entry, ShowPath(target.path) + " is a folder");
        return false;
      case ChildKind::File:
      case ChildKind::Other:
        if (m_package.known && there.identity == m_package) {
          Refuse(*target.entry, "it would overwrite the package itself");
          return false;
        }
        break;
      case ChildKind::Link:
        break;
    }
    if (!m_args.force) {
      Refuse(*target.entry, ShowPath(target.path) + (there.kind == ChildKind::Link ? " is a link" : " exists") +
                                "; --force replaces it");
      return false;
    }
    target.replaces = true;
    target.before = there.identity;
    return true;
  }

  // Opens, making what is missing, the folders of target from the top down,
  // each from the one above, for every entry anew: a link in the way, even
  // one made since the checks, refuses the entry instead of being followed.
  WriteOutcome OpenFolders(const Target& target) {
    if (!m_top.IsOpen()) {
      if (m_top.OpenTop(m_folderText, true) != FolderOutcome::Opened) {
        Complain(m_console, "cannot make the folder " + ShowPath(m_folder) + ": " + m_top.Error());
        return WriteOutcome::Failed;
      }
    }
    m_chain.clear();
    for (size_t k = 0; k + 1 < target.parts.size(); ++k) {
      const HeldFolder& parent = k == 0 ? m_top : m_chain.back();
      HeldFolder child;
      const FolderOutcome outcome = parent.OpenChild(target.parts[k], true, child);
      if (outcome == FolderOutcome::Opened) {
        m_chain.push_back(std::move(child));
        continue;
      }
      const std::string where = Shown(target.parts, k + 1);
      if (outcome == FolderOutcome::Link || outcome == FolderOutcome::NotFolder) {
        Complain(m_console, Refusal(*target.entry, where + (outcome == FolderOutcome::Link
                                                                ? " is a link, and links below the folder are never followed"
                                                                : " is not a plain folder any more")));
        return WriteOutcome::Refused;
      }
      Complain(m_console, "cannot make the folder " + where + ": " + parent.Error());
      return WriteOutcome::Failed;
    }
    return WriteOutcome::Written;
  }

  // Into a new file beside the target, moved to its name once whole, so a
  // failed extraction leaves what stood there. The name is taken only when
  // free, so no file this run wrote is ever replaced, whatever spelling the
  // file system folds it from; --force replaces only what stood there before.
  WriteOutcome Write(const Target& target) {
    const WriteOutcome opened = OpenFolders(target);
    if (opened != WriteOutcome::Written) return opened;
    const HeldFolder& folder = target.parts.size() == 1 ? m_top : m_chain.back();
    const std::u16string& name = target.parts.back();
    std::u16string temporary;
    FILE* out = CreateTemporaryIn(folder, name, m_limits.part, RandomTemporarySuffix, temporary);
    if (!out) {
      Complain(m_console, "cannot create a file beside " + ShowPath(target.path) + ": " + folder.Error());
      return WriteOutcome::Failed;
    }
    const ForgottenOnReturn registered{folder, temporary};
    bool ok = true;
    m_chunk.resize(kChunk);
    const pak::Entry& entry = *target.entry;
    for (uint64_t done = 0; ok && done < static_cast<uint64_t>(entry.size);) {
      const size_t want = static_cast<size_t>(std::min<uint64_t>(kChunk, static_cast<uint64_t>(entry.size) - done));
      ok = pak::ReadEntry(m_source, m_directory, entry, done, m_chunk.data(), want) &&
           std::fwrite(m_chunk.data(), 1, want, out) == want;
      done += want;
    }
    ok = std::fflush(out) == 0 && ok;
    ok = std::fclose(out) == 0 && ok;
    if (!ok) {
      const std::string reason = LastFileError();
      folder.Remove(temporary);
      Complain(m_console, "writing " + ShowPath(target.path) + " failed" + (reason.empty() ? "" : ": " + reason));
      return WriteOutcome::Failed;
    }
    bool replace = false;
    if (target.replaces) {
      const Child now = folder.Look(name);
      if (now.kind != ChildKind::Missing) {
        if (!(now.identity == target.before)) {
          folder.Remove(temporary);
          Complain(m_console, Refusal(entry, ShowPath(target.path) +
                                                 " changed since the checks (this run or another program wrote "
                                                 "there); it is left as it is"));
          return WriteOutcome::Refused;
        }
        replace = true;
      }
    }
    MoveOutcome moved;
    {
      // An interruption must not remove the file once it has its final name.
      InterruptsHeld held;
      moved = folder.Move(temporary, name, replace);
      if (moved == MoveOutcome::Moved) ForgetOnInterrupt(folder, temporary);
    }
    switch (moved) {
      case MoveOutcome::Moved:
        return WriteOutcome::Written;
      case MoveOutcome::Taken:
        folder.Remove(temporary);
        Complain(m_console, Refusal(entry, ShowPath(target.path) +
                                               " was taken during extraction (by a file of this run under "
                                               "another spelling, or by another program); it is left as it is"));
        return WriteOutcome::Refused;
      case MoveOutcome::Failed:
        break;
    }
    const std::string reason = folder.Error();
    folder.Remove(temporary);
    Complain(m_console, "writing " + ShowPath(target.path) + " failed: " + reason);
    return WriteOutcome::Failed;
  }

  const CliArgs& m_args;
  Console& m_console;
  FileSource m_source;
  pak::Directory m_directory;
  fs::path m_folder;
  std::u16string m_folderText;
  NameLimits m_limits;
  FileIdentity m_package;
  HeldFolder m_top;
  std::vector<HeldFolder> m_chain;  // the folders of the entry being written
  std::vector<Target> m_targets;
  std::vector<std::string> m_refusals;
  std::vector<uint8_t> m_chunk;
};

}  // namespace

BeforeExtractWrite SetBeforeExtractWrite(BeforeExtractWrite hook) {
  BeforeExtractWrite previous = std::move(Hook());
  Hook() = std::move(hook);
  return previous;
}

ExitCode RunExtract(const CliArgs& args, Console& console) { return Extraction(args, console).Run(); }

}  // namespace tarnwick
