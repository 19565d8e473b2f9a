#include "pack/PackageWriter.h"

#include <memory>
#include <vector>

#include "pack/PackFormat.h"
#include "platform/Files.h"

namespace tarnwick {

namespace {

struct FileCloser {
  void operator()(FILE* stream) const { std::fclose(stream); }
};
using SourceFile = std::unique_ptr<FILE, FileCloser>;

PackOutcome MeasureSources(EntryTable& table, const FileIdentity& destination, int64_t& totalDataSize) {
  int64_t nameUnits = 0;
  totalDataSize = 0;
  for (int32_t i = 1; i <= table.m_entryCount; ++i) {
    const std::u16string& path = table.m_fullPaths[i];
    SourceFile source(OpenForReading(path));
    if (!source) return PackOutcome::Fail(PackResult::SourceMissing, path);
    if (destination.known && IdentityOfStream(source.get()) == destination) {
      return PackOutcome::Fail(PackResult::SourceIsDestination, path);
    }
    const int64_t size = GetFileLength(source.get());
    if (size < 0) return PackOutcome::Fail(PackResult::SourceMissing, path);
    if (size >= kPackSizeLimit) return PackOutcome::Fail(PackResult::TooLarge);
    nameUnits += static_cast<int64_t>(table.m_storedNames[i].size()) + 1;
    table.m_fileSizes[i] = static_cast<int32_t>(size);
    totalDataSize += size;
  }
  const int64_t dataStart = kHeaderSize + kRecordFixedSize * table.m_entryCount + 2 * nameUnits;
  if (dataStart + totalDataSize >= kPackSizeLimit) return PackOutcome::Fail(PackResult::TooLarge);
  table.m_nameUnits = static_cast<int32_t>(nameUnits);
  return {};
}

bool WriteHeader(ByteSink& out, const EntryTable& table, int64_t totalDataSize) {
  uint8_t header[kHeaderSize];
  PutLE32(header, kPackMark);
  PutLE32(header + 4, static_cast<uint32_t>(g_packKey));
  PutLE32(header + 8, static_cast<uint32_t>(table.m_entryCount));
  PutLE32(header + 12, static_cast<uint32_t>(totalDataSize));
  return out.Write(header, sizeof header);
}

bool WriteDirectory(ByteSink& out, const EntryTable& table) {
  int64_t offset = kHeaderSize + kRecordFixedSize * table.m_entryCount + 2 * int64_t{table.m_nameUnits};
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
    PutLE32(at, static_cast<uint32_t>(table.m_fileSizes[i]));
    PutLE32(at + 4, static_cast<uint32_t>(offset));
    if (!out.Write(record.data(), record.size())) return false;
    offset += table.m_fileSizes[i];
  }
  return true;
}

PackOutcome CopySources(ByteSink& out, const EntryTable& table, PackObserver* observer) {
  const uint8_t scramble = ScrambleByte(g_packKey);
  std::vector<uint8_t> chunk(kCopyChunkSize);
  int64_t done = 0;
  for (int32_t i = 1; i <= table.m_entryCount; ++i) {
    const std::u16string& path = table.m_fullPaths[i];
    SourceFile source(OpenForReading(path));
    if (!source) return PackOutcome::Fail(PackResult::SourceMissing, path);
    int64_t remaining = table.m_fileSizes[i];
    while (remaining > 0) {
      const size_t want = remaining < static_cast<int64_t>(chunk.size()) ? static_cast<size_t>(remaining) : chunk.size();
      const size_t got = std::fread(chunk.data(), 1, want, source.get());
      if (got == 0) return PackOutcome::Fail(PackResult::SourceChanged, path);
      ScrambleInPlace(chunk.data(), got, scramble);
      if (!out.Write(chunk.data(), got)) return PackOutcome::Fail(PackResult::WriteFailed);
      remaining -= static_cast<int64_t>(got);
    }
    // A byte beyond the measured size means the file grew since it was measured.
    if (std::fgetc(source.get()) != EOF) return PackOutcome::Fail(PackResult::SourceChanged, path);
    done += table.m_fileSizes[i];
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

PackOutcome WritePackage(ByteSink& destination, EntryTable& table, const std::u16string& destinationPath,
                         PackObserver* observer) {
  const FileIdentity destinationIdentity = IdentityOfPath(destinationPath);
  int64_t totalDataSize = 0;
  PackOutcome measured = MeasureSources(table, destinationIdentity, totalDataSize);
  if (!measured.Succeeded()) return measured;
  if (observer) observer->OnMeasured(table, totalDataSize);

  if (!WriteHeader(destination, table, totalDataSize) || !WriteDirectory(destination, table)) {
    return PackOutcome::Fail(PackResult::WriteFailed);
  }
  PackOutcome copied = CopySources(destination, table, observer);
  if (!copied.Succeeded()) return copied;
  if (!destination.Flush()) return PackOutcome::Fail(PackResult::WriteFailed);
  return {};
}

}  // namespace tarnwick
