#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstring>

#include "platform/InterruptCleanup.h"
#include "platform/Text.h"

namespace tarnwick {

namespace {

constexpr int kPlaces = 8;

enum State : int { kFree, kFilling, kArmed };

struct Place {
  std::atomic<int> state{kFree};
  char path[PATH_MAX];
};

Place g_places[kPlaces];

extern "C" void OnInterrupt(int signal) {
  RemoveRegisteredFiles();
  _exit(128 + signal);
}

}  // namespace

void RemoveFilesOnInterrupt() {
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  const int signals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};
  for (int signal : signals) sigaddset(&action.sa_mask, signal);
  for (int signal : signals) sigaction(signal, &action, nullptr);
}

bool RemoveOnInterrupt(const std::u16string& path) {
  const std::string native = Utf16ToUtf8(path);
  if (native.empty() || native.size() >= PATH_MAX) return false;
  for (Place& place : g_places) {
    int expected = kFree;
    if (!place.state.compare_exchange_strong(expected, kFilling)) continue;
    std::memcpy(place.path, native.c_str(), native.size() + 1);
    place.state.store(kArmed);
    return true;
  }
  return false;
}

void ForgetOnInterrupt(const std::u16string& path) {
  const std::string native = Utf16ToUtf8(path);
  for (Place& place : g_places) {
    if (place.state.load() == kArmed && native == place.path) place.state.store(kFree);
  }
}

static_assert(sizeof(sigset_t) <= 128 && alignof(sigset_t) <= 16, "the saved mask fits");

InterruptsHeld::InterruptsHeld() {
  sigset_t held;
  sigemptyset(&held);
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) sigaddset(&held, signal);
  pthread_sigmask(SIG_BLOCK, &held, reinterpret_cast<sigset_t*>(m_saved));
}

InterruptsHeld::~InterruptsHeld() { pthread_sigmask(SIG_SETMASK, reinterpret_cast<sigset_t*>(m_saved), nullptr); }

void RemoveRegisteredFiles() {
  for (Place& place : g_places) {
    if (place.state.load() == kArmed) unlink(place.path);
  }
}

}  // namespace tarnwick
