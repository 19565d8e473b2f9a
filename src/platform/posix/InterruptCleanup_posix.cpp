#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstring>

#include "platform/HeldFolder.h"
#include "platform/InterruptCleanup.h"
#include "platform/Text.h"

namespace tarnwick {

namespace {

constexpr int kPlaces = 8;

enum State : int { kFree, kFilling, kArmed };

// A path, or a name in the held folder whose descriptor is kept beside it.
struct Place {
  std::atomic<int> state{kFree};
  int folder = AT_FDCWD;
  char path[PATH_MAX];
};

Place g_places[kPlaces];

// An interruption while a step is held is noted and acted on when the step
// ends: a counter costs no system call, where masking the signals cost two
// per step and four per extracted file.
std::atomic<int> g_holding{0};
std::atomic<int> g_pending{0};

static_assert(std::atomic<int>::is_always_lock_free, "usable from a signal handler");

[[noreturn]] void EndInterrupted(int signal) {
  RemoveRegisteredFiles();
  _exit(128 + signal);
}

extern "C" void OnInterrupt(int signal) {
  if (g_holding.load() > 0) {
    int none = 0;
    g_pending.compare_exchange_strong(none, signal);
    return;
  }
  EndInterrupted(signal);
}

}  // namespace

void RemoveFilesOnInterrupt() {
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  const int signals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};
  for (int signal : signals) sigaddset(&action.sa_mask, signal);
  for (int signal : signals) {
    // A signal the caller chose to ignore (nohup, a job in the background)
    // stays ignored, and the command goes on as before.
    struct sigaction before;
    if (sigaction(signal, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) continue;
    sigaction(signal, &action, nullptr);
  }
}

namespace {

bool Register(int folder, const std::string& native) {
  if (native.empty() || native.size() >= PATH_MAX) return false;
  for (Place& place : g_places) {
    int expected = kFree;
    if (!place.state.compare_exchange_strong(expected, kFilling)) continue;
    place.folder = folder;
    std::memcpy(place.path, native.c_str(), native.size() + 1);
    place.state.store(kArmed);
    return true;
  }
  return false;
}

void Forget(int folder, const std::string& native) {
  for (Place& place : g_places) {
    if (place.state.load() == kArmed && place.folder == folder && native == place.path) place.state.store(kFree);
  }
}

}  // namespace

bool RemoveOnInterrupt(const std::u16string& path) { return Register(AT_FDCWD, Utf16ToUtf8(path)); }

void ForgetOnInterrupt(const std::u16string& path) { Forget(AT_FDCWD, Utf16ToUtf8(path)); }

bool RemoveOnInterrupt(const HeldFolder& folder, const std::u16string& name) {
  return Register(static_cast<int>(folder.Native()), Utf16ToUtf8(name));
}

void ForgetOnInterrupt(const HeldFolder& folder, const std::u16string& name) {
  Forget(static_cast<int>(folder.Native()), Utf16ToUtf8(name));
}

InterruptsHeld::InterruptsHeld() { g_holding.fetch_add(1); }

// Once the last hold ends, a signal that arrived meanwhile ends the process
// as it would have; one arriving after the count reached zero ends it at once.
InterruptsHeld::~InterruptsHeld() {
  if (g_holding.fetch_sub(1) != 1) return;
  if (const int signal = g_pending.load()) EndInterrupted(signal);
}

void RemoveRegisteredFiles() {
  for (Place& place : g_places) {
    if (place.state.load() == kArmed) unlinkat(place.folder, place.path, 0);
  }
}

}  // namespace tarnwick
