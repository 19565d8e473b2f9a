#include <windows.h>

#include <atomic>

#include "platform/HeldFolder.h"
#include "platform/InterruptCleanup.h"

namespace tarnwick {

namespace {

constexpr int kPlaces = 8;
constexpr size_t kPathUnits = 32768;

enum State : int { kFree, kFilling, kArmed };

struct Place {
  std::atomic<int> state{kFree};
  wchar_t path[kPathUnits];
};

Place g_places[kPlaces];

// Held while a file is made and registered; the handler waits for it.
CRITICAL_SECTION g_making;
std::atomic<bool> g_installed{false};

// Runs on a thread of its own while the command goes on. The temporary files
// are opened with delete sharing, so they can be removed while written; the
// process then ends at once, without the clean-up of a normal exit, which
// could wait on a lock the interrupted thread holds.
BOOL WINAPI OnConsoleEvent(DWORD event) {
  UINT code = 0;
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      code = 130;
      break;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      code = 129;
      break;
    default:
      return FALSE;
  }
  EnterCriticalSection(&g_making);
  RemoveRegisteredFiles();
  TerminateProcess(GetCurrentProcess(), code);
  return TRUE;
}

}  // namespace

void RemoveFilesOnInterrupt() {
  InitializeCriticalSection(&g_making);
  g_installed.store(true);
  SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

bool RemoveOnInterrupt(const std::u16string& path) {
  if (path.empty() || path.size() >= kPathUnits) return false;
  for (Place& place : g_places) {
    int expected = kFree;
    if (!place.state.compare_exchange_strong(expected, kFilling)) continue;
    for (size_t k = 0; k < path.size(); ++k) place.path[k] = static_cast<wchar_t>(path[k]);
    place.path[path.size()] = L'\0';
    place.state.store(kArmed);
    return true;
  }
  return false;
}

void ForgetOnInterrupt(const std::u16string& path) {
  for (Place& place : g_places) {
    if (place.state.load() == kArmed && path == reinterpret_cast<const char16_t*>(place.path)) {
      place.state.store(kFree);
    }
  }
}

// A held folder cannot be renamed or replaced while held, so its path stays
// the file's way.
bool RemoveOnInterrupt(const HeldFolder& folder, const std::u16string& name) {
  return RemoveOnInterrupt(folder.PathOf(name));
}

void ForgetOnInterrupt(const HeldFolder& folder, const std::u16string& name) { ForgetOnInterrupt(folder.PathOf(name)); }

InterruptsHeld::InterruptsHeld() {
  if (g_installed.load()) EnterCriticalSection(&g_making);
}

InterruptsHeld::~InterruptsHeld() {
  if (g_installed.load()) LeaveCriticalSection(&g_making);
}

void RemoveRegisteredFiles() {
  for (Place& place : g_places) {
    if (place.state.load() == kArmed) DeleteFileW(place.path);
  }
}

}  // namespace tarnwick
