#pragma once
// Extraction, second half: each planned entry written into a new file beside
// its name and moved there once whole, through folders held open from the
// extraction folder down, so that a link or file put in the way since the
// checks is refused instead of followed or overwritten.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "cli/common/Console.h"
#include "cli/extract/ExtractPlan.h"
#include "cli/extract/ExtractScheduler.h"
#include "platform/HeldFolder.h"
#include "reader/PakReader.h"

namespace tarnwick {

enum class EntryOutcome {
  Extracted,
  Refused,  // the disk changed since the checks; said, and the run goes on
  Failed,   // the system failed; said, and the run goes on with the others
  Handed,   // to a worker thread: said and counted once it is done
};

struct ExtractCounts {
  size_t extracted = 0;
  size_t refused = 0;
  size_t failed = 0;
};

// Entries lie one after another in a package: those smaller than a window
// come out of one read of it, one system call for many files.
class ReadAhead : public pak::ByteSource {
 public:
  static constexpr size_t kWindow = 256 * 1024;
  explicit ReadAhead(pak::ByteSource& source) : m_source(source) {}
  uint64_t Size() const override { return m_source.Size(); }
  bool ReadAt(uint64_t offset, uint8_t* out, size_t size) override;
  // Bytes [offset, offset + size), size below kWindow, in the window itself,
  // for the caller to change and use until the next call: no copy is made.
  // They are then gone from the window, so no later read sees them changed.
  // Null when the read fails.
  uint8_t* Take(uint64_t offset, size_t size);

 private:
  // Whether [offset, offset + size) is in the window, read anew if not.
  bool Hold(uint64_t offset, size_t size);

  pak::ByteSource& m_source;
  std::vector<uint8_t> m_window;
  uint64_t m_start = 0;  // where the bytes still in the window start in the package
  size_t m_from = 0;     // where they start in m_window
  size_t m_length = 0;   // how many there are
};

class ExtractWriter {
 public:
  ExtractWriter(const std::filesystem::path& folder, const std::u16string& folderText, size_t longestName,
                pak::ByteSource& source, const pak::Directory& directory, Console& console)
      : m_folder(folder), m_folderText(folderText), m_longestName(longestName), m_reads(source),
        m_directory(directory), m_console(console) {}

  // Small files are written on two worker threads where the system has them and
  // enough of them come to pay for it. Not with a test's hook, which expects
  // each entry written before the next is begun.
  void UseWorkerThreads(const std::vector<ExtractTarget>& targets);
  bool WorkerThreads() const { return m_scheduler.Running(); }
  EntryOutcome Write(const ExtractTarget& target);
  // Waits for the files handed to the workers and says their outcomes.
  void Finish();
  // Every entry settled so far, in the order of the entries.
  const ExtractCounts& Counts() const { return m_counts; }
  // The extraction folder itself could not be made or opened: no entry can be.
  bool FolderFailed() const { return !m_top.IsOpen(); }

 private:
  enum class FoldersOutcome { Held, Refused, Failed };

  FoldersOutcome OpenFolders(const ExtractTarget& target);
  EntryOutcome WriteHeld(const ExtractTarget& target);
  bool WriteUnnamed(const ExtractTarget& target, const HeldFolder& folder, EntryOutcome& outcome);
  EntryOutcome WriteNamed(const ExtractTarget& target, const HeldFolder& folder, const std::vector<uint8_t>* bytes);
  bool Fill(const pak::Entry& entry, NewFile& out);
  bool Copy(const pak::Entry& entry, const std::vector<uint8_t>* bytes, NewFile& out);
  bool Hand(const ExtractTarget& target, const HeldFolder& folder);
  void TakeBack();
  void Drain();
  EntryOutcome Settle(SmallJob& job);
  void Tally(EntryOutcome outcome);
  EntryOutcome Place(const ExtractTarget& target, const HeldFolder& folder, const std::u16string& temporary);
  void WriteFailed(const ExtractTarget& target, const std::string& reason);

  const std::filesystem::path m_folder;
  const std::u16string m_folderText;
  const size_t m_longestName;
  ReadAhead m_reads;  // the package
  const pak::Directory& m_directory;
  Console& m_console;
  HeldFolder m_top;
  // The folders of the entry being written, kept for the next while it shares them.
  std::vector<HeldFolder> m_chain;
  std::vector<std::u16string> m_chainNames;
  std::vector<uint8_t> m_chunk;
  bool m_unnamed = true;  // small files are made without a name while the system allows
  ExtractCounts m_counts;
  ExtractScheduler m_scheduler;
};

}  // namespace tarnwick
