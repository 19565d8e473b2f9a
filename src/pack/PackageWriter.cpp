#include "pack/PackageWriter.h"

#include <vector>

#include "pack/PackFormat.h"
#include "platform/Files.h"

namespace tarnwick {

namespace {

// Sources are measured with as few system calls as the system allows and read
// unbuffered, straight into the copy chunk: with thousands of small files the
// system calls per file are most of the cost. Where measuring does not open a
// source, one that cannot be read is found by the copy.

// A failure of the measuring pass gives way to the first of entries 1 to
// end - 1 that cannot be opened, so the same source is named either way.
PackOutcome FirstUnopenableBefore(const EntryTable& table, int32_t end, PackOutcome failure) {
  ReadOnlyFile source;
  for (int32_t i = 1; i < end; ++i) {
    if (!source.Open(table.m_fullPaths[i])) {
      return PackOutcome::Fail(PackResult::SourceMissing, table.m_fullPaths[i], LastFileError());
    }
  }
  return failure;
}

// The file at the destination when the pack begins. A source can be it only
// if it has its size: only such a source is asked for its identity, which on
// Windows costs more than reading a small file.
class Destination {
 public:
  explicit Destination(const std::u16string& path) : m_path(path), m_identity(IdentityOfPath(path, &m_stamp)) {}

  bool IsSource(const std::u16string& source, int64_t size) const {
    return m_identity.known && size == m_stamp.size && IdentityOfSource(source) == m_identity;
  }
  // Changed while the sources were measured, a source that was it may have
  // had another size: then every source is asked.
  bool Changed() const {
    if (!m_identity.known) return false;
    FileStamp now;
    return !(IdentityOfPath(m_path, &now) == m_identity) || now != m_stamp;
  }
  bool IsAnyOf(const std::u16string& source) const { return IdentityOfSource(source) == m_identity; }
  bool Exists() const { return m_identity.known; }

 private:
  const std::u16string& m_path;
  FileStamp m_stamp;
  const FileIdentity m_identity;
};

PackOutcome MeasureSources(const EntryTable& table, const Destination& destination, std::vector<FileStamp>& stamps,
                           PackJobResult& sizes, int64_t& totalDataSize, PackObserver* observer) {
  int64_t nameUnits = 0;
  totalDataSize = 0;
  sizes.fileSizes.reserve(static_cast<size_t>(table.m_entryCount) + 1);
  sizes.fileSizes.push_back(0);
  for (int32_t i = 1; i <= table.m_entryCount; ++i) {
    const std::u16string& path = table.m_fullPaths[i];
    int64_t size = -1;
    const bool measured = MeasureFile(path, size, stamps[i]);
    if (measured && destination.IsSource(path, size)) {
      return FirstUnopenableBefore(table, i + 1, PackOutcome::Fail(PackResult::SourceIsDestination, path));
    }
    if (!measured || size < 0) {
      return FirstUnopenableBefore(table, i, PackOutcome::Fail(PackResult::SourceMissing, path, LastFileError()));
    }
    if (size >= kPackSizeLimit) return FirstUnopenableBefore(table, i + 1, PackOutcome::Fail(PackResult::TooLarge));
    nameUnits += static_cast<int64_t>(table.m_storedNames[i].size()) + 1;
    sizes.fileSizes.push_back(static_cast<int32_t>(size));
    totalDataSize += size;
    if (observer) observer->OnEntryMeasured(i);
  }
  if (destination.Changed()) {
    for (int32_t i = 1; i <= table.m_entryCount; ++i) {
      if (destination.IsAnyOf(table.m_fullPaths[i])) {
        return FirstUnopenableBefore(table, i + 1,
                                     PackOutcome::Fail(PackResult::SourceIsDestination, table.m_fullPaths[i]));
      }
    }
  }
  const int64_t dataStart = kHeaderSize + kRecordFixedSize * table.m_entryCount + 2 * nameUnits;
  if (dataStart + totalDataSize >= kPackSizeLimit) {
    return FirstUnopenableBefore(table, table.m_entryCount + 1, PackOutcome::Fail(PackResult::TooLarge));
  }
  sizes.nameUnits = static_cast<int32_t>(nameUnits);
  return {};
}

bool WriteHeader(ByteSink& out, const EntryTable& table, int32_t key, int64_t totalDataSize) {
  uint8_t header[kHeaderSize];
  PutLE32(header, pak::kMark);
  PutLE32(header + 4, static_cast<uint32_t>(key));
  PutLE32(header + 8, static_cast<uint32_t>(table.m_entryCount));
  PutLE32(header + 12, static_cast<uint32_t>(totalDataSize));
  return out.Write(header, sizeof header);
}

bool WriteDirectory(ByteSink& out, const EntryTable& table, const PackJobResult& sizes) {
  int64_t offset = kHeaderSize + kRecordFixedSize * table.m_entryCount + 2 * int64_t{sizes.nameUnits};
  std::vector<uint8_t> record;
  for (int32_t i = 1; i <= table.m_entryCount; ++i) {
    const std::u16string& name = table.m_storedNames[i];
    const size_t units = name.size() + 1;
    record.assign(kRecordFixedSize + 2 * units, 0);
    uint8_t* at = record.data();
    PutLE32(at, static_cast<uint32_t>(units));
    at += 4;
    for (char16_t unit : name) {
      PutLE16(at, unit);
      at += 2;
    }
    at += 2;  // the terminating 0x0000, already zero
    PutLE32(at, static_cast<uint32_t>(sizes.fileSizes[i]));
    PutLE32(at + 4, static_cast<uint32_t>(offset));
    if (!out.Write(record.data(), record.size())) return false;
    offset += sizes.fileSizes[i];
  }
  return true;
}

PackOutcome CopySources(ByteSink& out, const PackJob& job, const std::vector<int32_t>& fileSizes,
                        const std::vector<FileStamp>& stamps) {
  const EntryTable& table = job.entries;
  PackObserver* const observer = job.observer;
  const uint8_t scramble = ScrambleByte(job.key);
  std::vector<uint8_t> chunk(kCopyChunkSize);
  int64_t done = 0;
  ReadOnlyFile source;
  for (int32_t i = 1; i <= table.m_entryCount; ++i) {
    const std::u16string& path = table.m_fullPaths[i];
    if (!source.Open(path)) return PackOutcome::Fail(PackResult::SourceMissing, path, LastFileError());
    int64_t remaining = fileSizes[i];
    for (;;) {
      // Asking for one byte more than is left shows a file that grew; a
      // shorter answer is the end of the file, and saves reading it again.
      const size_t want = remaining < static_cast<int64_t>(chunk.size()) ? static_cast<size_t>(remaining) + 1
                                                                         : chunk.size();
      const int64_t got = source.Read(chunk.data(), want);
      if (got < 0) return PackOutcome::Fail(PackResult::SourceUnreadable, path, LastFileError());
      if (got > remaining) return PackOutcome::Fail(PackResult::SourceChanged, path);
      if (got == 0) {
        if (remaining > 0) return PackOutcome::Fail(PackResult::SourceChanged, path);
        break;
      }
      ScrambleInPlace(chunk.data(), static_cast<size_t>(got), scramble);
      if (!out.Write(chunk.data(), static_cast<size_t>(got))) {
        return PackOutcome::Fail(PackResult::WriteFailed);
      }
      remaining -= got;
      done += got;
      if (observer) observer->OnBytesCopied(done);
      if (remaining == 0 && static_cast<size_t>(got) < want) break;
    }
    // A rewrite that keeps the size shows only in the time of the last write,
    // compared with the measuring's: any change since then shows.
    FileStamp after;
    if (!source.Stamp(after) || after != stamps[i]) return PackOutcome::Fail(PackResult::SourceChanged, path);
    source.Close();
    if (observer) observer->OnEntryCopied(i, done);
  }
  return {};
}

}  // namespace

int64_t GetFileLength(FILE* stream) {
  if (!SeekTo(stream, 0, SEEK_END)) return -1;
  const int64_t length = TellOf(stream);
  if (!SeekTo(stream, 0, SEEK_SET)) return -1;
  return length;
}

PackJobResult WritePackage(ByteSink& sink, const PackJob& job) {
  const EntryTable& table = job.entries;
  const Destination destinationFile(job.destinationPath);
  std::vector<FileStamp> stamps(static_cast<size_t>(table.m_entryCount) + 1);
  int64_t totalDataSize = 0;
  PackJobResult packed;
  packed.outcome = MeasureSources(table, destinationFile, stamps, packed, totalDataSize, job.observer);
  if (!packed.Succeeded()) return packed;
  if (job.observer) job.observer->OnMeasured(table, totalDataSize);

  if (!WriteHeader(sink, table, job.key, totalDataSize) || !WriteDirectory(sink, table, packed)) {
    packed.outcome = PackOutcome::Fail(PackResult::WriteFailed);
    return packed;
  }
  packed.outcome = CopySources(sink, job, packed.fileSizes, stamps);
  if (!packed.Succeeded()) return packed;
  if (!sink.Flush()) packed.outcome = PackOutcome::Fail(PackResult::WriteFailed);
  return packed;
}

std::u16string ListedDestination(const EntryTable& table, const std::u16string& destinationPath) {
  const Destination destination(destinationPath);
  if (!destination.Exists()) return {};
  for (int32_t i = 1; i <= table.m_entryCount; ++i) {
    const std::u16string& path = table.m_fullPaths[i];
    int64_t size = -1;
    FileStamp stamp;
    if (MeasureFile(path, size, stamp) && destination.IsSource(path, size)) return path;
  }
  return {};
}

}  // namespace tarnwick
