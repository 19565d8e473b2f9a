#include "platform/TemporaryFile.h"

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
  std::random_device device;
  uint32_t value = device();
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

FILE* CreateTemporaryIn(const HeldFolder& folder, const std::u16string& finalName, size_t longestName,
                        const std::function<std::u16string()>& suffixes, std::u16string& temporaryName) {
  for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
    const std::u16string suffix = suffixes();
    std::u16string candidate = finalName + u"." + suffix + u".tmp";
    // The longest name is in bytes of UTF-8 where the system counts those,
    // which is never fewer than the units.
    if (Utf16ToUtf8(candidate).size() > longestName) candidate = u"~" + suffix + u".tmp";
    InterruptsHeld held;
    if (FILE* stream = folder.CreateNew(candidate)) {
      temporaryName = candidate;
      RemoveOnInterrupt(folder, candidate);
      return stream;
    }
    // Not a name already in use: the folder takes no new file.
    if (folder.Look(candidate).kind == ChildKind::Missing) return nullptr;
  }
  return nullptr;
}

}  // namespace tarnwick
