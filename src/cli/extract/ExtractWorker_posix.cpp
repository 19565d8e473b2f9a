#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <mutex>

#include "cli/extract/ExtractPlan.h"
#include "cli/extract/ExtractWorker.h"
#include "platform/HeldFolder.h"
#include "platform/Text.h"

namespace tarnwick {

namespace {

// A slot's buffer larger than this is given back once its job is taken back,
// so that a few large entries do not keep every slot large.
constexpr size_t kKeptBuffer = 64 * 1024;

}  // namespace

// The counters only grow; a job's slot is its count modulo kSlots. The main
// thread fills slots and moves handed; the worker moves finished.
struct ExtractWorker::Shared {
  std::mutex lock;
  std::condition_variable work;  // the worker waits here
  std::condition_variable done;  // the main thread waits here
  SmallJob slots[kSlots];
  size_t handed = 0;
  size_t finished = 0;
  size_t released = 0;  // the main thread's alone
  size_t bytes = 0;     // the main thread's alone
  // Each side wakes the other only when it waits, and the main thread only
  // once enough jobs are done: a wake-up per job costs as much as the job.
  size_t wanted = 0;  // finished count the main thread waits for; 0: none
  bool idle = false;  // the worker waits for jobs
  bool stopping = false;
  bool started = false;
  pthread_t thread{};

  static void* Run(void* argument);
};

namespace {

// Once the system has refused such a file, the rest is left to the main
// thread, which writes them the other way in order.
void WriteJob(SmallJob& job, bool& unnamable) {
  job.error = 0;
  if (unnamable) {
    job.result = JobResult::NotTried;
    return;
  }
  int error = 0;
  NewFile out = HeldFolder::CreateUnnamedIn(job.folder, error);
  if (!out.IsOpen() && (error == EMFILE || error == ENFILE)) {
    job.result = JobResult::NoDescriptor;
    return;
  }
  if (!out.IsOpen()) {
    job.result = JobResult::Unnamable;
    unnamable = true;
    return;
  }
  if (!out.Write(job.bytes.data(), job.bytes.size())) {
    job.error = errno;
    job.result = JobResult::WriteFailed;
    return;
  }
  const MoveOutcome named = HeldFolder::NameIn(job.folder, out, Utf16ToUtf8(job.target->parts.back()), error);
  if (named == MoveOutcome::Failed) {
    job.result = JobResult::Unnamable;
    unnamable = true;
    return;
  }
  // Closing a file that a local file system already took whole cannot lose it.
  out.Close();
  job.result = named == MoveOutcome::Taken ? JobResult::Taken : JobResult::Named;
}

}  // namespace

void* ExtractWorker::Shared::Run(void* argument) {
  Shared& shared = *static_cast<Shared*>(argument);
  bool unnamable = false;
  std::unique_lock<std::mutex> hold(shared.lock);
  for (;;) {
    while (shared.finished == shared.handed && !shared.stopping) {
      shared.idle = true;
      shared.work.wait(hold);
      shared.idle = false;
    }
    if (shared.finished == shared.handed) break;
    SmallJob& job = shared.slots[shared.finished % ExtractWorker::kSlots];
    hold.unlock();
    WriteJob(job, unnamable);
    hold.lock();
    ++shared.finished;
    if (shared.wanted != 0 && shared.finished >= shared.wanted) shared.done.notify_one();
  }
  return nullptr;
}

size_t ExtractWorker::SpareDescriptors() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return static_cast<size_t>(-1);
  const size_t most = static_cast<size_t>(limit.rlim_cur);
  size_t open = 0;
  if (DIR* listing = opendir("/proc/self/fd")) {
    while (const dirent* entry = readdir(listing)) {
      if (entry->d_name[0] != '.') ++open;
    }
    closedir(listing);
    if (open > 0) --open;  // the listing's own
  } else {
    // Without /proc: each possible descriptor asked, up to a bound.
    const int asked = static_cast<int>(std::min<size_t>(most, 4096));
    for (int fd = 0; fd < asked; ++fd) {
      if (fcntl(fd, F_GETFD) != -1) ++open;
    }
  }
  return most > open ? most - open : 0;
}

ExtractWorker::ExtractWorker() : m_shared(new Shared) {}

ExtractWorker::~ExtractWorker() { Stop(); }

bool ExtractWorker::Start() {
  Shared& shared = *m_shared;
  if (shared.started) return true;
  sigset_t interrupts, before;
  sigemptyset(&interrupts);
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) sigaddset(&interrupts, signal);
  pthread_sigmask(SIG_BLOCK, &interrupts, &before);
  shared.started = pthread_create(&shared.thread, nullptr, Shared::Run, &shared) == 0;
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  return shared.started;
}

bool ExtractWorker::Running() const { return m_shared->started; }

size_t ExtractWorker::Pending() const { return m_shared->handed - m_shared->released; }

size_t ExtractWorker::PendingBytes() const { return m_shared->bytes; }

SmallJob& ExtractWorker::Slot() { return m_shared->slots[m_shared->handed % kSlots]; }

void ExtractWorker::Hand() {
  Shared& shared = *m_shared;
  shared.bytes += shared.slots[shared.handed % kSlots].bytes.size();
  bool wake;
  {
    const std::lock_guard<std::mutex> hold(shared.lock);
    ++shared.handed;
    wake = shared.idle;
  }
  if (wake) shared.work.notify_one();
}

void ExtractWorker::Wait(size_t count) {
  Shared& shared = *m_shared;
  count = std::min(count, shared.handed - shared.released);
  if (count == 0) return;
  std::unique_lock<std::mutex> hold(shared.lock);
  shared.wanted = shared.released + count;
  shared.done.wait(hold, [&] { return shared.finished >= shared.wanted; });
  shared.wanted = 0;
}

SmallJob* ExtractWorker::Oldest(bool wait) {
  Shared& shared = *m_shared;
  if (shared.released == shared.handed) return nullptr;
  if (wait) Wait(1);
  const std::lock_guard<std::mutex> hold(shared.lock);
  return shared.finished == shared.released ? nullptr : &shared.slots[shared.released % kSlots];
}

void ExtractWorker::Release() {
  Shared& shared = *m_shared;
  SmallJob& job = shared.slots[shared.released % kSlots];
  shared.bytes -= job.bytes.size();
  if (job.bytes.capacity() > kKeptBuffer) std::vector<uint8_t>().swap(job.bytes);
  job.target = nullptr;
  job.held.reset();
  ++shared.released;
}

void ExtractWorker::Stop() {
  Shared& shared = *m_shared;
  if (!shared.started) return;
  {
    const std::lock_guard<std::mutex> hold(shared.lock);
    shared.stopping = true;
  }
  shared.work.notify_one();
  pthread_join(shared.thread, nullptr);
  shared.started = false;
  shared.stopping = false;
}

}  // namespace tarnwick
