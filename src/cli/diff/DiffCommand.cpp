// diff: two sides, each a package or a folder, compared entry by entry on
// their unscrambled bytes. Names go through a hash, and bytes are compared in
// chunks, so memory stays within the two directories whatever the sizes.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <unordered_map>
#include <vector>

#include "cli/diff/DiffCommand.h"

#include "cli/Commands.h"
#include "cli/common/OpenPackage.h"
#include "cli/common/Gather.h"
#include "cli/common/JsonText.h"
#include "cli/common/PathText.h"
#include "pack/PackageWriter.h"
#include "platform/Files.h"

namespace tarnwick {

namespace fs = std::filesystem;

namespace {

NameSeam& Hook() { return SeamOf<AfterDiffCompareSeam>(); }

// One entry in a form that packages and folders share. name points into the list its Side holds,
// so an Item is good only while that Side lives and its list is left alone.
struct Item {
  const std::u16string* name;
  int64_t size;
  size_t index;  // into the directory's entries or the gathered files
};

// Hides from the comparison whether a side is a package or a folder. Open fills m_items from one
// or the other, and a Reader later goes back to the same source through an item's index. Open
// appends to m_items, so it is to be called once per Side, before Items, Key or a Reader is used.
class Side {
 public:
  Side(std::u16string given, const char* role) : m_given(std::move(given)), m_role(role) {}

  // kExitOk, or trouble already said.
  ExitCode Open(const std::vector<std::u16string>& excludes, Console& console) {
    std::error_code error;
    const fs::file_status status = fs::status(ToFsPath(m_given), error);
    // Tested before error, because a missing path may set error as well and would then be reported
    // as out of reach.
    if (status.type() == fs::file_type::not_found) {
      Complain(console, "diff: the " + std::string(m_role) + " side " + Quoted(m_given) + " does not exist");
      return kExitDiffTrouble;
    }
    // Denied, a loop of links...: something may stand there, and the system says why it is out of reach.
    if (error) {
      Complain(console, WithReason("diff: the " + std::string(m_role) + " side " + Quoted(m_given) +
                                       " cannot be reached",
                                   error.message()));
      return kExitDiffTrouble;
    }
    if (fs::is_directory(status)) {
      GatherRequest request;
      request.root = m_given;
      request.excludes = excludes;
      request.measure = true;
      request.pastTheLimit = true;
      m_gathered = Gather(request);
      if (m_gathered.code != kExitOk) {
        Complain(console, "diff: the " + std::string(m_role) + " side: " + m_gathered.error);
        return kExitDiffTrouble;
      }
      for (size_t i = 0; i < m_gathered.files.size(); ++i) {
        // The size recorded here decides whether and how far the bytes are compared, and Unchanged
        // holds the opened file to it.
        m_items.push_back({&m_gathered.files[i].storedName, m_gathered.files[i].size, i});
      }
      return kExitOk;
    }
    // Whatever exists and is not a folder is tried as a package. Its items keep the directory's
    // order, which RunDiff compares at the end.
    m_isPackage = true;
    m_source = std::make_unique<FileSource>();
    // Says which file and why; every failure is trouble to diff.
    if (OpenPackage(m_given, true, console, *m_source, m_directory) != kExitOk) return kExitDiffTrouble;
    for (size_t i = 0; i < m_directory.entries.size(); ++i) {
      m_items.push_back({&m_directory.entries[i].name, m_directory.entries[i].size, i});
    }
    return kExitOk;
  }

  bool IsPackage() const { return m_isPackage; }
  // As the header holds it: a key of 2^31 or more is no negative number.
  uint32_t Key() const { return static_cast<uint32_t>(m_directory.key); }
  const std::vector<Item>& Items() const { return m_items; }

  // Reads an entry's plain bytes from its start, a chunk at a time.
  class Reader {
   public:
    // The stamp is taken before the first byte is read, so that Unchanged covers the whole read. A
    // constructor can return no reason, so a failed open is only remembered here and reported by
    // Next.
    Reader(Side& side, const Item& item) : m_side(side), m_item(item) {
      if (!side.m_isPackage) {
        m_opened = m_file.Open(side.m_gathered.files[item.index].fullPath);
        m_stamped = m_opened && m_file.Stamp(m_before);
      }
    }
    // Whether a folder's file is still as it was measured and first opened:
    // one that grew past the bytes compared would pass for the same.
    bool Unchanged(std::string& reason) const {
      if (m_side.m_isPackage) return true;
      FileStamp now;
      // The size check covers the time between gathering and opening: a file measured at 10 bytes
      // and opened at 12 has only 10 compared, though its stamp may not move afterwards. The
      // second stamp covers the time since opening.
      if (m_stamped && m_before.size == m_item.size && m_file.Stamp(now) && now == m_before) return true;
      reason = Quoted(m_side.m_gathered.files[m_item.index].fullPath) + " changed while it was compared";
      return false;
    }
    // Exactly size bytes, or false with the reason.
    bool Next(uint8_t* out, size_t size, std::string& reason) {
      if (m_side.m_isPackage) {
        const pak::Entry& entry = m_side.m_directory.entries[m_item.index];
        // m_done is the offset within the entry. It advances only after a successful read, so
        // successive calls give adjoining chunks.
        if (!pak::ReadEntry(*m_side.m_source, m_side.m_directory, entry, m_done, out, size)) {
          reason = "reading " + Quoted(m_side.m_given) + " failed";
          return false;
        }
        m_done += size;
        return true;
      }
      const std::u16string& path = m_side.m_gathered.files[m_item.index].fullPath;
      if (!m_opened) {
        reason = "cannot read " + Quoted(path) + ": " + LastFileError();
        return false;
      }
      size_t have = 0;
      // One read may give less than was asked: if 100 bytes arrive as 60 and then 40, the second
      // call writes at out + 60.
      while (have < size) {
        const int64_t got = m_file.Read(out + have, size - have);
        if (got < 0) {
          reason = "reading " + Quoted(path) + " failed: " + LastFileError();
          return false;
        }
        // The caller never asks past the measured size, so an early end means the file became
        // shorter.
        if (got == 0) {
          reason = Quoted(path) + " changed while it was compared";
          return false;
        }
        have += static_cast<size_t>(got);
      }
      m_done += size;
      return true;
    }

   private:
    // Both are references, so a Reader must not outlive its Side or the Item it was given.
    Side& m_side;
    const Item& m_item;
    ReadOnlyFile m_file;
    bool m_opened = false;
    bool m_stamped = false;
    FileStamp m_before;
    uint64_t m_done = 0;
  };

 private:
  std::u16string m_given;
  const char* m_role;
  bool m_isPackage = false;
  GatherResult m_gathered;
  std::unique_ptr<FileSource> m_source;
  pak::Directory m_directory;
  std::vector<Item> m_items;
};

// One line of the result. name is null for Key and Order, which concern a whole package, and
// otherwise points into a Side's list. The two values are set only for Changed and Key.
struct Difference {
  enum Kind { Added, Removed, Changed, Duplicate, Key, Order } kind;
  const std::u16string* name = nullptr;
  int64_t oldValue = 0, newValue = 0;  // sizes, or keys
};

// Where each name stands first, and the names standing more than once.
struct NameIndex {
  std::unordered_map<std::u16string, size_t> first;
  std::unordered_map<std::u16string, bool> repeated;
  explicit NameIndex(const std::vector<Item>& items) {
    first.reserve(items.size());
    for (size_t i = 0; i < items.size(); ++i) {
      // emplace leaves an existing position alone, so a, b, a gives first a at 0 and b at 1, with
      // a in repeated. A third a changes nothing more.
      if (!first.emplace(*items[i].name, i).second) repeated[*items[i].name] = true;
    }
  }
};

// Equal bytes, or false with reason set on trouble.
bool SameBytes(Side& older, const Item& a, Side& newer, const Item& b, std::vector<uint8_t>& left,
               std::vector<uint8_t>& right, bool& same, std::string& reason) {
  Side::Reader readA(older, a), readB(newer, b);
  // Only the older size is counted, so the caller must have found both sizes equal.
  int64_t remaining = a.size;
  same = true;
  while (remaining > 0) {
    // left sets the chunk size for both buffers, so right must be at least as long. With buffers
    // of 4 and a size of 10 the chunks are 4, 4 and 2.
    const size_t n = static_cast<size_t>(std::min<int64_t>(remaining, static_cast<int64_t>(left.size())));
    if (!readA.Next(left.data(), n, reason) || !readB.Next(right.data(), n, reason)) return false;
    if (std::memcmp(left.data(), right.data(), n) != 0) {
      // One differing chunk settles the answer, so the rest is not read and Unchanged is not
      // asked.
      same = false;
      return true;
    }
    remaining -= static_cast<int64_t>(n);
  }
  if (Hook()) Hook()(*a.name);
  return readA.Unchanged(reason) && readB.Unchanged(reason);
}

// PlainText turns a line break inside a name into '?', so each difference stays on one line.
std::string TextLine(const Difference& d) {
  switch (d.kind) {
    case Difference::Added:
      return "added " + PlainText(*d.name) + "\n";
    case Difference::Removed:
      return "removed " + PlainText(*d.name) + "\n";
    case Difference::Changed:
      return "changed " + PlainText(*d.name) +
             (d.oldValue == d.newValue
                  ? std::string()
                  : " (size " + std::to_string(d.oldValue) + " -> " + std::to_string(d.newValue) + ")") +
             "\n";
    case Difference::Duplicate:
      return "duplicate " + PlainText(*d.name) + "\n";
    case Difference::Key:
      return "key " + std::to_string(d.oldValue) + " -> " + std::to_string(d.newValue) + "\n";
    case Difference::Order:
      return "order differs\n";
  }
  return {};
}

std::string JsonName(const std::u16string& name) {
  // JsonString gives U+FFFD for any lone surrogate, so the names D800 and D801 would look alike;
  // the units 55296 and 55297 tell them apart.
  return "\"name\": " + JsonString(name) + (HasLoneSurrogate(name) ? ", \"nameUnits\": " + JsonUnits(name) : "");
}

std::string JsonItem(const Difference& d) {
  // Indexed by Kind, so the words must stand in the order of the enum: Key is 4 and picks "key". A
  // new kind needs its word at the same place.
  static const char* const kKinds[] = {"added", "removed", "changed", "duplicate", "key", "order"};
  std::string text = std::string("{\"kind\": \"") + kKinds[d.kind] + "\"";
  if (d.name) text += ", " + JsonName(*d.name);
  // Unlike the text line, this gives both sizes even when they are equal.
  if (d.kind == Difference::Changed) {
    text += ", \"oldSize\": " + std::to_string(d.oldValue) + ", \"newSize\": " + std::to_string(d.newValue);
  }
  if (d.kind == Difference::Key) {
    text += ", \"old\": " + std::to_string(d.oldValue) + ", \"new\": " + std::to_string(d.newValue);
  }
  return text + "}";
}

}  // namespace

AfterDiffCompare SetAfterDiffCompare(AfterDiffCompare hook) { return SetSeam<AfterDiffCompareSeam>(std::move(hook)); }

// Merges the names of both sides into one sorted list, classifies each through the two indexes,
// and for two packages compares key and order as well. Output is built in full and written last,
// so trouble on the way leaves no partial result on the console.
ExitCode RunDiff(const CliArgs& args, Console& console) {
  Side older(args.package, "old"), newer(args.newSide, "new");
  // Relies on kExitOk being zero: any other code ends the run, its message already given by Open.
  if (const ExitCode code = older.Open(args.excludes, console)) return code;
  if (const ExitCode code = newer.Open(args.excludes, console)) return code;

  const NameIndex oldIndex(older.Items()), newIndex(newer.Items());
  std::vector<const std::u16string*> names;
  names.reserve(oldIndex.first.size() + newIndex.first.size());
  // Takes pointers to the names the sides own. Old a, b and new b, c give a, b and c once each,
  // since the second loop skips what the old side has. A hash map has no fixed order, so the sort
  // below is what makes the output repeatable.
  for (const auto& [name, at] : oldIndex.first) names.push_back(older.Items()[at].name);
  for (const auto& [name, at] : newIndex.first) {
    if (!oldIndex.first.count(name)) names.push_back(newer.Items()[at].name);
  }
  // UTF-16 order: the units compared as numbers.
  std::sort(names.begin(), names.end(), [](const std::u16string* a, const std::u16string* b) { return *a < *b; });

  std::vector<Difference> differences;
  // Allocated once and reused for every entry; SameBytes needs the two to be equally long.
  std::vector<uint8_t> left(kCopyChunkSize), right(kCopyChunkSize);
  for (const std::u16string* name : names) {
    // Comes first because a name standing twice on one side has no single entry to compare. It is
    // reported once, and not also as added, removed or changed.
    if (oldIndex.repeated.count(*name) || newIndex.repeated.count(*name)) {
      differences.push_back({Difference::Duplicate, name});
      continue;
    }
    const auto inOld = oldIndex.first.find(*name), inNew = newIndex.first.find(*name);
    if (inNew == newIndex.first.end()) {
      differences.push_back({Difference::Removed, name});
      continue;
    }
    if (inOld == oldIndex.first.end()) {
      differences.push_back({Difference::Added, name});
      continue;
    }
    const Item& a = older.Items()[inOld->second];
    const Item& b = newer.Items()[inNew->second];
    // Different sizes settle it without reading; only equal sizes need SameBytes, which then sets
    // same itself.
    bool same = a.size == b.size;
    std::string reason;
    if (same && !SameBytes(older, a, newer, b, left, right, same, reason)) {
      Complain(console, "diff: " + reason);
      return kExitDiffTrouble;
    }
    if (!same) differences.push_back({Difference::Changed, name, a.size, b.size});
  }

  // A package's key and the order of its names are part of its bytes.
  if (older.IsPackage() && newer.IsPackage()) {
    // Key is unsigned and the fields are 64 bits wide, so 0x80000000 prints as 2147483648.
    if (older.Key() != newer.Key()) differences.push_back({Difference::Key, nullptr, older.Key(), newer.Key()});
    std::vector<const std::u16string*> oldOrder, newOrder;
    // Only names that stand once on each side count, so an added, removed or repeated entry does
    // not also show as a change of order. Old a, b, c and new a, x, c both reduce to a, c and
    // agree; old a, b and new b, a do not.
    for (const Item& item : older.Items()) {
      if (!oldIndex.repeated.count(*item.name) && newIndex.first.count(*item.name) &&
          !newIndex.repeated.count(*item.name)) {
        oldOrder.push_back(item.name);
      }
    }
    for (const Item& item : newer.Items()) {
      if (!newIndex.repeated.count(*item.name) && oldIndex.first.count(*item.name) &&
          !oldIndex.repeated.count(*item.name)) {
        newOrder.push_back(item.name);
      }
    }
    // The names are compared by their text, as the pointers lead into different sides and are
    // never equal.
    const bool sameOrder = std::equal(oldOrder.begin(), oldOrder.end(), newOrder.begin(), newOrder.end(),
                                      [](const std::u16string* a, const std::u16string* b) { return *a == *b; });
    if (!sameOrder) differences.push_back({Difference::Order});
  }

  std::string text;
  if (args.json) {
    text = std::string("{\"same\": ") + (differences.empty() ? "true" : "false") + ", \"differences\": [";
    for (size_t i = 0; i < differences.size(); ++i) {
      text += std::string(i ? ",\n  " : "\n  ") + JsonItem(differences[i]);
    }
    // With no differences the list closes on the same line, as "differences": [].
    text += differences.empty() ? "]}\n" : "\n]}\n";
  } else {
    for (const Difference& d : differences) text += TextLine(d);
  }
  console.Out(text);
  // A differing key or order alone is enough for kExitDiffers, even when every entry is the same.
  return differences.empty() ? kExitOk : kExitDiffers;
}

}  // namespace tarnwick
