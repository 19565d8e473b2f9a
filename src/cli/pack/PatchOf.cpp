/*
 * Works out which files a patch can leave out. The bases are opened and verified first, their
 * entries go into one map by lookup name, and the files are then matched against it by name, size
 * and bytes. Matches are counted and dropped; the rest move to the kept list. Base names that no
 * file matched end in plan.removed.
 */
#include "cli/pack/PatchOf.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <unordered_map>

#include "cli/common/Complain.h"
#include "cli/common/OpenPackage.h"
#include "cli/common/PathText.h"
#include "pack/PackageWriter.h"
#include "platform/Files.h"

namespace tarnwick {

namespace fs = std::filesystem;

namespace {

// Provided keeps pointers to a Base and to entries inside its directory, so neither may move or
// change while the map is in use.
struct Base {
  std::u16string given;
  FileSource source;
  pak::Directory directory;
};

// '/' and '\' are one separator to a lookup.
std::u16string LookupName(const std::u16string& name) {
  std::u16string out = name;
  std::replace(out.begin(), out.end(), u'/', u'\\');
  return out;
}

ExitCode OpenBase(Base& base, Console& console) {
  const std::string shown = "--patch-of: the base package " + Quoted(base.given);
  std::error_code fsError;
  const fs::file_status status = fs::status(ToFsPath(base.given), fsError);
  if (!fs::exists(status)) {
    Complain(console, shown + " does not exist");
    return kExitBadInput;
  }
  if (fs::is_directory(status)) {
    Complain(console, shown + " is a folder, not a package");
    return kExitBadInput;
  }
  if (!base.source.Open(ToFsPath(base.given))) {
    if (base.source.NotRegular()) {
      Complain(console, shown + " is not a regular file, so not a package");
      return kExitBadInput;
    }
    Complain(console, WithReason("--patch-of: cannot read the base package " + Quoted(base.given), base.source.Error(),
                                 NoReason::Omit));
    return kExitIoFailure;
  }
  if (const pak::Problem problem = pak::ReadAndVerify(base.source, base.directory)) {
    Complain(console, shown + " is not a sound package: " + pak::Describe(problem));
    // A failed read says nothing about the package's contents, so it gets the I/O code; other
    // defects count as bad input.
    return problem.defect == pak::Defect::ReadFailed ? kExitIoFailure : kExitBadInput;
  }
  return kExitOk;
}

enum class Compared { Same, Differs, SourceUnreadable, BaseUnreadable };

// Needs file.size equal to entry.size, and left and right of equal, nonzero length: n is bounded
// by left alone, and an empty left would keep the loop from advancing.
Compared CompareBytes(const GatheredFile& file, Base& base, const pak::Entry& entry, std::vector<uint8_t>& left,
                      std::vector<uint8_t>& right) {
  ReadOnlyFile source;
  if (!source.Open(file.fullPath)) return Compared::SourceUnreadable;
  const uint64_t size = static_cast<uint64_t>(entry.size);
  uint64_t done = 0;
  while (done < size) {
    const size_t n = static_cast<size_t>(std::min<uint64_t>(size - done, left.size()));
    if (!pak::ReadEntry(base.source, base.directory, entry, done, left.data(), n)) return Compared::BaseUnreadable;
    size_t have = 0;
    // Read may return fewer bytes than asked for, so right is filled up to n before the compare:
    // with n = 100 and a first read of 60, the next asks for 40.
    while (have < n) {
      const int64_t got = source.Read(right.data() + have, n - have);
      if (got < 0) return Compared::SourceUnreadable;
      if (got == 0) return Compared::Differs;  // shorter than measured
      have += static_cast<size_t>(got);
    }
    if (std::memcmp(left.data(), right.data(), n) != 0) return Compared::Differs;
    done += n;
  }
  // Grown since it was measured: not what the base holds.
  uint8_t more;
  return source.Read(&more, 1) == 0 ? Compared::Same : Compared::Differs;
}

}  // namespace

ExitCode LeaveOutUnchanged(const std::vector<std::u16string>& bases, std::vector<GatheredFile>& files,
                           PatchPlan& plan, Console& console) {
  std::vector<std::unique_ptr<Base>> opened;
  for (const std::u16string& given : bases) {
    opened.push_back(std::make_unique<Base>());
    opened.back()->given = given;
    if (const ExitCode code = OpenBase(*opened.back(), console)) return code;
  }
  // Each name once, from the base a mount would take it from: the last given,
  // and there its first entry, as Package::Find picks one.
  struct Provided {
    Base* base;
    const pak::Entry* entry;
    bool inTree;
  };
  std::unordered_map<std::u16string, Provided> provided;
  for (auto base = opened.rbegin(); base != opened.rend(); ++base) {
    for (const pak::Entry& entry : (*base)->directory.entries) {
      // emplace keeps an entry that is already there. With bases A, B that both hold x, B is
      // visited first and A's x is ignored.
      provided.emplace(LookupName(entry.name), Provided{base->get(), &entry, false});
    }
  }

  std::vector<uint8_t> left(kCopyChunkSize), right(kCopyChunkSize);
  std::vector<GatheredFile> kept;
  kept.reserve(files.size());
  for (GatheredFile& file : files) {
    const auto it = provided.find(LookupName(file.storedName));
    bool same = false;
    if (it != provided.end()) {
      // Set before the bytes are compared: a changed file still has the name, so it must not be
      // listed as removed.
      it->second.inTree = true;
      if (file.size == it->second.entry->size) {
        const Compared compared = CompareBytes(file, *it->second.base, *it->second.entry, left, right);
        if (compared == Compared::BaseUnreadable) {
          Complain(console, "--patch-of: reading the base package " + Quoted(it->second.base->given) + " failed");
          // By now files may hold moved-from elements and plan a partial count, so neither is fit
          // for use after this return.
          return kExitIoFailure;
        }
        same = compared == Compared::Same;
      }
    }
    if (same) {
      ++plan.unchanged;
    } else {
      kept.push_back(std::move(file));
    }
  }
  files = std::move(kept);
  for (const auto& [name, item] : provided) {
    if (!item.inTree) plan.removed.push_back(item.entry->name);
  }
  // The map has no set order; sorting makes the list repeatable.
  std::sort(plan.removed.begin(), plan.removed.end());
  return kExitOk;
}

}  // namespace tarnwick
