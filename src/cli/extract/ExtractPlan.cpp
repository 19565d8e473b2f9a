#include "cli/extract/ExtractPlan.h"

#include <deque>
#include <map>
#include <set>
#include <string_view>
#include <type_traits>
#include <unordered_map>

#include "cli/common/CaseFold.h"
#include "cli/Commands.h"
#include "cli/extract/ExtractName.h"
#include "cli/common/JsonText.h"
#include "cli/common/PathText.h"
#include "platform/Text.h"

namespace tarnwick {

namespace fs = std::filesystem;

namespace {

// Room a temporary name needs beside its file: "\\" + "~" + 8 digits + ".tmp".
constexpr size_t kTemporaryRoom = 14;
// "\\?\" before the folder, as Windows is given every path below it.
constexpr size_t kExtendedPrefix = 4;

// The length of text in UTF-8, as the conversion counts it: a pair is one
// four-byte character, a lone surrogate a three-byte replacement.
size_t Utf8Length(std::u16string_view text) {
  size_t length = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c < 0x80) {
      length += 1;
    } else if (c < 0x800) {
      length += 2;
    } else if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      length += 4;
      ++i;
    } else {
      length += 3;
    }
  }
  return length;
}

// Whether name is its parts joined by '\\' as they stand, so that it can
// serve as their key without a copy.
bool SpelledAsJoined(const std::u16string& name, const std::vector<std::u16string>& parts) {
  size_t at = 0;
  for (const std::u16string& part : parts) {
    if (at != 0) {
      if (at >= name.size() || name[at] != u'\\') return false;
      ++at;
    }
    if (name.compare(at, part.size(), part) != 0) return false;
    at += part.size();
  }
  return at == name.size();
}

// Room for count names where the container takes it (a hash; an order has none).
template <typename Names>
auto Reserve(Names& names, size_t count, int) -> decltype(names.reserve(count)) {
  names.reserve(count);
}
template <typename Names>
void Reserve(Names&, size_t, long) {}

class Planning {
 public:
  Planning(const fs::path& folder, const std::u16string& folderText, bool force, const FileIdentity& package,
           ExtractDiskView& disk)
      : m_folder(folder), m_folderText(folderText), m_force(force), m_package(package), m_disk(disk) {}

  ExtractPlan Run(const std::vector<const pak::Entry*>& chosen) {
    std::string error;
    const FolderState folder = m_disk.Folder(error);
    if (folder == FolderState::NotAFolder) {
      m_plan.refusals.push_back(QuotedPath(m_folder) + " is not a folder");
      return std::move(m_plan);
    }
    m_plan.limits = m_disk.Limits();
    if (folder == FolderState::Unreadable) {
      m_plan.refusals.push_back("cannot look into " + QuotedPath(m_folder) + ": " + error);
      return std::move(m_plan);
    }
    Reserve(m_landings, chosen.size() + chosen.size() / 8, 0);
    m_plan.targets.reserve(chosen.size());
    for (const pak::Entry* entry : chosen) {
      ExtractName checked = CheckExtractName(entry->name);
      if (!checked.refusal.empty()) {
        Refuse(*entry, checked.refusal);
        continue;
      }
      const std::string tooLong = CheckLengths(checked.parts);
      if (!tooLong.empty()) {
        Refuse(*entry, tooLong);
        continue;
      }
      if (!TakeNames(*entry, checked.parts)) continue;
      ExtractTarget target{entry, std::move(checked.parts), false, FileIdentity()};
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
    size_t path = m_folderText.size() + kExtendedPrefix + kTemporaryRoom;
    for (const std::u16string& part : parts) {
      const size_t length = limits.partInUtf8Bytes ? Utf8Length(part) : part.size();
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
  // before it, under the spelling rule of the system. The key of each folder
  // above is the start of the entry's own key.
  bool TakeNames(const pak::Entry& entry, const std::vector<std::u16string>& parts) {
    const std::u16string_view key = KeyOf(entry, parts);
    // Taken as the file now, and given back if a folder above refuses it.
    const auto [file, fresh] = m_landings.emplace(Key(key), Landing{&entry, false});
    if (!fresh) {
      Refuse(entry, file->second.folder ? "it lands on a folder that " + QuotedName(file->second.entry->name) + " needs"
                                        : "it lands on the same file as " + QuotedName(file->second.entry->name));
      return false;
    }
    const size_t parentLength = parts.size() > 1 ? key.size() - parts.back().size() - 1 : 0;
    // Entries come folder by folder: the folders of the entry taken last are
    // taken already, and since then only that entry's file, a longer key
    // than any of them, was added.
    const bool sameFolders = m_lastTaken && parentLength == m_lastParent.size() &&
                             key.compare(0, parentLength, m_lastParent) == 0;
    for (size_t above = parts.size() - 1, length = parentLength; above > 0 && !sameFolders; --above) {
      const auto folder = m_landings.emplace(Key(key.substr(0, length)), Landing{&entry, true}).first;
      if (!folder->second.folder) {
        Refuse(entry, "it needs a folder where " + QuotedName(folder->second.entry->name) + " lands");
        m_landings.erase(Key(key));
        m_lastTaken = false;
        return false;
      }
      length -= parts[above - 1].size() + (above > 1 ? 1 : 0);
    }
    m_lastTaken = true;
    m_lastParent = key.substr(0, parentLength);
    return true;
  }

  // The entry's parts joined by '\\': its own name where that is how it is
  // spelled, else a copy kept for as long as the planning runs.
  std::u16string_view KeyOf(const pak::Entry& entry, const std::vector<std::u16string>& parts) {
    if (SpelledAsJoined(entry.name, parts)) return entry.name;
    std::u16string& key = m_keys.emplace_back();
    for (const std::u16string& part : parts) {
      if (!key.empty()) key += u'\\';
      key += part;
    }
    return key;
  }

  bool CheckOnDisk(ExtractTarget& target) {
    const OnDisk there = m_disk.Below(target.parts);
    const pak::Entry& entry = *target.entry;
    const auto inTheWay = [&] { return ShownBelow(m_folder, target.parts, there.depth); };
    switch (there.folders) {
      case FolderOutcome::Opened:
        break;
      case FolderOutcome::Missing:
        return true;
      case FolderOutcome::Link:
        Refuse(entry, inTheWay() + " is in the way: it is a link");
        return false;
      case FolderOutcome::NotFolder:
        Refuse(entry, inTheWay() + " is in the way: it is not a plain folder");
        return false;
      case FolderOutcome::Failed:
        Refuse(entry, "cannot look into " + inTheWay() + ": " + there.error);
        return false;
    }
    switch (there.name.kind) {
      case ChildKind::Missing:
        return true;
      case ChildKind::Unreadable:
        Refuse(entry, "cannot look at " + ShownTarget(m_folder, target) + ": " + there.error);
        return false;
      case ChildKind::Folder:
        Refuse(entry, ShownTarget(m_folder, target) + " is a folder");
        return false;
      case ChildKind::File:
      case ChildKind::Other:
        if (m_package.known && there.name.identity == m_package) {
          Refuse(entry, "it would overwrite the package itself");
          return false;
        }
        break;
      case ChildKind::Link:
        break;
    }
    if (!m_force) {
      Refuse(entry, ShownTarget(m_folder, target) + (there.name.kind == ChildKind::Link ? " is a link" : " exists"));
      ++m_plan.taken;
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
  // What an entry taken before needs at a key: its file, or a folder.
  struct Landing {
    const pak::Entry* entry;
    bool folder;
  };
  // Where names are exact, a hash of views finds them faster than an order
  // of copies would.
  using Key = std::conditional_t<kFoldCaseInPaths, std::u16string, std::u16string_view>;
  using Landings = std::conditional_t<kFoldCaseInPaths, std::map<std::u16string, Landing, LandingOrder>,
                                      std::unordered_map<std::u16string_view, Landing>>;
  Landings m_landings;
  // Keys that are no entry's name as it stands; a deque never moves them.
  std::deque<std::u16string> m_keys;
  // The folder key of the last entry taken; not trusted after a folder clash.
  bool m_lastTaken = false;
  std::u16string_view m_lastParent;
};

}  // namespace

FolderState HeldDiskView::Folder(std::string& error) {
  std::error_code statusError;
  const fs::file_status status = fs::status(m_folder, statusError);
  if (fs::exists(status) && !fs::is_directory(status)) return FolderState::NotAFolder;
  switch (m_top.OpenTop(m_folderText, false)) {
    case FolderOutcome::Opened:
      return FolderState::There;
    case FolderOutcome::Missing:
      return FolderState::ToBeMade;
    case FolderOutcome::NotFolder:
      // What the library's status cannot see: a device on Windows.
      return FolderState::NotAFolder;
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
  OnDisk there;
  if (!m_top.IsOpen()) return there;  // the folder is still to be made
  const size_t depth = parts.size() - 1;
  size_t kept = 0;
  while (kept < m_chain.size() && kept < depth && m_chainNames[kept] == parts[kept]) ++kept;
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
      if (taken.insert(&entry).second) chosen.push_back(&entry);
    }
    if (!found) {
      Complain(console, Quoted(name) + " is not in the package");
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
  return QuotedPath(path);
}

std::string ShownTarget(const fs::path& folder, const ExtractTarget& target) {
  return ShownBelow(folder, target.parts, target.parts.size());
}

}  // namespace tarnwick
