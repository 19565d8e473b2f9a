#include "pack/PackageFile.h"

#include <utility>

namespace tarnwick {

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
    m_holdsName = true;
    m_placeholder = IdentityOfStream(placeholder);
    if (std::fclose(placeholder) != 0) return PackResult::InvalidName;
  }
  return CreateTemporary();
}

PackResult PackageFile::CreateTemporary() {
  FILE* stream = CreateTemporaryBeside(m_destinationPath, m_suffixes, m_temporaryPath);
  if (!stream) return PackResult::InvalidName;
  // The sink does the buffering.
  std::setvbuf(stream, nullptr, _IONBF, 0);
  m_stream = stream;
  return PackResult::Success;
}

PackResult PackageFile::Commit() {
  if (!m_stream) return PackResult::WriteFailed;
  const bool flushed = m_sink.Flush();
  const bool closed = std::fclose(m_stream) == 0;
  m_stream = nullptr;
  if (!flushed || !closed) return PackResult::WriteFailed;
  if (!MoveOver(m_temporaryPath, m_destinationPath)) return PackResult::InvalidName;
  m_temporaryPath.clear();
  m_holdsName = false;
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
  // Only our own empty file: never one that took the name since. Where the
  // system tells no identity, an empty file there is taken for ours.
  if (m_holdsName) {
    int64_t size = -1;
    FileIdentity now;
    const bool ours = m_placeholder.known ? IdentityOfPath(m_destinationPath) == m_placeholder
                                          : MeasureFile(m_destinationPath, size, now) && size == 0;
    if (ours) RemoveFile(m_destinationPath);
  }
  m_holdsName = false;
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
