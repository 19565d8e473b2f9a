#include "cli/common/Gather.h"

#include <algorithm>
#include <filesystem>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "cli/common/CaseFold.h"
#include "cli/common/DiskName.h"
#include "cli/common/FolderListing.h"
#include "cli/common/Glob.h"
#include "cli/common/PathText.h"
#include "platform/Files.h"
#include "reader/PakReader.h"

namespace tarnwick {

namespace fs = std::filesystem;

namespace {

bool SamePart(const fs::path& a, const fs::path& b) {
  if (!kFoldCaseInPaths) return a == b;
  std::u16string left, right;
  FromFsPath(a, left);
  FromFsPath(b, right);
  return FoldCase(left) == FoldCase(right);
}

std::u16string JoinWithBackslashes(const std::vector<std::u16string>& parts) {
  std::u16string joined;
  for (size_t k = 0; k < parts.size(); ++k) {
    if (k) joined += u'\\';
    joined += parts[k];
  }
  return joined;
}

// A folder being walked, told apart from the others by what the system says
// it is (volume and file index), so that a link back to it is seen under any
// spelling and on any system. The path is only for a file system that gives
// no identity.
struct FolderKey {
  FileIdentity identity;
  fs::path canonical;
  bool operator==(const FolderKey& other) const {
    if (identity.known || other.identity.known) return identity == other.identity;
    return !canonical.empty() && canonical == other.canonical;
  }
};

class Walker {
 public:
  Walker(const GatherRequest& request, GatherResult& out)
      : m_request(request), m_out(out), m_excludes(request.excludes, kFoldCaseInPaths) {}

  void Run() {
    m_root = AbsoluteLexical(ToFsPath(m_request.root));
    if (!FromFsPath(m_root, m_out.rootPath)) {
      Fail(kExitBadInput, "the root " + QuotedPath(m_root) + " is not UTF-8");
      return;
    }
    std::error_code error;
    if (!fs::is_directory(m_root, error)) {
      Fail(kExitBadInput, "the root " + QuotedPath(m_root) + " is not a folder");
      return;
    }
    if (m_request.paths.empty() && !m_request.pathsNamed) {
      std::vector<std::u16string> parts;
      Walk(m_root, parts);
    }
    for (const std::u16string& given : m_request.paths) {
      if (!AddGiven(given)) break;
    }
    if (m_out.code == kExitOk && m_out.files.size() > kMaxPackEntries && !m_request.pastTheLimit) {
      Fail(kExitBadInput, std::to_string(m_out.files.size()) + " files found; a package holds at most " +
                              std::to_string(kMaxPackEntries));
    }
    if (m_out.code != kExitOk) {
      m_out.files.clear();
      m_out.folders.clear();
    }
  }

 private:
  bool Fail(ExitCode code, std::string message) {
    if (m_out.code == kExitOk) {
      m_out.code = code;
      m_out.error = std::move(message);
    }
    return false;
  }

  // The parts of path below the root; false when it is not below it.
  bool PartsBelowRoot(const fs::path& given, std::vector<std::u16string>& parts) {
    const fs::path root = WithoutLiteralPrefix(m_root);
    const fs::path path = WithoutLiteralPrefix(given);
    auto rootPart = root.begin();
    auto part = path.begin();
    for (; rootPart != root.end(); ++rootPart, ++part) {
      if (part == path.end() || !SamePart(*rootPart, *part)) return false;
    }
    for (; part != path.end(); ++part) {
      std::u16string text;
      if (!FromFsPath(*part, text)) return Fail(kExitBadInput, "the name " + QuotedPath(given) + " is not UTF-8");
      parts.push_back(std::move(text));
    }
    return true;
  }

  bool AddGiven(const std::u16string& given) {
    const fs::path named = ToFsPath(given);
    // Rooted paths are resolved as the root is, not below it; the library
    // does not call "\\?\C:\..." or "\\server\share\..." absolute on Windows.
    const bool rooted = named.is_absolute() || (named.has_root_directory() && !named.has_root_name());
    const fs::path path = AbsoluteLexical(rooted ? named : m_root / named);
    std::vector<std::u16string> typed;
    if (!PartsBelowRoot(path, typed)) {
      return Fail(kExitBadInput, QuotedPath(named) + " is outside the root " + QuotedPath(m_root));
    }
    // Stored names are the names the system keeps, part by part, not the
    // spelling typed (on Windows: case, short names, trailing dots and spaces).
    fs::path found = m_root;
    std::vector<std::u16string> parts;
    for (const std::u16string& part : typed) {
      found /= ToFsPath(part);
      const DiskName disk = NameOnDisk(found);
      if (!disk.refusal.empty()) return Fail(kExitBadInput, QuotedPath(named) + " cannot be packed: " + disk.refusal);
      if (!disk.found) return Fail(kExitBadInput, QuotedPath(path) + " does not exist");
      found.replace_filename(ToFsPath(disk.name));
      parts.push_back(disk.name);
    }
    std::error_code error;
    const fs::file_status status = fs::status(found, error);
    if (!fs::exists(status)) return Fail(kExitBadInput, QuotedPath(path) + " does not exist");
    if (m_excludes.ExcludesAny(parts, fs::is_directory(status))) return true;
    for (const std::u16string& part : parts) {
      const std::string refusal = Unstorable(part, true);
      if (!refusal.empty()) return Fail(kExitBadInput, "the name " + QuotedPath(found) + " " + refusal);
    }
    if (fs::is_directory(status)) return Walk(found, parts);
    if (!fs::is_regular_file(status)) return Fail(kExitBadInput, QuotedPath(found) + " is not a file or a folder");
    std::u16string fullPath;
    FromFsPath(found, fullPath);
    return AddFile(std::move(fullPath), parts);
  }

  // Why a name found on disk cannot become a part of a stored name, empty
  // when it can; judged only once the exclusions have had their say.
  static std::string Unstorable(const std::u16string& name, bool decodable) {
    if (!decodable) return "is not UTF-8; rename it or exclude it";
    if (name.find(u'\\') != std::u16string::npos) {
      return "holds a backslash, which separates the folders of a stored name; "
             "rename it or exclude it ([\\] in a pattern is the backslash itself)";
    }
    return {};
  }

  bool Walk(const fs::path& folder, std::vector<std::u16string>& parts) {
    std::error_code error;
    // Links to folders are followed, as the dialog follows them; a link back
    // to a folder being walked would never end.
    std::u16string folderText;
    FromFsPath(folder, folderText);
    FolderKey key;
    key.identity = IdentityOfPath(folderText);
    if (!key.identity.known) {
      key.canonical = fs::canonical(folder, error);
      if (error) return Fail(kExitIoFailure, "cannot read the folder " + QuotedPath(folder) + ": " + error.message());
    }
    if (std::find(m_ancestors.begin(), m_ancestors.end(), key) != m_ancestors.end()) {
      return Fail(kExitBadInput, "the folder link " + QuotedPath(folder) + " leads back to a folder above it");
    }

    std::vector<ListedEntry> entries;
    if (!ListFolder(folder, entries, error)) {
      return Fail(kExitIoFailure, "cannot read the folder " + QuotedPath(folder) + ": " + error.message());
    }
    m_out.folders.push_back(folderText);
    std::vector<const ListedEntry*> order;
    order.reserve(entries.size());
    for (const ListedEntry& entry : entries) order.push_back(&entry);
    std::sort(order.begin(), order.end(), [](const ListedEntry* a, const ListedEntry* b) { return a->name < b->name; });
    // A file's full path is this prefix and its name, as folder / name
    // spells it: no path object is made per file.
    std::u16string prefix;
    FromFsPath(folder / fs::path::string_type(), prefix);

    m_ancestors.push_back(key);
    bool ok = true;
    for (const ListedEntry* entry : order) {
      parts.push_back(entry->name);
      if (!m_excludes.ExcludesLast(parts, entry->directory)) ok = Visit(folder, prefix, *entry, parts);
      parts.pop_back();
      if (!ok) break;
    }
    m_ancestors.pop_back();
    return ok;
  }

  bool Visit(const fs::path& folder, const std::u16string& prefix, const ListedEntry& entry,
             std::vector<std::u16string>& parts) {
    const std::string refusal = Unstorable(entry.name, entry.decodable);
    if (!refusal.empty()) return Fail(kExitBadInput, "the name " + QuotedPath(folder / entry.native) + " " + refusal);
    if (entry.directory) return Walk(folder / entry.native, parts);
    if (entry.kindError) {
      return Fail(kExitIoFailure, "cannot read " + QuotedPath(folder / entry.native) + ": " + entry.kindError.message());
    }
    if (!entry.regular) return Fail(kExitBadInput, QuotedPath(folder / entry.native) + " is not a file or a folder");
    return AddFile(prefix + entry.name, parts);
  }

  bool AddFile(std::u16string fullPath, const std::vector<std::u16string>& parts) {
    // One walk from one place reaches each path once; only several named
    // paths (a folder and a file in it, say) can reach one twice.
    if (m_request.paths.size() > 1 && !m_seen.insert(fullPath).second) return true;
    GatheredFile file;
    file.fullPath = std::move(fullPath);
    file.storedName = JoinWithBackslashes(parts);
    // No name verify would refuse may reach a package, whatever made it.
    if (file.storedName.empty() || file.storedName.find(u'\0') != std::u16string::npos ||
        file.storedName.size() >= pak::kMaxNameUnits) {
      return Fail(kExitBadInput, "the name " + QuotedPath(ToFsPath(file.fullPath)) + " cannot be stored in a package");
    }
    // Two entries under one stored name never reach a package. Where the
    // file system ignores case, one file reached again under a name equal
    // apart from case is packed once, told by its identity as the
    // destination is; two files whose names differ only in case are both
    // packed, with a warning. (Elsewhere such names may be hard links to one
    // file, each of which is packed; and one stored name is one path, which
    // the paths seen above already keep to once.)
    if (kFoldCaseInPaths) {
      std::vector<size_t>& alike = m_byFoldedName[FoldCase(file.storedName)];
      for (const size_t earlier : alike) {
        const GatheredFile& other = m_out.files[earlier];
        if (other.storedName == file.storedName) return true;
        if (IdentityOfPath(other.fullPath) == IdentityOfPath(file.fullPath)) return true;
      }
      alike.push_back(m_out.files.size());
    }
    if (m_request.measure) {
      std::error_code error;
      const fs::path path = ToFsPath(file.fullPath);
      const uintmax_t size = fs::file_size(path, error);
      if (error) return Fail(kExitIoFailure, "cannot read " + QuotedPath(path) + ": " + error.message());
      file.size = static_cast<int64_t>(size);
    }
    m_out.files.push_back(std::move(file));
    return true;
  }

  const GatherRequest& m_request;
  GatherResult& m_out;
  ExcludeList m_excludes;
  fs::path m_root;
  std::vector<FolderKey> m_ancestors;
  std::unordered_set<std::u16string> m_seen;
  std::unordered_map<std::u16string, std::vector<size_t>> m_byFoldedName;
};

}  // namespace

GatherResult Gather(const GatherRequest& request) {
  GatherResult result;
  Walker(request, result).Run();
  return result;
}

}  // namespace tarnwick
