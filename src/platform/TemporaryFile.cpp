#include "platform/TemporaryFile.h"

#include <atomic>
#include <cstdint>
#include <random>

#include "platform/Files.h"
#include "platform/HeldFolder.h"
#include "platform/InterruptCleanup.h"
#include "platform/Text.h"

namespace tarnwick {

namespace {

// Beyond this many names taken in a row, something other than chance is at work.
constexpr int kTemporaryNameAttempts = 100;

// Creates the file under name; taken tells a name already in use from a
// folder that takes no such file.
FILE* TryTemporary(const std::u16string& name, std::u16string& temporaryPath, bool& taken, std::string* reason) {
  const std::u16string candidate = WithoutPathLimit(name);
  InterruptsHeld held;
  FILE* stream = CreateExclusive(candidate);
  if (stream) {
    temporaryPath = candidate;
    RemoveOnInterrupt(candidate);
  } else {
    // Before the look at the name replaces the system's reason.
    if (reason) *reason = LastFileError();
    taken = PathExists(candidate);
  }
  return stream;
}

}  // namespace

std::u16string RandomTemporarySuffix() {
  static const char16_t kDigits[] = u"0123456789abcdef";
  // Seeded once: making a random_device asks the processor what it offers,
  // which in a virtual machine costs more than writing a small file. A taken
  // name is tried again anyway, so the suffixes need only differ; a counter
  // mixed by splitmix64 keeps them apart across threads without a lock.
  static const uint64_t seed = [] {
    std::random_device device;
    return (uint64_t{device()} << 32) ^ device();
  }();
  static std::atomic<uint64_t> drawn{0};
  uint64_t mixed = seed + (drawn.fetch_add(1) + 1) * uint64_t{0x9E3779B97F4A7C15};
  mixed = (mixed ^ (mixed >> 30)) * uint64_t{0xBF58476D1CE4E5B9};
  mixed = (mixed ^ (mixed >> 27)) * uint64_t{0x94D049BB133111EB};
  uint32_t value = static_cast<uint32_t>((mixed ^ (mixed >> 31)) >> 32);
  std::u16string suffix(8, u'0');
  for (char16_t& digit : suffix) {
    digit = kDigits[value & 0xF];
    value >>= 4;
  }
  return suffix;
}

FILE* CreateTemporaryBeside(const std::u16string& finalPath, const std::function<std::u16string()>& suffixes,
                            std::u16string& temporaryPath, std::string* reason) {
  for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
    const std::u16string suffix = suffixes();
    bool taken = false;
    // The final name shows whose file it is; one near the system's limit for
    // a name leaves no room for the suffix.
    if (FILE* stream = TryTemporary(finalPath + u"." + suffix + u".tmp", temporaryPath, taken, reason)) return stream;
    if (taken) continue;
    // Only a name too long for the folder falls back to the short one: any
    // other refusal is the folder's or the name's, and a short name would hide it.
    if (PartLengthFits(finalPath + u"." + suffix + u".tmp")) return nullptr;
    if (FILE* stream = TryTemporary(FolderOfPath(finalPath) + u"~" + suffix + u".tmp", temporaryPath, taken, reason)) {
      return stream;
    }
    if (!taken) return nullptr;  // not a name already in use: the folder takes no new file
  }
  return nullptr;
}

NewFile CreateTemporaryFileIn(const HeldFolder& folder, const std::u16string& finalName, size_t longestName,
                              const std::function<std::u16string()>& suffixes, std::u16string& temporaryName) {
  for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
    const std::u16string suffix = suffixes();
    std::u16string candidate = finalName + u"." + suffix + u".tmp";
    // The longest name is in bytes of UTF-8 where the system counts those,
    // which is never fewer than the units.
    if (Utf16ToUtf8(candidate).size() > longestName) candidate = u"~" + suffix + u".tmp";
    InterruptsHeld held;
    NewFile file = folder.CreateNewFile(candidate);
    if (file.IsOpen()) {
      temporaryName = candidate;
      RemoveOnInterrupt(folder, candidate);
      return file;
    }
    // Not a name already in use: the folder takes no new file.
    if (folder.Look(candidate).kind == ChildKind::Missing) return NewFile();
  }
  return NewFile();
}

FILE* CreateTemporaryIn(const HeldFolder& folder, const std::u16string& finalName, size_t longestName,
                        const std::function<std::u16string()>& suffixes, std::u16string& temporaryName) {
  NewFile file = CreateTemporaryFileIn(folder, finalName, longestName, suffixes, temporaryName);
  if (!file.IsOpen()) return nullptr;
  FILE* stream = file.ToStream();
  if (!stream) {
    folder.Remove(temporaryName);
    ForgetOnInterrupt(folder, temporaryName);
  }
  return stream;
}

}  // namespace tarnwick
