#include "Mounts.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "FileSource.h"
#include "FolderSource.h"
#include "NameHash.h"
#include "Package.h"
#include "SafeName.h"

namespace tarnwick::pak {

class Mounts::Source {
 public:
  std::string path;      // as given to Mount
  std::string point;     // the mount point with '\', or empty
  std::string prefix;    // the point and a '\', or empty
  std::string identity;  // the same file or folder gives the same text
  bool folder = false;
  FileSource file;
  Package package;
  FolderSource dir;
};

struct Mounts::Snapshot {
  std::vector<std::shared_ptr<const Source>> sources;  // highest priority first
  std::vector<uint32_t> folders;                       // positions of the folder mounts, ascending
  // Open addressing over the full names of every package entry that may be
  // looked up, with slots as small as Package's own: sixteen packages'
  // merged index takes the cache that their sixteen tables would. A slot
  // holds ref + 1 in the bits below the table's size, which its place
  // already says of the hash, and the rest of the name's hash above; 0 is
  // free. A ref numbers the entries of every source, in priority order.
  std::vector<uint32_t> slots;
  std::vector<uint32_t> starts;  // each source's first ref
  // Every folder the packages and the mount points make, with '\'; folded
  // also lowers ASCII letters.
  std::unordered_set<std::string> exactFolders, foldedFolders;

  uint32_t LowMask() const { return static_cast<uint32_t>(slots.size() - 1); }
  // The source position and entry behind a slot.
  std::pair<uint32_t, int32_t> Held(uint32_t slot) const {
    const uint32_t ref = (slot & LowMask()) - 1;
    // The last source starting at or before ref (a folder before it starts
    // where it does), halving without branches: lookups come in no order,
    // so a branch here would be mispredicted half the time.
    const uint32_t* first = starts.data();
    for (size_t count = starts.size(); count > 1;) {
      const size_t half = count / 2;
      first = first[half] <= ref ? first + half : first;
      count -= half;
    }
    const uint32_t position = static_cast<uint32_t>(first - starts.data());
    return {position, static_cast<int32_t>(ref - starts[position])};
  }
};

namespace {

bool StartsWith(std::string_view text, std::string_view prefix, bool ignoreCase) {
  return text.size() >= prefix.size() && SameName(text.substr(0, prefix.size()), prefix, ignoreCase);
}

std::string Folded(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(Fold(static_cast<unsigned char>(c), true));
  return out;
}

// A slot keeps a ref in the bits below the table's size, about 1.5 slots
// a ref: more entries would not leave the table within 32 bits.
constexpr uint64_t kMostEntries = uint64_t{1} << 28;

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// Refused everywhere: a NUL, a leading separator, a drive, an empty, "." or
// ".." part. "" is the top, when allowed. Nothing is allocated: most
// lookups never reach a folder.
bool Findable(std::string_view text, bool allowEmpty) {
  if (text.empty()) return allowEmpty;
  if (text.size() >= 2 && text[1] == ':') return false;
  size_t start = 0;
  for (;;) {
    size_t end = start;
    while (end < text.size() && !IsSeparator(text[end])) ++end;
    const std::string_view part = text.substr(start, end - start);
    if (part.empty() || part == "." || part == ".." || part.find('\0') != std::string_view::npos) return false;
    if (end == text.size()) return true;
    start = end + 1;
  }
}

// What a folder mount may be asked for: what extract would write, so that
// no name reaches a device or outside the folder. Short names stay: inside
// the folder they name nothing outside it.
bool OnDisk(std::string_view text, bool allowEmpty) {
  return text.empty() ? allowEmpty : ExtractRefusal(text, SafeNameRules()).empty();
}

// The name with '\' between parts, as a folder source takes it.
std::string Backslashed(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c == '/') c = '\\';
  }
  return out;
}

void AddFolders(Mounts::Snapshot& snapshot, std::string_view folder) {
  while (!folder.empty()) {
    if (!snapshot.exactFolders.emplace(folder).second) return;  // its parents are in too
    snapshot.foldedFolders.insert(Folded(folder));
    const size_t cut = folder.find_last_of("\\/");
    folder = cut == std::string_view::npos ? std::string_view() : folder.substr(0, cut);
  }
}

// Whether the source's entry is the full name given.
bool Provides(const Mounts::Source& source, int32_t entry, std::string_view name, bool ignoreCase) {
  return StartsWith(name, source.prefix, ignoreCase) &&
         SameName(name.substr(source.prefix.size()), source.package.Name(entry), ignoreCase);
}

std::shared_ptr<Mounts::Snapshot> Build(std::vector<std::shared_ptr<const Mounts::Source>> sources) {
  auto snapshot = std::make_shared<Mounts::Snapshot>();
  uint32_t total = 0;
  for (const auto& source : sources) {
    snapshot->starts.push_back(total);
    total += static_cast<uint32_t>(source->package.Count());
  }
  size_t slots = 16;
  while (slots < total + total / 2) slots *= 2;
  snapshot->slots.assign(slots, 0);
  const uint32_t low = snapshot->LowMask();
  std::string full, parent;
  // Highest priority first, each package in directory order: along any
  // probe the winner of equal names comes first, and a name already
  // provided above is not stored again.
  for (uint32_t position = 0; position < sources.size(); ++position) {
    const Mounts::Source& source = *sources[position];
    AddFolders(*snapshot, source.point);
    if (source.folder) {
      snapshot->folders.push_back(position);
      continue;
    }
    parent.clear();
    for (int32_t i = 0; i < source.package.Count(); ++i) {
      const std::string_view name = source.package.Name(i);
      // With '\' alone, so that the folders it makes are as IsFolder asks.
      full.assign(source.prefix).append(name);
      std::replace(full.begin() + static_cast<std::ptrdiff_t>(source.prefix.size()), full.end(), '/', '\\');
      const bool findable = Findable(full, false);
      const uint32_t hash = HashName(full, true);
      size_t at = hash & low;
      bool shadowed = false;
      for (uint32_t slot; findable && (slot = snapshot->slots[at]) != 0; at = (at + 1) & low) {
        if ((slot & ~low) != (hash & ~low)) continue;
        const auto [other, entry] = snapshot->Held(slot);
        if (Provides(*sources[other], entry, full, false)) {
          shadowed = true;
          break;
        }
      }
      if (findable && !shadowed) {
        snapshot->slots[at] = (hash & ~low) | (snapshot->starts[position] + static_cast<uint32_t>(i) + 1);
      }
      // A folder that only a name found nowhere makes is no folder either.
      const size_t cut = findable ? full.find_last_of("\\/") : std::string::npos;
      if (cut != std::string::npos && (cut != parent.size() || full.compare(0, cut, parent) != 0)) {
        parent.assign(full, 0, cut);
        AddFolders(*snapshot, parent);
      }
    }
  }
  snapshot->sources = std::move(sources);
  return snapshot;
}

}  // namespace

const std::string& Mounts::Found::MountPath() const {
  static const std::string none;
  return source ? source->path : none;
}

std::string_view Mounts::Found::StoredName() const {
  if (!source) return std::string_view();
  return source->folder ? std::string_view(folderName) : source->package.Name(entry);
}

Mounts::Mounts() : m_snapshot(std::make_shared<Snapshot>()) {}

Mounts::~Mounts() = default;

std::shared_ptr<const Mounts::Snapshot> Mounts::Current() const {
  std::lock_guard<YieldingLock> lock(m_current);
  return m_snapshot;
}

Mounts::Result Mounts::Mount(const std::string& pathUtf8, std::string_view mountPoint, Place place) {
  Result result;
  if (!Findable(mountPoint, true)) {
    result.message = "cannot mount " + pathUtf8 + " at \"" + std::string(mountPoint) +
                     "\": a mount point may not hold an empty, '.' or '..' part, a drive or a NUL";
    return result;
  }
  auto source = std::make_shared<Source>();
  source->path = pathUtf8;
  source->point = Backslashed(mountPoint);
  source->prefix = source->point.empty() ? std::string() : source->point + "\\";
  if (source->file.Open(pathUtf8)) {
    if (const Problem problem = source->package.Open(source->file)) {
      result.message = pathUtf8 + " is not a sound package: " + Describe(problem);
      return result;
    }
    source->identity = FileIdentity(source->file);
  } else if (source->file.NotRegular()) {
    if (!source->dir.Open(pathUtf8)) {
      result.message = pathUtf8 + " is neither a package file nor a folder that can be read: " + source->dir.Error();
      return result;
    }
    source->folder = true;
    source->identity = source->dir.Identity();
  } else {
    const std::string& reason = source->file.Error();
    result.message = "cannot read " + pathUtf8 + (reason.empty() ? "" : ": " + reason);
    return result;
  }

  std::lock_guard<YieldingLock> changing(m_changing);
  const std::shared_ptr<const Snapshot> current = Current();
  for (const auto& mounted : current->sources) {
    if (mounted->path == pathUtf8 || (!source->identity.empty() && mounted->identity == source->identity)) {
      result.outcome = Result::AlreadyMounted;
      result.message = pathUtf8 + " is already mounted, as " + mounted->path +
                       (mounted->point.empty() ? std::string(" at the top") : " at " + mounted->point);
      return result;
    }
  }
  std::vector<std::shared_ptr<const Source>> sources = current->sources;
  sources.insert(place == Place::Top ? sources.begin() : sources.end(), std::move(source));
  uint64_t entries = 0;
  for (const auto& mounted : sources) entries += static_cast<uint64_t>(mounted->package.Count());
  if (entries > kMostEntries) {
    result.message = "cannot mount " + pathUtf8 + ": the mounts would hold " + std::to_string(entries) +
                     " entries, more than " + std::to_string(kMostEntries);
    return result;
  }
  std::shared_ptr<const Snapshot> next = Build(std::move(sources));
  {
    std::lock_guard<YieldingLock> lock(m_current);
    m_snapshot.swap(next);
  }
  // The old snapshot goes here, outside the lock, unless a reader still holds it.
  result.outcome = Result::Mounted;
  return result;
}

bool Mounts::Unmount(const std::string& pathUtf8) {
  std::lock_guard<YieldingLock> changing(m_changing);
  const std::shared_ptr<const Snapshot> current = Current();
  std::vector<std::shared_ptr<const Source>> sources = current->sources;
  const auto it = std::find_if(sources.begin(), sources.end(), [&](const auto& s) { return s->path == pathUtf8; });
  if (it == sources.end()) return false;
  sources.erase(it);
  std::shared_ptr<const Snapshot> next = Build(std::move(sources));
  std::lock_guard<YieldingLock> lock(m_current);
  m_snapshot.swap(next);
  return true;
}

std::vector<std::string> Mounts::Paths() const {
  std::vector<std::string> paths;
  for (const auto& source : Current()->sources) paths.push_back(source->path);
  return paths;
}

Mounts::Found Mounts::Find(std::string_view name, bool ignoreCase) const {
  Found found;
  std::shared_ptr<const Snapshot> snapshot = Current();
  const std::vector<uint32_t>& slots = snapshot->slots;
  uint32_t winner = static_cast<uint32_t>(snapshot->sources.size());
  int32_t entry = -1;
  if (!slots.empty()) {
    const uint32_t low = snapshot->LowMask();
    const uint32_t hash = HashName(name, true);
    for (size_t at = hash & low; slots[at] != 0; at = (at + 1) & low) {
      const uint32_t slot = slots[at];
      if ((slot & ~low) != (hash & ~low)) continue;
      const auto [position, index] = snapshot->Held(slot);
      if (Provides(*snapshot->sources[position], index, name, ignoreCase)) {
        winner = position;
        entry = index;
        break;
      }
    }
  }
  // Folders above the winner, in priority order: one open of the name each.
  // The index holds only Findable names; a folder is asked only for one
  // that is OnDisk below its mount point, which may be "con" or "name.".
  if (!snapshot->folders.empty() && snapshot->folders[0] < winner && Findable(name, false)) {
    const bool wholeOnDisk = OnDisk(name, false);  // then so is every tail of it
    for (uint32_t position : snapshot->folders) {
      if (position >= winner) break;
      const Source& source = *snapshot->sources[position];
      if (!StartsWith(name, source.prefix, ignoreCase)) continue;
      std::string rest = Backslashed(name.substr(source.prefix.size()));
      if (!wholeOnDisk && !OnDisk(rest, false)) continue;
      int64_t size = -1;
      if (source.dir.Stat(rest, &size) == FolderSource::Kind::File) {
        found.source = &source;
        found.folderName = std::move(rest);
        found.size = size;
        found.mounts = std::move(snapshot);
        return found;
      }
    }
  }
  if (entry >= 0) {
    found.source = snapshot->sources[winner].get();
    found.entry = entry;
    found.size = found.source->package.Size(entry);
    found.mounts = std::move(snapshot);
  }
  return found;
}

int64_t Mounts::Size(std::string_view nameUtf8, bool ignoreCase) const { return Find(nameUtf8, ignoreCase).size; }

bool Mounts::Read(const Found& found, uint64_t from, uint8_t* out, size_t size) const {
  if (!found.source) return false;
  if (found.source->folder) return found.source->dir.Read(found.folderName, from, out, size);
  return found.source->package.Read(found.entry, from, out, size);
}

bool Mounts::ReadAll(const Found& found, std::vector<uint8_t>& out) const {
  if (!found.source) return false;
  if (found.source->folder) return found.source->dir.ReadAll(found.folderName, out);
  return found.source->package.ReadAll(found.entry, out);
}

bool Mounts::ReadAll(std::string_view nameUtf8, std::vector<uint8_t>& out, bool ignoreCase) const {
  return ReadAll(Find(nameUtf8, ignoreCase), out);
}

int64_t Mounts::ReadAllWithin(const Found& found, uint64_t limit, std::vector<uint8_t>& out) const {
  out.clear();
  if (!found.source) return -1;
  if (found.source->folder) {
    uint64_t length = 0;
    if (!found.source->dir.ReadAll(found.folderName, out, limit, &length) || length > INT64_MAX) return -1;
    return static_cast<int64_t>(length);
  }
  if (static_cast<uint64_t>(found.size) > limit) return found.size;
  return found.source->package.ReadAll(found.entry, out) ? found.size : -1;
}

bool Mounts::Exists(std::string_view nameUtf8, bool ignoreCase) const {
  return Find(nameUtf8, ignoreCase) || IsFolder(nameUtf8, ignoreCase);
}

bool Mounts::IsFolder(std::string_view nameUtf8, bool ignoreCase) const {
  if (!Findable(nameUtf8, true)) return false;
  if (nameUtf8.empty()) return true;
  const std::string name = Backslashed(nameUtf8);
  const std::shared_ptr<const Snapshot> snapshot = Current();
  if (ignoreCase ? snapshot->foldedFolders.count(Folded(name)) != 0 : snapshot->exactFolders.count(name) != 0) {
    return true;
  }
  const bool wholeOnDisk = OnDisk(nameUtf8, true);
  for (uint32_t position : snapshot->folders) {
    const Source& source = *snapshot->sources[position];
    if (!StartsWith(name, source.prefix, ignoreCase)) continue;
    const std::string rest = name.substr(source.prefix.size());
    if ((wholeOnDisk || OnDisk(rest, true)) && source.dir.Stat(rest, nullptr) == FolderSource::Kind::Folder) {
      return true;
    }
  }
  return false;
}

bool Mounts::List(std::string_view folderUtf8, std::vector<Listed>& out, bool ignoreCase) const {
  out.clear();
  if (!Findable(folderUtf8, true)) return false;
  const std::string below = folderUtf8.empty() ? std::string() : Backslashed(folderUtf8) + "\\";
  const std::shared_ptr<const Snapshot> snapshot = Current();
  std::unordered_map<std::string, size_t> seen;
  auto add = [&](std::string_view child, bool folder) {
    if (seen.emplace(ignoreCase ? Folded(child) : std::string(child), out.size()).second) {
      out.push_back(Listed{std::string(child), folder});
    }
  };
  bool any = folderUtf8.empty();
  std::vector<std::pair<std::string, bool>> items;
  std::string full;
  for (const auto& source : snapshot->sources) {
    if (!StartsWith(below, source->prefix, ignoreCase)) {
      // A mount point deeper down shows as a folder here.
      if (StartsWith(source->prefix, below, ignoreCase)) {
        const std::string_view rest = std::string_view(source->prefix).substr(below.size());
        add(rest.substr(0, rest.find('\\')), true);
        any = true;
      }
      continue;
    }
    const std::string_view within = std::string_view(below).substr(source->prefix.size());
    if (within.empty()) any = true;  // the mount point itself, even of a package with nothing in it
    if (source->folder) {
      items.clear();
      const std::string folder(within.substr(0, within.empty() ? 0 : within.size() - 1));
      if (!OnDisk(folder, true) || !source->dir.List(folder, items)) continue;
      any = true;
      for (const auto& item : items) {
        if (OnDisk(item.first, false)) add(item.first, item.second);
      }
      continue;
    }
    for (int32_t i = 0; i < source->package.Count(); ++i) {
      const std::string_view name = source->package.Name(i);
      if (name.size() <= within.size() || !StartsWith(name, within, ignoreCase)) continue;
      // Only what Find would give: no "..", "C:" or empty part listed.
      full.assign(source->prefix).append(name);
      if (!Findable(full, false)) continue;
      const std::string_view rest = name.substr(within.size());
      const size_t cut = rest.find_first_of("\\/");
      if (cut == 0) continue;
      add(rest.substr(0, cut), cut != std::string_view::npos);
      any = true;
    }
  }
  std::sort(out.begin(), out.end(), [](const Listed& a, const Listed& b) { return a.name < b.name; });
  return any;
}

size_t Mounts::MemoryUsed() const {
  const std::shared_ptr<const Snapshot> snapshot = Current();
  size_t bytes = sizeof(Snapshot) + (snapshot->slots.capacity() + snapshot->starts.capacity()) * sizeof(uint32_t) +
                 snapshot->sources.capacity() * sizeof(snapshot->sources[0]);
  for (const auto* folders : {&snapshot->exactFolders, &snapshot->foldedFolders}) {
    bytes += folders->bucket_count() * sizeof(void*);
    for (const std::string& folder : *folders) bytes += sizeof(folder) + 2 * sizeof(void*) + folder.capacity();
  }
  for (const auto& source : snapshot->sources) bytes += sizeof(Source) + source->package.MemoryUsed();
  return bytes;
}

}  // namespace tarnwick::pak
