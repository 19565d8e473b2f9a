#pragma once
// A thread that writes small extracted files, in the order handed, while
// the main thread checks folders and reads the package: per file the work is
// almost all system calls (make an unnamed file, write, name it, close), and
// two such threads overlap them. POSIX only; in a Windows build it never starts, as 32-bit
// Wine on emulation ends programs that start threads.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tarnwick {

class HeldFolder;
struct ExtractTarget;

enum class JobResult {
  Named,      // whole, under its name
  Taken,      // the name was in use; nothing of the job stands
  WriteFailed,  // error says why; nothing stands
  Unnamable,  // the system cannot make or name such a file; nothing stands
  NoDescriptor,  // the process had no descriptor to spare; nothing stands
  NotTried,   // after an Unnamable job: left for the main thread
};

// A small file to make in a held folder, which stays open until the job is
// taken back. The main thread fills it; the worker owns it from Hand() until
// it is done.
struct SmallJob {
  const ExtractTarget* target = nullptr;
  // The folder, held for as long as the job is not taken back; the main
  // thread's alone. The worker uses only its descriptor.
  std::shared_ptr<const HeldFolder> held;
  intptr_t folder = -1;
  std::vector<uint8_t> bytes;         // unscrambled: the file's content
  JobResult result = JobResult::NotTried;
  int error = 0;
};

class ExtractWorker {
 public:
  static constexpr size_t kSlots = 64;

  ExtractWorker();
  ~ExtractWorker();  // waits for the jobs handed and the thread
  ExtractWorker(const ExtractWorker&) = delete;
  ExtractWorker& operator=(const ExtractWorker&) = delete;

  // Descriptors the process may still open under its limit; the most a
  // size_t holds where there is no limit or no thread.
  static size_t SpareDescriptors();

  // Starts the thread with the interrupt signals blocked in it, so that they
  // are handled on the main thread alone. False where there is no thread.
  bool Start();
  bool Running() const;
  // Jobs handed and not yet taken back, and their bytes.
  size_t Pending() const;
  size_t PendingBytes() const;
  // The slot to fill next; only while Pending() < kSlots.
  SmallJob& Slot();
  void Hand();
  // Until the oldest count jobs handed (at most all of them) are done.
  void Wait(size_t count);
  // The oldest job handed once it is done (waiting for it when asked), or
  // null; Release() then frees its slot.
  SmallJob* Oldest(bool wait);
  void Release();
  // Lets the thread finish what it was handed and waits for it.
  void Stop();

 private:
  struct Shared;
  std::unique_ptr<Shared> m_shared;
};

}  // namespace tarnwick
