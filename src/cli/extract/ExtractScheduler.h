#pragma once
// Which of the two worker threads writes each small extracted file, and the
// jobs handed taken back in the order handed. It writes nothing and says
// nothing: the writer takes each job back and decides what its result means.
// Its contract is checked in every build, as a call out of turn would lose a
// file's outcome or name files out of entry order.
#include <cstddef>
#include <deque>
#include <memory>
#include <optional>

#include "cli/extract/ExtractWorker.h"

namespace tarnwick {

class HeldFolder;

class ExtractScheduler {
 public:
  static constexpr size_t kSlots = ExtractWorker::kSlots;
  // Bytes copied for the workers and not yet taken back, at most.
  static constexpr size_t kBytesInFlight = 4 * 1024 * 1024;

  // Both workers; false where there is no thread, or where the descriptor
  // limit leaves too few beside the reserved ones the caller holds.
  bool Start(size_t reserved = 0);
  bool Running() const { return m_workers[0].Running(); }
  // Lets the workers finish; only once every job is taken back.
  void Stop();

  // The next job lands in another folder than the last one handed.
  void NewRun() { m_newRun = true; }
  bool RunDue() const { return m_newRun; }
  enum class RunStart { Begun, Busy, Failed };
  // Begins the run of the jobs to come in folder, only while RunDue().
  // Busy: the other worker still has jobs in that folder, and names there
  // must be taken in entry order, or as many folders are held for the
  // workers as the descriptor limit allows; take every job back, then ask again.
  // Failed: the folder could not be held for the workers.
  RunStart BeginRun(const HeldFolder& folder);

  // Whether a job of size bytes may be handed to the run now. If not:
  // WaitForRoom(), take back what is done, and ask again.
  bool Room(size_t size) const;
  // Until half the jobs of the worker with the oldest job are done.
  void WaitForRoom();
  // The slot to fill next, only once a run is begun and while Room().
  SmallJob& Slot();
  // Hands the slot filled (its target and bytes) to the run's worker.
  void Hand();

  // Jobs handed and not yet taken back.
  size_t Pending() const { return m_order.size(); }
  // Whether one of them lands in folder.
  bool Pending(const HeldFolder& folder) const;
  // Until every job handed is done.
  void WaitAll();
  // The oldest job handed once it is done, else null: written, refused by
  // the worker (Unnamable, NotTried) or failed, for the caller to settle
  // and then Release().
  SmallJob* Done();
  void Release();

 private:
  // Jobs of one folder go to one worker, in order; the next folder's to the
  // other, so that both make files at once in folders of their own.
  struct Run {
    std::shared_ptr<const HeldFolder> folder;
    size_t worker;
    size_t last;  // the number of the run's last job handed
  };
  std::deque<Run> m_runs;      // runs with jobs not yet taken back, oldest first
  std::deque<size_t> m_order;  // the worker of each job not yet taken back, oldest first
  size_t m_runsAllowed = 2 * kSlots;  // each run holds a descriptor
  size_t m_handed = 0;
  size_t m_retired = 0;
  bool m_newRun = true;
  std::optional<size_t> m_chosen;  // the worker of a run found Busy
  bool m_filling = false;          // Slot() given, not yet handed
  bool m_taken = false;            // Done() gave the oldest job, not yet released
  ExtractWorker m_workers[2];
};

}  // namespace tarnwick
