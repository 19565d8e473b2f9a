/*
 * Turns a root folder and a list of paths into the files to pack, each with its full path and the
 * name it is stored under. Run walks the whole root when no path is given, and otherwise checks
 * each path against the root and the excludes first; both ways end in AddFile. The steps return
 * false to stop, Fail having noted the reason, and after a failure the result holds no files. The
 * walk shares one list of name parts, which grows and shrinks as it goes down and up.
 */
#include "cli/Gather.h"

#include <algorithm>
#include <filesystem>
#include <unordered_set>
#include <utility>

#include "cli/CaseFold.h"
#include "cli/Glob.h"
#include "cli/PathText.h"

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

class Walker {
 public:
  Walker(const GatherRequest& request, GatherResult& out)
      : m_request(request), m_out(out), m_excludes(request.excludes, kFoldCaseInPaths) {}

  void Run() {
    m_root = AbsoluteLexical(ToFsPath(m_request.root));
    FromFsPath(m_root, m_out.rootPath);
    std::error_code error;
    if (!fs::is_directory(m_root, error)) {
      Fail(kExitBadInput, "the root " + ShowPath(m_root) + " is not a folder");
      return;
    }
    if (m_request.paths.empty()) {
      std::vector<std::u16string> parts;
      Walk(m_root, parts);
    }
    for (const std::u16string& given : m_request.paths) {
      if (!AddGiven(given)) break;
    }
    if (m_out.code == kExitOk && m_out.files.size() > kMaxPackEntries) {
      Fail(kExitBadInput, std::to_string(m_out.files.size()) + " files found; a package holds at most " +
                              std::to_string(kMaxPackEntries));
    }
    if (m_out.code != kExitOk) m_out.files.clear();
  }

 private:
  // The first failure stands: a caller that adds its own after a false return does not replace it.
  // The result is false so that a check can fail and return in one line.
  bool Fail(ExitCode code, std::string message) {
    if (m_out.code == kExitOk) {
      m_out.code = code;
      m_out.error = std::move(message);
    }
    return false;
  }

  // The parts of path below the root; false when it is not below it.
  bool PartsBelowRoot(const fs::path& path, std::vector<std::u16string>& parts) {
    // Compared part by part, not as text, so /data/ab is not below /data/a. With the root /data/a,
    // the path /data/a/b/c.txt leaves b and c.txt; the root itself leaves no parts.
    auto rootPart = m_root.begin();
    auto part = path.begin();
    for (; rootPart != m_root.end(); ++rootPart, ++part) {
      if (part == path.end() || !SamePart(*rootPart, *part)) return false;
    }
    for (; part != path.end(); ++part) {
      std::u16string text;
      if (!FromFsPath(*part, text)) return Fail(kExitBadInput, "the name " + ShowPath(path) + " is not UTF-8");
      parts.push_back(std::move(text));
    }
    return true;
  }

  bool AddGiven(const std::u16string& given) {
    const fs::path named = ToFsPath(given);
    const fs::path path = AbsoluteLexical(named.is_absolute() ? named : m_root / named);
    std::vector<std::u16string> parts;
    if (!PartsBelowRoot(path, parts)) {
      return Fail(kExitBadInput, ShowPath(named) + " is outside the root " + ShowPath(m_root));
    }
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    if (!fs::exists(status)) return Fail(kExitBadInput, ShowPath(path) + " does not exist");
    // A given path can start deep below the root, so its parts are all tested; Walk tests just the
    // last, the ones above having passed on the way down. An excluded path is skipped, not
    // refused.
    if (m_excludes.ExcludesAny(parts)) return true;
    if (fs::is_directory(status)) return Walk(path, parts);
    if (!fs::is_regular_file(status)) return Fail(kExitBadInput, ShowPath(path) + " is not a file or a folder");
    return AddFile(path, parts);
  }

  bool Walk(const fs::path& folder, std::vector<std::u16string>& parts) {
    std::error_code error;
    // Links to folders are followed, as the dialog follows them; a link back
    // to a folder being walked would never end.
    const fs::path canonical = fs::canonical(folder, error);
    if (error) return Fail(kExitIoFailure, "cannot read the folder " + ShowPath(folder) + ": " + error.message());
    // Only the folders now being walked are compared. Two links x and y to the same folder
    // elsewhere are both followed, and its files are listed under x and under y.
    if (std::find(m_ancestors.begin(), m_ancestors.end(), canonical) != m_ancestors.end()) {
      return Fail(kExitBadInput, "the folder link " + ShowPath(folder) + " leads back to a folder above it");
    }

    std::vector<std::pair<std::u16string, fs::directory_entry>> items;
    fs::directory_iterator it(folder, error);
    for (; !error && it != fs::directory_iterator(); it.increment(error)) {
      std::u16string name;
      if (!FromFsPath(it->path().filename(), name)) {
        return Fail(kExitBadInput, "the name " + ShowPath(it->path()) + " is not UTF-8");
      }
      items.emplace_back(std::move(name), *it);
    }
    // Reached with an error both when the folder could not be opened and when a step of the
    // listing failed.
    if (error) return Fail(kExitIoFailure, "cannot read the folder " + ShowPath(folder) + ": " + error.message());
    // The order in which a directory is listed is unspecified; sorting by UTF-16 units gives the
    // same order on each run.
    std::sort(items.begin(), items.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });

    m_ancestors.push_back(canonical);
    bool ok = true;
    for (auto& [name, entry] : items) {
      parts.push_back(name);
      if (!m_excludes.ExcludesLast(parts)) ok = Visit(entry, parts);
      parts.pop_back();
      if (!ok) break;
    }
    m_ancestors.pop_back();
    return ok;
  }

  bool Visit(const fs::directory_entry& entry, std::vector<std::u16string>& parts) {
    std::error_code error;
    if (entry.is_directory(error)) return Walk(entry.path(), parts);
    if (error) return Fail(kExitIoFailure, "cannot read " + ShowPath(entry.path()) + ": " + error.message());
    if (!entry.is_regular_file(error)) {
      return Fail(kExitBadInput, ShowPath(entry.path()) + " is not a file or a folder");
    }
    return AddFile(entry.path(), parts);
  }

  bool AddFile(const fs::path& path, const std::vector<std::u16string>& parts) {
    GatheredFile file;
    FromFsPath(path, file.fullPath);
    // A file met twice, as when a folder and a file in it are both given, is listed once and is no
    // error.
    if (!m_seen.insert(file.fullPath).second) return true;
    file.storedName = JoinWithBackslashes(parts);
    if (m_request.measure) {
      std::error_code error;
      const uintmax_t size = fs::file_size(path, error);
      if (error) return Fail(kExitIoFailure, "cannot read " + ShowPath(path) + ": " + error.message());
      file.size = static_cast<int64_t>(size);
    }
    m_out.files.push_back(std::move(file));
    return true;
  }

  const GatherRequest& m_request;
  GatherResult& m_out;
  ExcludeList m_excludes;
  fs::path m_root;
  std::vector<fs::path> m_ancestors;
  std::unordered_set<std::u16string> m_seen;
};

}  // namespace

GatherResult Gather(const GatherRequest& request) {
  GatherResult result;
  Walker(request, result).Run();
  return result;
}

}  // namespace tarnwick
