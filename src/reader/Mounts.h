#pragma once
// Several packages and loose folders seen as one tree: a base package, then
// patches and mods over it, and while developing a folder of loose files
// over them all. Standard C++17 plus FileSource and FolderSource.
//
//   pak::Mounts mounts;
//   mounts.Mount("base.pak");                  // each mount goes above the ones before
//   mounts.Mount("patch1.pak");
//   mounts.Mount("mods/hats", "mods/hats");    // a folder, under a mount point
//   pak::Mounts::Found found = mounts.Find("ui/button.png");
//   std::vector<uint8_t> bytes;
//   if (found && mounts.ReadAll(found, bytes)) ...
//
// Order: the mount added last wins where two provide one name (Mount with
// Lowest puts one below all the others). Packages are looked up in one
// merged index, whatever their number; a folder cannot be indexed, as its
// files change, so each folder mount above the index's winner (or every one,
// when no package has the name) costs one open of the name, in priority
// order, until one has the file.
//
// Threads: every call may be made from several threads at once, mounting and
// unmounting included. A lookup sees the mounts as they were before or after
// a change, never halfway; a Found keeps its package open, so a read begun
// before an unmount finishes.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>  // std::lock_guard
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace tarnwick::pak {

class Mounts {
 public:
  Mounts();
  ~Mounts();
  Mounts(const Mounts&) = delete;
  Mounts& operator=(const Mounts&) = delete;

  enum class Place { Top, Lowest };
  struct Result {
    enum Outcome { Mounted, AlreadyMounted, Failed } outcome = Failed;
    // Failed: why, naming the path. AlreadyMounted: which mount it is.
    std::string message;
    explicit operator bool() const { return outcome == Mounted; }
  };
  // A package file or a folder, in UTF-8. The mount point ("mods/hats", or
  // empty for the top) is where its names appear. A package is verified
  // whole first; the same file or folder mounted again stays one mount.
  Result Mount(const std::string& pathUtf8, std::string_view mountPoint = {}, Place place = Place::Top);
  // By the path given to Mount; false when nothing was mounted from it.
  bool Unmount(const std::string& pathUtf8);
  // The paths mounted from, highest priority first.
  std::vector<std::string> Paths() const;

  class Source;  // one mounted package or folder
  struct Snapshot;
  struct Found {
    // The mounts as they were at the lookup: they stay open while it is kept.
    std::shared_ptr<const Snapshot> mounts;
    const Source* source = nullptr;  // nullptr when nothing provides the name
    int32_t entry = -1;              // in the package; -1 for a folder's file
    std::string folderName;          // a folder's file: its name in the folder, with '\'
    int64_t size = -1;               // a folder's file: when it was looked up
    explicit operator bool() const { return source != nullptr; }
    // The path the provider was mounted from; empty when none.
    const std::string& MountPath() const;
    // The name as its mount stores it, below the mount point.
    std::string_view StoredName() const;
  };

  // Names as Package::Find takes them: '/' and '\' alike, with ignoreCase
  // ASCII letters of either case (a folder on a file system that tells case
  // apart still matches only the case it holds). A name with an empty, "."
  // or ".." part, a drive, a NUL, or a leading separator is found nowhere.
  Found Find(std::string_view nameUtf8, bool ignoreCase = false) const;
  int64_t Size(std::string_view nameUtf8, bool ignoreCase = false) const;  // -1 when absent
  bool Read(const Found& found, uint64_t from, uint8_t* out, size_t size) const;
  bool ReadAll(const Found& found, std::vector<uint8_t>& out) const;
  bool ReadAll(std::string_view nameUtf8, std::vector<uint8_t>& out, bool ignoreCase = false) const;
  // For a buffer of limit bytes: the file's size (a loose file's as it is
  // now), with its bytes in out only when they fit; -1 when the read fails.
  int64_t ReadAllWithin(const Found& found, uint64_t limit, std::vector<uint8_t>& out) const;

  bool Exists(std::string_view nameUtf8, bool ignoreCase = false) const;  // a file or a folder
  bool IsFolder(std::string_view nameUtf8, bool ignoreCase = false) const;

  struct Listed {
    std::string name;  // one part, no separator
    bool folder = false;
  };
  // The files and folders directly in a folder ("" for the top), each once
  // over all mounts, spelled as the highest mount providing it spells it,
  // in byte order of their UTF-8 (code point order). False when no mount
  // has such a folder.
  bool List(std::string_view folderUtf8, std::vector<Listed>& out, bool ignoreCase = false) const;

  // Bytes held for the mounted packages and the merged index.
  size_t MemoryUsed() const;

 private:
  std::shared_ptr<const Snapshot> Current() const;

  // A lock of standard atomics alone: the 32-bit Windows build's runtime
  // has no std::mutex. m_current is held only to copy or swap m_snapshot,
  // where a spin is cheaper than a mutex on every lookup; m_changing is
  // contended only by mounts, which are rare.
  class YieldingLock {
   public:
    void lock() {
      while (m_held.exchange(true, std::memory_order_acquire)) {
        while (m_held.load(std::memory_order_relaxed)) std::this_thread::yield();
      }
    }
    void unlock() { m_held.store(false, std::memory_order_release); }

   private:
    std::atomic<bool> m_held{false};
  };
  mutable YieldingLock m_current;
  std::shared_ptr<const Snapshot> m_snapshot;
  YieldingLock m_changing;  // one Mount or Unmount at a time
};

}  // namespace tarnwick::pak
