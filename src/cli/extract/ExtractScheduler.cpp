#include "cli/extract/ExtractScheduler.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "platform/HeldFolder.h"

namespace tarnwick {

namespace {

// Not assert(): release builds define NDEBUG, and a broken contract there
// would go on to write or count files wrongly.
void Require(bool holds, const char* broken) {
  if (holds) return;
  std::fprintf(stderr, "extract scheduler: %s\n", broken);
  std::fflush(stderr);
  std::abort();
}

}  // namespace

bool ExtractScheduler::Start(size_t reserved) {
  // Beside the runs: each worker's file and one the main thread writes.
  constexpr size_t kOwn = 4;
  const size_t spare = ExtractWorker::SpareDescriptors();
  const size_t held = reserved + kOwn;
  m_runsAllowed = std::min(2 * kSlots, spare > held ? spare - held : 0);
  if (m_runsAllowed < 2) return false;
  if (!m_workers[0].Start()) return false;
  m_workers[1].Start();
  return true;
}

void ExtractScheduler::Stop() {
  Require(m_order.empty(), "Stop() with jobs not taken back");
  for (ExtractWorker& worker : m_workers) worker.Stop();
}

ExtractScheduler::RunStart ExtractScheduler::BeginRun(const HeldFolder& folder) {
  Require(Running(), "BeginRun() without worker threads");
  Require(m_newRun, "BeginRun() while a run goes on");
  // Runs whose jobs are all taken back hold their folder no longer.
  if (m_order.empty()) m_runs.clear();
  while (!m_runs.empty() && m_runs.front().last < m_retired) m_runs.pop_front();
  if (m_chosen) {
    Require(m_order.empty(), "BeginRun() again before every job was taken back");
  } else {
    if (m_runs.size() >= m_runsAllowed) return RunStart::Busy;
    m_chosen = m_runs.empty() || !m_workers[1].Running() ? 0 : 1 - m_runs.back().worker;
    // A folder a worker still has jobs in stays with that worker alone: two
    // names that one folds to the same must be taken in entry order.
    for (const Run& run : m_runs) {
      if (run.worker != *m_chosen && run.folder->Same(folder)) return RunStart::Busy;
    }
  }
  const size_t worker = *m_chosen;
  m_chosen.reset();
  HeldFolder copy = folder.Duplicate();
  if (!copy.IsOpen()) return RunStart::Failed;
  m_runs.push_back({std::make_shared<HeldFolder>(std::move(copy)), worker, 0});
  m_newRun = false;
  m_filling = false;
  return RunStart::Begun;
}

bool ExtractScheduler::Room(size_t size) const {
  Require(!m_newRun && !m_runs.empty(), "Room() before BeginRun()");
  const size_t bytes = m_workers[0].PendingBytes() + m_workers[1].PendingBytes();
  return m_workers[m_runs.back().worker].Pending() < kSlots && (m_order.empty() || bytes + size <= kBytesInFlight);
}

void ExtractScheduler::WaitForRoom() {
  Require(!m_order.empty(), "WaitForRoom() with no job handed");
  ExtractWorker& oldest = m_workers[m_order.front()];
  // Half, so that no side wakes for every file.
  oldest.Wait((oldest.Pending() + 1) / 2);
}

SmallJob& ExtractScheduler::Slot() {
  Require(!m_newRun && !m_runs.empty(), "Slot() before BeginRun()");
  ExtractWorker& worker = m_workers[m_runs.back().worker];
  Require(worker.Pending() < kSlots, "Slot() while the worker has no free slot");
  m_filling = true;
  return worker.Slot();
}

void ExtractScheduler::Hand() {
  Require(m_filling, "Hand() without Slot()");
  Run& run = m_runs.back();
  ExtractWorker& worker = m_workers[run.worker];
  SmallJob& job = worker.Slot();
  Require(job.target != nullptr, "Hand() of a job with no target");
  job.held = run.folder;
  job.folder = job.held->Native();
  worker.Hand();
  m_order.push_back(run.worker);
  run.last = m_handed++;
  m_filling = false;
}

bool ExtractScheduler::Pending(const HeldFolder& folder) const {
  for (const Run& run : m_runs) {
    if (run.last >= m_retired && run.folder->Same(folder)) return true;
  }
  return false;
}

void ExtractScheduler::WaitAll() {
  for (ExtractWorker& worker : m_workers) worker.Wait(worker.Pending());
}

SmallJob* ExtractScheduler::Done() {
  if (m_order.empty()) return nullptr;
  SmallJob* job = m_workers[m_order.front()].Oldest(false);
  if (job) m_taken = true;
  return job;
}

void ExtractScheduler::Release() {
  Require(m_taken, "Release() of no job Done() gave");
  m_workers[m_order.front()].Release();
  m_order.pop_front();
  m_taken = false;
  ++m_retired;
  // The run jobs are still handed to stays while no new run is due.
  while (!m_runs.empty() && m_runs.front().last < m_retired && !(m_runs.size() == 1 && !m_newRun)) {
    m_runs.pop_front();
  }
}

}  // namespace tarnwick
