/*
 * Decides whether the chosen entries can become files below a folder. Run asks the disk view about
 * the folder and its limits, then takes each entry through the name check, the length check, the
 * clash check against the entries before it and the look at the disk. An entry that passes becomes
 * a target, another a refusal, and the loop goes on so that one run reports them together.
 * HeldDiskView keeps folders open between entries; Folder opens the top one, so it has to be
 * called before Below.
 */
#include "cli/ExtractPlan.h"

#include <map>
#include <set>

#include "cli/CaseFold.h"
#include "cli/Commands.h"
#include "cli/ExtractName.h"
#include "cli/JsonText.h"
#include "cli/PathText.h"
#include "platform/Text.h"

namespace tarnwick {

namespace fs = std::filesystem;

namespace {

// Room a temporary name needs beside its file: "\\" + "~" + 8 digits + ".tmp".
constexpr size_t kTemporaryRoom = 14;
// "\\?\" before the folder, as Windows is given every path below it.
constexpr size_t kExtendedPrefix = 4;

std::u16string Joined(const std::vector<std::u16string>& parts) {
  std::u16string key;
  for (const std::u16string& part : parts) key += (key.empty() ? u"" : u"\\") + part;
  return key;
}

// Good for one Run, which moves the plan out of the member it was built in. The folder path and
// its text are held by reference and must outlive the object.
class Planning {
 public:
  Planning(const fs::path& folder, const std::u16string& folderText, bool force, const FileIdentity& package,
           ExtractDiskView& disk)
      : m_folder(folder), m_folderText(folderText), m_force(force), m_package(package), m_disk(disk) {}

  ExtractPlan Run(const std::vector<const pak::Entry*>& chosen) {
    std::string error;
    const FolderState folder = m_disk.Folder(error);
    if (folder == FolderState::NotAFolder) {
      m_plan.refusals.push_back(ShowPath(m_folder) + " is not a folder");
      return std::move(m_plan);
    }
    // CheckLengths reads the limits from the plan, so they must be set before the loop.
    m_plan.limits = m_disk.Limits();
    if (folder == FolderState::Unreadable) {
      m_plan.refusals.push_back("cannot look into " + ShowPath(m_folder) + ": " + error);
      return std::move(m_plan);
    }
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
      // From here the names count as taken, even if the look at the disk then refuses the entry,
      // so later entries still clash with it.
      if (!TakeNames(*entry, checked.parts)) continue;
      ExtractTarget target{entry, checked.parts, m_folder, false, FileIdentity()};
      for (const std::u16string& part : checked.parts) target.path /= ToFsPath(part);
      if (CheckOnDisk(target)) m_plan.targets.push_back(std::move(target));
    }
    return std::move(m_plan);
  }

 private:
  void Refuse(const pak::Entry& entry, const std::string& why) {
    m_plan.refusals.push_back(ExtractRefusal(entry, why));
  }

  // Against what the file system holding the folder takes, so that a name
  // too long fails here and not after other files were written.
  std::string CheckLengths(const std::vector<std::u16string>& parts) const {
    const NameLimits& limits = m_plan.limits;
    // Example: a folder text of 20 units starts at 20 + 4 + 14 = 38; the parts a and b.txt add 2
    // and 6, each with its separator, giving 46. The sum is in UTF-16 units, whatever unit a
    // single part is measured in.
    size_t path = m_folderText.size() + kExtendedPrefix + kTemporaryRoom;
    for (const std::u16string& part : parts) {
      const size_t length = limits.partInUtf8Bytes ? Utf16ToUtf8(part).size() : part.size();
      if (length > limits.part) {
        return "a path part is " + std::to_string(length) + (limits.partInUtf8Bytes ? " bytes" : " units") +
               " long; the file system of the folder takes at most " + std::to_string(limits.part);
      }
      path += 1 + part.size();
    }
    if (limits.path != 0 && path >= limits.path) {
      return "its path below the folder would be longer than the " + std::to_string(limits.path) +
             " units the system takes";
    }
    return {};
  }

  // The entry's file and the folders above it against those of the entries
  // before it, under the spelling rule of the system.
  bool TakeNames(const pak::Entry& entry, const std::vector<std::u16string>& parts) {
    const std::u16string key = Joined(parts);
    if (m_files.count(key)) {
      Refuse(entry, "it lands on the same file as " + QuotedName(m_files[key]->name));
      return false;
    }
    if (m_folders.count(key)) {
      Refuse(entry, "it lands on a folder that " + QuotedName(m_folders[key]->name) + " needs");
      return false;
    }
    // The walk goes from the deepest folder up: a\b\c.txt claims a\b, then a. If an earlier entry
    // landed a file at a, the walk stops there and this entry is refused. parts must hold at least
    // the file name, or end() - 1 would lie before the start.
    std::vector<std::u16string> above(parts.begin(), parts.end() - 1);
    bool clash = false;
    while (!above.empty() && !clash) {
      const std::u16string folderKey = Joined(above);
      if (m_files.count(folderKey)) {
        Refuse(entry, "it needs a folder where " + QuotedName(m_files[folderKey]->name) + " lands");
        clash = true;
      }
      // emplace keeps the entry that claimed the folder first, the one a later refusal names.
      m_folders.emplace(folderKey, &entry);
      above.pop_back();
    }
    if (clash) return false;
    m_files.emplace(key, &entry);
    return true;
  }

  bool CheckOnDisk(ExtractTarget& target) {
    const OnDisk there = m_disk.Below(target.parts);
    const pak::Entry& entry = *target.entry;
    // depth counts the parts down to the folder that stopped the look: for a\b\c.txt with a link
    // at b it is 2, and the message shows the folder followed by a and b.
    const std::string inTheWay = ShownBelow(m_folder, target.parts, there.depth);
    switch (there.folders) {
      case FolderOutcome::Opened:
        break;
      case FolderOutcome::Missing:
        return true;
      case FolderOutcome::Link:
        Refuse(entry, inTheWay + " is in the way: it is a link");
        return false;
      case FolderOutcome::NotFolder:
        Refuse(entry, inTheWay + " is in the way: it is not a plain folder");
        return false;
      case FolderOutcome::Failed:
        Refuse(entry, "cannot look into " + inTheWay + ": " + there.error);
        return false;
    }
    switch (there.name.kind) {
      case ChildKind::Missing:
        return true;
      case ChildKind::Unreadable:
        Refuse(entry, "cannot look at " + ShowPath(target.path) + ": " + there.error);
        return false;
      case ChildKind::Folder:
        Refuse(entry, ShowPath(target.path) + " is a folder");
        return false;
      case ChildKind::File:
      case ChildKind::Other:
        // Tested before m_force, so that --force does not get past it. An identity that is not
        // known cannot be compared and skips the test.
        if (m_package.known && there.name.identity == m_package) {
          Refuse(entry, "it would overwrite the package itself");
          return false;
        }
        break;
      case ChildKind::Link:
        break;
    }
    if (!m_force) {
      Refuse(entry, ShowPath(target.path) + (there.name.kind == ChildKind::Link ? " is a link" : " exists") +
                        "; --force replaces it");
      return false;
    }
    target.replaces = true;
    target.before = there.name.identity;
    return true;
  }

  const fs::path& m_folder;
  const std::u16string& m_folderText;
  const bool m_force;
  const FileIdentity m_package;
  ExtractDiskView& m_disk;
  ExtractPlan m_plan;
  // Maps a landing name to the entry that claimed it. Keys equal under LandingOrder count as one
  // name, which is how two spellings can clash.
  std::map<std::u16string, const pak::Entry*, LandingOrder> m_files;
  std::map<std::u16string, const pak::Entry*, LandingOrder> m_folders;
};

}  // namespace

FolderState HeldDiskView::Folder(std::string& error) {
  std::error_code statusError;
  const fs::file_status status = fs::status(m_folder, statusError);
  // A path that does not exist passes this test and is left to OpenTop. status follows links, so a
  // link to a folder counts as a folder here.
  if (fs::exists(status) && !fs::is_directory(status)) return FolderState::NotAFolder;
  switch (m_top.OpenTop(m_folderText, false)) {
    case FolderOutcome::Opened:
      return FolderState::There;
    case FolderOutcome::Missing:
      return FolderState::ToBeMade;
    default:
      error = m_top.Error();
      return FolderState::Unreadable;
  }
}

NameLimits HeldDiskView::Limits() { return LimitsForFolder(m_folderText); }

// Entries come folder by folder: the folders the entry before opened, or
// found missing, answer for the next one without asking the disk again. What
// changes after this look is met when the entry is written.
OnDisk HeldDiskView::Below(const std::vector<std::u16string>& parts) {
  // m_chain holds the open folders of the entry before, m_chainNames their names, and m_missing
  // the first name below them that was not found. After a\b\x.txt, a look for a\c\y.txt keeps a,
  // drops b and opens c; if c is missing, a\c\z.txt is then answered from m_missing with depth 2.
  OnDisk there;
  if (!m_top.IsOpen()) return there;  // the folder is still to be made
  const size_t depth = parts.size() - 1;
  size_t kept = 0;
  while (kept < m_chain.size() && kept < depth && m_chainNames[kept] == parts[kept]) ++kept;
  // m_missing belongs under the last folder of the chain; once the chain is cut, the name would be
  // matched under another folder.
  if (kept < m_chainNames.size()) m_missing.clear();
  m_chain.resize(kept);
  m_chainNames.resize(kept);
  if (kept < depth && !m_missing.empty() && m_missing == parts[kept]) {
    there.depth = kept + 1;
    return there;  // Missing, as the entry before found it
  }
  m_missing.clear();
  for (size_t k = kept; k < depth; ++k) {
    const HeldFolder& folder = k == 0 ? m_top : m_chain.back();
    HeldFolder child;
    there.folders = folder.OpenChild(parts[k], false, child);
    if (there.folders != FolderOutcome::Opened) {
      there.depth = k + 1;
      there.error = folder.Error();
      if (there.folders == FolderOutcome::Missing) m_missing = parts[k];
      return there;
    }
    // The push can move the chain's elements, so folder must not be used after it.
    m_chain.push_back(std::move(child));
    m_chainNames.push_back(parts[k]);
  }
  const HeldFolder& folder = depth == 0 ? m_top : m_chain.back();
  there.folders = FolderOutcome::Opened;
  there.name = folder.Look(parts.back());
  there.error = folder.Error();
  return there;
}

bool ChooseEntries(const pak::Directory& directory, const std::vector<std::u16string>& names, Console& console,
                   std::vector<const pak::Entry*>& chosen) {
  if (names.empty()) {
    for (const pak::Entry& entry : directory.entries) chosen.push_back(&entry);
    return true;
  }
  bool allFound = true;
  std::set<const pak::Entry*> taken;
  for (std::u16string name : names) {
    for (char16_t& c : name) {
      if (c == u'/') c = u'\\';
    }
    bool found = false;
    for (const pak::Entry& entry : directory.entries) {
      if (entry.name != name) continue;
      found = true;
      // Entries that share a name are all chosen, but each once, even when the name is given
      // twice.
      if (taken.insert(&entry).second) chosen.push_back(&entry);
    }
    if (!found) {
      Complain(console, ShowText(name) + " is not in the package");
      allFound = false;
    }
  }
  return allFound;
}

ExtractPlan PlanExtraction(const std::vector<const pak::Entry*>& chosen, const fs::path& folder,
                           const std::u16string& folderText, bool force, const FileIdentity& package,
                           ExtractDiskView& disk) {
  return Planning(folder, folderText, force, package, disk).Run(chosen);
}

std::string ExtractRefusal(const pak::Entry& entry, const std::string& why) {
  return "refusing " + QuotedName(entry.name) + ": " + why;
}

std::string ShownBelow(const fs::path& folder, const std::vector<std::u16string>& parts, size_t count) {
  fs::path path = folder;
  for (size_t k = 0; k < count; ++k) path /= ToFsPath(parts[k]);
  return ShowPath(path);
}

}  // namespace tarnwick
