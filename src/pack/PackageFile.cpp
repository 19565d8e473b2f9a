#include "pack/PackageFile.h"

#include <random>
#include <utility>

namespace tarnwick {

namespace {

// Beyond this many names taken in a row, something other than chance is at work.
constexpr int kTemporaryNameAttempts = 100;

}  // namespace

bool PackageFile::TemporarySink::Write(const uint8_t* data, size_t size) {
  if (!m_stream) return false;
  if (m_gathered.capacity() < kCopyChunkSize) m_gathered.reserve(kCopyChunkSize);
  if (m_gathered.size() + size > kCopyChunkSize && !WriteGathered()) return false;
  if (size >= kCopyChunkSize) return std::fwrite(data, 1, size, m_stream) == size;
  m_gathered.insert(m_gathered.end(), data, data + size);
  return true;
}

bool PackageFile::TemporarySink::WriteGathered() {
  const size_t size = m_gathered.size();
  const bool written = size == 0 || std::fwrite(m_gathered.data(), 1, size, m_stream) == size;
  m_gathered.clear();
  return written;
}

bool PackageFile::TemporarySink::Flush() { return m_stream && WriteGathered() && std::fflush(m_stream) == 0; }

std::u16string PackageFile::RandomSuffix() {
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

PackageFile::PackageFile(std::u16string destinationPath, SuffixSource suffixes)
    : m_destinationPath(std::move(destinationPath)), m_suffixes(std::move(suffixes)) {}

PackageFile::~PackageFile() { Discard(); }

PackResult PackageFile::Prepare() {
  if (IsDirectory(m_destinationPath)) return PackResult::InvalidName;
  if (PathExists(m_destinationPath)) {
    if (!CanOpenForWriting(m_destinationPath)) return PackResult::InvalidName;
  } else {
    // Making the file itself is the one sure test of the name and the folder,
    // and it holds the name until the package takes its place.
    FILE* placeholder = CreateExclusive(m_destinationPath);
    if (!placeholder) return PackResult::InvalidName;
    m_placeholder = IdentityOfStream(placeholder);
    if (std::fclose(placeholder) != 0) return PackResult::InvalidName;
  }
  return CreateTemporary();
}

bool PackageFile::TryTemporary(const std::u16string& name, bool& taken) {
  const std::u16string candidate = WithoutPathLimit(name);
  FILE* stream = CreateExclusive(candidate);
  if (!stream) {
    taken = PathExists(candidate);
    return false;
  }
  // The sink does the buffering.
  std::setvbuf(stream, nullptr, _IONBF, 0);
  m_stream = stream;
  m_temporaryPath = candidate;
  return true;
}

PackResult PackageFile::CreateTemporary() {
  for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
    const std::u16string suffix = m_suffixes();
    bool taken = false;
    // The destination's name shows whose file it is. A destination name near
    // the system's limit for one name leaves no room for the suffix; then a
    // short name in the same folder serves.
    if (TryTemporary(m_destinationPath + u"." + suffix + u".tmp", taken)) return PackResult::Success;
    if (taken) continue;
    if (TryTemporary(FolderOfPath(m_destinationPath) + u"~" + suffix + u".tmp", taken)) return PackResult::Success;
    // Not a name already taken: the folder takes no new file.
    if (!taken) return PackResult::InvalidName;
  }
  return PackResult::InvalidName;
}

PackResult PackageFile::Commit() {
  if (!m_stream) return PackResult::WriteFailed;
  const bool flushed = m_sink.Flush();
  const bool closed = std::fclose(m_stream) == 0;
  m_stream = nullptr;
  if (!flushed || !closed) return PackResult::WriteFailed;
  if (!MoveOver(m_temporaryPath, m_destinationPath)) return PackResult::InvalidName;
  m_temporaryPath.clear();
  m_placeholder = {};
  return PackResult::Success;
}

void PackageFile::Discard() {
  if (m_stream) {
    std::fclose(m_stream);
    m_stream = nullptr;
  }
  if (!m_temporaryPath.empty()) {
    RemoveFile(m_temporaryPath);
    m_temporaryPath.clear();
  }
  // Only our own empty file: never one that took the name since.
  if (m_placeholder.known && IdentityOfPath(m_destinationPath) == m_placeholder) {
    RemoveFile(m_destinationPath);
  }
  m_placeholder = {};
}

PackOutcome PackToFile(EntryTable& table, const std::u16string& destinationPath, PackObserver* observer) {
  PackageFile file(destinationPath);
  const PackResult prepared = file.Prepare();
  if (prepared != PackResult::Success) return PackOutcome::Fail(prepared);
  PackOutcome written = WritePackage(file.Sink(), table, destinationPath, observer);
  if (!written.Succeeded()) return written;
  const PackResult committed = file.Commit();
  if (committed != PackResult::Success) return PackOutcome::Fail(committed);
  return {};
}

}  // namespace tarnwick
