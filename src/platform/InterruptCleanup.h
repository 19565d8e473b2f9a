#pragma once
// Temporary files that a command removes when it is interrupted (Ctrl+C, the
// terminal closing, a kill, a reader of its output going away), so that no
// debris outlives it. The handler may do almost nothing, so each path is kept
// ready in the system's own encoding in fixed storage, and removing it is one
// system call.
#include <string>

namespace tarnwick {

class HeldFolder;

// For a command-line program: SIGINT, SIGTERM, SIGHUP and SIGPIPE (on
// Windows Ctrl+C, Ctrl+Break and closing the console, logging off or shutting
// down) remove every registered file and end the process with 128 + the
// signal: 130 for an interrupt, 129 for a close on Windows. Without it,
// registering costs next to nothing and changes nothing.
void RemoveFilesOnInterrupt();

// Registers a file to remove; false when the path is too long for the
// storage or every place is taken. Temporary files beside another are
// registered as they are made (TemporaryFile.h).
bool RemoveOnInterrupt(const std::u16string& path);

// The file has its final place, or is removed: leave it alone from now on.
void ForgetOnInterrupt(const std::u16string& path);

// The same for a file in a held folder, by its name there. On POSIX it is
// removed through the folder's descriptor, so that a folder swapped for a
// link meanwhile cannot turn the removal onto a file elsewhere.
bool RemoveOnInterrupt(const HeldFolder& folder, const std::u16string& name);
void ForgetOnInterrupt(const HeldFolder& folder, const std::u16string& name);

// While one lives, an interruption waits: making a file and registering it
// happen as one step, with no moment in which the file would be left behind.
class InterruptsHeld {
 public:
  InterruptsHeld();
  ~InterruptsHeld();
  InterruptsHeld(const InterruptsHeld&) = delete;
  InterruptsHeld& operator=(const InterruptsHeld&) = delete;
};

// Removes every registered file, as the handlers do before ending; a file
// still open is removed too (on Windows, once the process lets go of it).
void RemoveRegisteredFiles();

}  // namespace tarnwick
