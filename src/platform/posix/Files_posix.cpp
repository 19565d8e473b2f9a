#include <sys/stat.h>

#include "platform/Files.h"
#include "platform/Text.h"

namespace tarnwick {

FILE* OpenForReading(const std::u16string& path) {
  FILE* stream = std::fopen(Utf16ToUtf8(path).c_str(), "rb");
  // Windows refuses to open a directory as a file; do the same here.
  struct stat st;
  if (stream && (fstat(fileno(stream), &st) != 0 || S_ISDIR(st.st_mode))) {
    std::fclose(stream);
    return nullptr;
  }
  return stream;
}

static FileIdentity FromStat(const struct stat& st) {
  FileIdentity id;
  id.known = true;
  id.volume = static_cast<uint64_t>(st.st_dev);
  id.index = static_cast<uint64_t>(st.st_ino);
  return id;
}

FileIdentity IdentityOfPath(const std::u16string& path) {
  struct stat st;
  if (stat(Utf16ToUtf8(path).c_str(), &st) != 0) return {};
  return FromStat(st);
}

FileIdentity IdentityOfStream(FILE* stream) {
  struct stat st;
  if (fstat(fileno(stream), &st) != 0) return {};
  return FromStat(st);
}

bool PathExists(const std::u16string& path) {
  struct stat st;
  return stat(Utf16ToUtf8(path).c_str(), &st) == 0;
}

}  // namespace tarnwick
