#pragma once
// The package on disk. It is written to a new temporary file beside the
// destination and moved over it only once complete, so a failed, abandoned or
// killed pack leaves whatever stood at the destination as it was: nothing is
// made at the destination before that move. The temporary file is registered
// for removal should the process be interrupted.
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "entries/EntryTable.h"
#include "pack/ByteSink.h"
#include "pack/PackOutcome.h"
#include "pack/PackageWriter.h"
#include "platform/Files.h"
#include "platform/TemporaryFile.h"

namespace tarnwick {

class PackageFile {
 public:
  // The part of a temporary name between the destination's name and ".tmp".
  using SuffixSource = std::function<std::u16string()>;

  explicit PackageFile(std::u16string destinationPath, SuffixSource suffixes = RandomTemporarySuffix);
  // Removes the temporary file unless committed.
  ~PackageFile();
  PackageFile(const PackageFile&) = delete;
  PackageFile& operator=(const PackageFile&) = delete;

  // Success, or InvalidName where the package could not be created or could
  // not replace what stands at the destination. Nothing of it is written yet,
  // and nothing stands at the destination that was not there before.
  PackResult Prepare();

  // Writes into the temporary file; fails every write unless prepared.
  ByteSink& Sink() { return m_sink; }

  // Flushes, closes and moves the temporary file over the destination.
  // WriteFailed when its bytes could not be written out, InvalidName when the
  // destination could not be replaced; either way the destination is as it was.
  PackResult Commit();

  const std::u16string& TemporaryPath() const { return m_temporaryPath; }

  // The system's reason for the last failure, where it gave one.
  const std::string& FailureReason() const { return m_reason; }

 private:
  // Gathers the small pieces the writer hands over into writes of its chunk
  // size and passes whole chunks straight on, copying no byte twice.
  class TemporarySink : public ByteSink {
   public:
    explicit TemporarySink(FILE*& stream) : m_stream(stream) {}
    bool Write(const uint8_t* data, size_t size) override;
    bool Flush() override;

   private:
    static constexpr size_t kDiskFlushStep = 64u << 20;
    bool WriteGathered();
    bool Written(size_t size);

    FILE*& m_stream;  // unbuffered
    std::vector<uint8_t> m_gathered;
    size_t m_unflushed = 0;
  };

  PackResult CreateTemporary();
  void Discard();

  std::u16string m_destinationPath;
  SuffixSource m_suffixes;
  std::u16string m_temporaryPath;  // empty until made, and again once moved or removed
  FILE* m_stream = nullptr;
  TemporarySink m_sink{m_stream};
  std::string m_reason;
};

// Prepares the job's destination, writes the package and commits it. Used by
// the pack command and by the command-line tool.
PackJobResult PackToFile(const PackJob& job);

}  // namespace tarnwick
