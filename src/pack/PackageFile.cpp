#include "pack/PackageFile.h"

#include <utility>

#include "platform/InterruptCleanup.h"

namespace tarnwick {

bool PackageFile::TemporarySink::Write(const uint8_t* data, size_t size) {
  if (!m_stream) return false;
  if (m_gathered.capacity() < kCopyChunkSize) m_gathered.reserve(kCopyChunkSize);
  if (m_gathered.size() + size > kCopyChunkSize && !WriteGathered()) return false;
  if (size >= kCopyChunkSize) return std::fwrite(data, 1, size, m_stream) == size && Written(size);
  m_gathered.insert(m_gathered.end(), data, data + size);
  return true;
}

bool PackageFile::TemporarySink::Written(size_t size) {
  // The package goes to the disk in steps as it grows, so that the flush
  // before the move is short: a window waits through it without answering.
  m_unflushed += size;
  if (m_unflushed < kDiskFlushStep) return true;
  m_unflushed = 0;
  return FlushToDisk(m_stream);
}

bool PackageFile::TemporarySink::WriteGathered() {
  const size_t size = m_gathered.size();
  const bool written = size == 0 || (std::fwrite(m_gathered.data(), 1, size, m_stream) == size && Written(size));
  m_gathered.clear();
  return written;
}

bool PackageFile::TemporarySink::Flush() { return m_stream && WriteGathered() && std::fflush(m_stream) == 0; }

PackageFile::PackageFile(std::u16string destinationPath, SuffixSource suffixes)
    : m_destinationPath(std::move(destinationPath)), m_suffixes(std::move(suffixes)) {}

PackageFile::~PackageFile() { Discard(); }

PackResult PackageFile::Prepare() {
  if (IsDirectory(m_destinationPath)) {
    m_reason = "it is a folder";
    return PackResult::InvalidName;
  }
  if (PathExists(m_destinationPath)) {
    if (!CanOpenForWriting(m_destinationPath)) {
      m_reason = LastFileError();
      if (m_reason.empty()) m_reason = "it is not a regular file";
      return PackResult::InvalidName;
    }
  } else if (!PartLengthFits(m_destinationPath)) {
    m_reason = "the name is too long for its folder";
    return PackResult::InvalidName;
  }
  // The temporary file's name holds the destination's and is longer, so
  // making it tests the folder and the name alike; only a name too long for
  // that takes a short stand-in, and its length was judged above.
  return CreateTemporary();
}

PackResult PackageFile::CreateTemporary() {
  FILE* stream = CreateTemporaryBeside(m_destinationPath, m_suffixes, m_temporaryPath, &m_reason);
  if (!stream) return PackResult::InvalidName;
  // The sink does the buffering.
  std::setvbuf(stream, nullptr, _IONBF, 0);
  m_stream = stream;
  return PackResult::Success;
}

PackResult PackageFile::Commit() {
  if (!m_stream) return PackResult::WriteFailed;
  // On the disk before the move, so that a power cut leaves the old package
  // or none, never a new name over missing data.
  const bool flushed = m_sink.Flush() && FlushToDisk(m_stream);
  if (!flushed) m_reason = LastFileError();
  const bool closed = std::fclose(m_stream) == 0;
  if (flushed && !closed) m_reason = LastFileError();
  m_stream = nullptr;
  if (!flushed || !closed) return PackResult::WriteFailed;
  bool moved;
  {
    // An interruption must not remove the file once it has its final name.
    InterruptsHeld held;
    moved = MoveOver(m_temporaryPath, m_destinationPath);
    if (moved) ForgetOnInterrupt(m_temporaryPath);
  }
  if (!moved) {
    m_reason = LastFileError();
    return PackResult::InvalidName;
  }
  m_temporaryPath.clear();
  return PackResult::Success;
}

void PackageFile::Discard() {
  if (m_stream) {
    std::fclose(m_stream);
    m_stream = nullptr;
  }
  if (!m_temporaryPath.empty()) {
    RemoveFile(m_temporaryPath);
    ForgetOnInterrupt(m_temporaryPath);
    m_temporaryPath.clear();
  }
}

PackJobResult PackToFile(const PackJob& job) {
  PackageFile file(job.destinationPath);
  const PackResult prepared = file.Prepare();
  if (prepared != PackResult::Success) {
    PackJobResult refused;
    refused.outcome = PackOutcome::Fail(prepared, {}, file.FailureReason());
    return refused;
  }
  PackJobResult written = WritePackage(file.Sink(), job);
  if (written.outcome.result == PackResult::WriteFailed) written.outcome.reason = LastFileError();
  if (!written.Succeeded()) return written;
  const PackResult committed = file.Commit();
  if (committed != PackResult::Success) written.outcome = PackOutcome::Fail(committed, {}, file.FailureReason());
  return written;
}

}  // namespace tarnwick
