#include "cli/extract/ExtractWrite.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "cli/Commands.h"
#include "cli/common/PathText.h"
#include "platform/Files.h"
#include "platform/HostSystem.h"
#include "platform/InterruptCleanup.h"
#include "platform/TemporaryFile.h"

namespace tarnwick {

namespace {

constexpr size_t kChunk = 256 * 1024;
// On Linux large files are written 32 KiB at a time: for one large write the
// page cache takes large pages, which on a virtual machine that hands free
// memory back to its host are often ones the host must first back again
// (1 GiB took 1.2 to 2.4 s that way against 0.6 s in steps). Under Wine each
// call costs more than that saves.
constexpr size_t kWriteStep = kWindowsBuild ? kChunk : 32 * 1024;
// Below this many small files the threads cost more than they save.
constexpr size_t kWorthThreads = 64;

bool Small(const ExtractTarget& target) {
  return !target.replaces && static_cast<uint64_t>(target.entry->size) <= kChunk;
}

constexpr int kDescriptorTries = 3;

constexpr const char* kTakenDuringExtraction =
    " was taken during extraction (by a file of this run under another spelling, or by another program); it is "
    "left as it is";

// Once a temporary file has its place or is gone, an interruption must leave
// that name alone.
struct ForgottenOnReturn {
  const HeldFolder& folder;
  const std::u16string& name;
  ~ForgottenOnReturn() { ForgetOnInterrupt(folder, name); }
};

}  // namespace

bool ReadAhead::Hold(uint64_t offset, size_t size) {
  if (offset >= m_start && offset - m_start <= m_length && size <= m_length - (offset - m_start)) return true;
  // The reader asks for nothing beyond Size(), so the window holds size.
  const size_t length = static_cast<size_t>(std::min<uint64_t>(kWindow, Size() - offset));
  m_window.resize(kWindow);
  m_from = 0;
  m_length = 0;
  if (!m_source.ReadAt(offset, m_window.data(), length)) return false;
  m_start = offset;
  m_length = length;
  return true;
}

bool ReadAhead::ReadAt(uint64_t offset, uint8_t* out, size_t size) {
  if (size >= kWindow) return m_source.ReadAt(offset, out, size);
  if (!Hold(offset, size)) return false;
  std::memcpy(out, m_window.data() + m_from + (offset - m_start), size);
  return true;
}

uint8_t* ReadAhead::Take(uint64_t offset, size_t size) {
  if (size >= kWindow || offset > Size() || size > Size() - offset || !Hold(offset, size)) return nullptr;
  uint8_t* bytes = m_window.data() + m_from + (offset - m_start);
  const size_t gone = static_cast<size_t>(offset - m_start) + size;
  m_start += gone;
  m_from += gone;
  m_length -= gone;
  return bytes;
}

void ExtractWriter::UseWorkerThreads(const std::vector<ExtractTarget>& targets) {
  const size_t small = static_cast<size_t>(std::count_if(targets.begin(), targets.end(), Small));
  // The main thread holds the folder and every folder of an entry's path.
  size_t deepest = 0;
  for (const ExtractTarget& target : targets) deepest = std::max(deepest, target.parts.size());
  if (small >= kWorthThreads) m_scheduler.Start(deepest + 1);
}

EntryOutcome ExtractWriter::Write(const ExtractTarget& target) {
  const EntryOutcome outcome = WriteHeld(target);
  if (!HeldFolder::kKeptBetweenFiles) m_chain.clear();
  Tally(outcome);
  return outcome;
}

void ExtractWriter::Finish() {
  Drain();
  m_scheduler.Stop();
}

void ExtractWriter::Tally(EntryOutcome outcome) {
  switch (outcome) {
    case EntryOutcome::Extracted:
      ++m_counts.extracted;
      break;
    case EntryOutcome::Refused:
      ++m_counts.refused;
      break;
    case EntryOutcome::Failed:
      ++m_counts.failed;
      break;
    case EntryOutcome::Handed:
      break;
  }
}

// Into a new file beside the target, moved to its name once whole, so a
// failed extraction leaves what stood there.
EntryOutcome ExtractWriter::WriteHeld(const ExtractTarget& target) {
  const bool small = Small(target);
  // The main thread makes a name or says anything only once every job handed
  // before is done and said: names are taken, and messages come, in the
  // order of the entries, as with one thread.
  if (!(small && m_unnamed && WorkerThreads())) Drain();
  const FoldersOutcome folders = OpenFolders(target);
  if (folders != FoldersOutcome::Held) {
    return folders == FoldersOutcome::Refused ? EntryOutcome::Refused : EntryOutcome::Failed;
  }
  const HeldFolder& folder = target.parts.size() == 1 ? m_top : m_chain.back();
  if (small && m_unnamed && WorkerThreads()) {
    if (Hand(target, folder)) return EntryOutcome::Handed;
    Drain();
  }
  // A file written in one call gets no name until it is whole: no temporary
  // name is made, moved, or left behind even by a kill. A longer one is
  // written under its temporary name, which says whose it is meanwhile.
  if (m_unnamed && small) {
    EntryOutcome outcome;
    if (WriteUnnamed(target, folder, outcome)) return outcome;
    // The system or file system has no such files.
    if (!folder.OutOfDescriptors()) m_unnamed = false;
  }
  return WriteNamed(target, folder, nullptr);
}

// Under a temporary name, from bytes already read where given.
EntryOutcome ExtractWriter::WriteNamed(const ExtractTarget& target, const HeldFolder& folder,
                                       const std::vector<uint8_t>* bytes) {
  std::u16string temporary;
  NewFile out = CreateTemporaryFileIn(folder, target.parts.back(), m_longestName, RandomTemporarySuffix, temporary);
  for (int tries = 1; !out.IsOpen() && tries < kDescriptorTries && folder.OutOfDescriptors(); ++tries) {
    m_scheduler.WaitAll();
    out = CreateTemporaryFileIn(folder, target.parts.back(), m_longestName, RandomTemporarySuffix, temporary);
  }
  if (!out.IsOpen()) {
    Complain(m_console, "cannot create a file beside " + ShownTarget(m_folder, target) + ": " + folder.Error());
    return EntryOutcome::Failed;
  }
  const ForgottenOnReturn registered{folder, temporary};
  if (!Copy(*target.entry, bytes, out)) {
    const std::string reason = LastFileError();
    folder.Remove(temporary);
    WriteFailed(target, reason);
    return EntryOutcome::Failed;
  }
  return Place(target, folder, temporary);
}

// The entry's bytes, read and unscrambled here, go to a worker.
// False when it is to be written here instead: the package could not be
// read (writing it here says why), or such files turned out not to work.
bool ExtractWriter::Hand(const ExtractTarget& target, const HeldFolder& folder) {
  const size_t size = static_cast<size_t>(target.entry->size);
  TakeBack();
  if (m_scheduler.RunDue()) {
    ExtractScheduler::RunStart start;
    while ((start = m_scheduler.BeginRun(folder)) == ExtractScheduler::RunStart::Busy) Drain();
    if (start == ExtractScheduler::RunStart::Failed) return false;
  }
  while (!m_scheduler.Room(size)) {
    m_scheduler.WaitForRoom();
    TakeBack();
  }
  if (!m_unnamed) return false;
  SmallJob& job = m_scheduler.Slot();
  job.bytes.resize(size);
  if (size > 0 && !pak::ReadEntry(m_reads, m_directory, *target.entry, 0, job.bytes.data(), size)) return false;
  job.target = &target;
  m_scheduler.Hand();
  return true;
}

// Says and counts each job handed that is done, oldest first.
void ExtractWriter::TakeBack() {
  while (SmallJob* job = m_scheduler.Done()) {
    Tally(Settle(*job));
    m_scheduler.Release();
  }
}

void ExtractWriter::Drain() {
  m_scheduler.WaitAll();
  TakeBack();
}

// The same words as when the file is written on the main thread.
EntryOutcome ExtractWriter::Settle(SmallJob& job) {
  const ExtractTarget& target = *job.target;
  switch (job.result) {
    case JobResult::Named:
      return EntryOutcome::Extracted;
    case JobResult::Taken:
      Complain(m_console, ExtractRefusal(*target.entry, ShownTarget(m_folder, target) + kTakenDuringExtraction));
      return EntryOutcome::Refused;
    case JobResult::WriteFailed:
      errno = job.error;
      WriteFailed(target, LastFileError());
      return EntryOutcome::Failed;
    case JobResult::Unnamable:
      m_unnamed = false;
      break;
    case JobResult::NoDescriptor:
    case JobResult::NotTried:
      break;
  }
  return WriteNamed(target, *job.held, &job.bytes);
}

// False when the file system cannot make or name such a file; the entry is
// then written the other way, and nothing of this try stands anywhere.
bool ExtractWriter::WriteUnnamed(const ExtractTarget& target, const HeldFolder& folder, EntryOutcome& outcome) {
  NewFile out = folder.CreateUnnamed();
  if (!out.IsOpen()) return false;
  if (!Fill(*target.entry, out)) {
    WriteFailed(target, LastFileError());
    outcome = EntryOutcome::Failed;
    return true;
  }
  const MoveOutcome named = folder.Name(out, target.parts.back());
  if (named == MoveOutcome::Failed) return false;
  // Closing a file that a local file system already took whole cannot lose it.
  out.Close();
  if (named == MoveOutcome::Taken) {
    Complain(m_console, ExtractRefusal(*target.entry, ShownTarget(m_folder, target) + kTakenDuringExtraction));
    outcome = EntryOutcome::Refused;
    return true;
  }
  outcome = EntryOutcome::Extracted;
  return true;
}

// Opens, making what is missing, the folders of target from the top down,
// each from the one above. Those the entry before held stay while each is
// still what stands at its name; from the first that is not, every folder is
// opened anew, so a link in the way, even one made since the checks, refuses
// the entry instead of being followed.
ExtractWriter::FoldersOutcome ExtractWriter::OpenFolders(const ExtractTarget& target) {
  if (!m_top.IsOpen()) {
    if (m_top.OpenTop(m_folderText, true) != FolderOutcome::Opened) {
      Complain(m_console, "cannot make the folder " + QuotedPath(m_folder) + ": " + m_top.Error());
      return FoldersOutcome::Failed;
    }
  }
  const size_t depth = target.parts.size() - 1;
  size_t kept = 0;
  while (kept < m_chain.size() && kept < depth && m_chainNames[kept] == target.parts[kept] &&
         m_chain[kept].StillAt(kept == 0 ? m_top : m_chain[kept - 1], target.parts[kept])) {
    ++kept;
  }
  // Jobs handed hold their folder themselves; the next job starts a run.
  if (kept < m_chain.size() || kept < depth) m_scheduler.NewRun();
  m_chain.resize(kept);
  m_chainNames.resize(kept);
  for (size_t k = kept; k < depth; ++k) {
    const HeldFolder& parent = k == 0 ? m_top : m_chain.back();
    // A folder is made only once the files handed before in its parent are
    // named: a name that folds to the folder's goes first, as on one thread.
    if (m_scheduler.Pending(parent)) Drain();
    HeldFolder child;
    FolderOutcome outcome = parent.OpenChild(target.parts[k], true, child);
    if (outcome == FolderOutcome::Failed && parent.OutOfDescriptors() && m_scheduler.Pending() > 0) {
      Drain();
      outcome = parent.OpenChild(target.parts[k], true, child);
    }
    if (outcome == FolderOutcome::Opened) {
      m_chain.push_back(std::move(child));
      m_chainNames.push_back(target.parts[k]);
      continue;
    }
    // What is said of a folder comes after what was said of the entries before.
    Drain();
    const std::string where = ShownBelow(m_folder, target.parts, k + 1);
    if (outcome == FolderOutcome::Link || outcome == FolderOutcome::NotFolder) {
      Complain(m_console, ExtractRefusal(*target.entry,
                                         where + (outcome == FolderOutcome::Link
                                                      ? " is a link, and links below the folder are never followed"
                                                      : " is not a plain folder any more")));
      return FoldersOutcome::Refused;
    }
    Complain(m_console, "cannot make the folder " + where + ": " + parent.Error());
    return FoldersOutcome::Failed;
  }
  return FoldersOutcome::Held;
}

// The entry's bytes in bounded chunks. False when a read or write failed.
bool ExtractWriter::Fill(const pak::Entry& entry, NewFile& out) {
  if (entry.size < 0 || entry.offset < 0) return false;
  const uint64_t size = static_cast<uint64_t>(entry.size);
  if (size == 0) return true;
  // A small entry is unscrambled where it was read and written from there.
  if (size < ReadAhead::kWindow) {
    uint8_t* bytes = m_reads.Take(static_cast<uint64_t>(entry.offset), static_cast<size_t>(size));
    if (!bytes) return false;
    pak::Unscramble(m_directory, bytes, static_cast<size_t>(size));
    return out.Write(bytes, static_cast<size_t>(size));
  }
  bool ok = true;
  m_chunk.resize(kChunk);
  for (uint64_t done = 0; ok && done < size;) {
    const size_t want = static_cast<size_t>(std::min<uint64_t>(kChunk, size - done));
    ok = pak::ReadEntry(m_reads, m_directory, entry, done, m_chunk.data(), want);
    for (size_t written = 0; ok && written < want; written += kWriteStep) {
      ok = out.Write(m_chunk.data() + written, std::min(kWriteStep, want - written));
    }
    done += want;
  }
  return ok;
}

// Fill, or the bytes given, then close out. False when a read, write or
// close failed.
bool ExtractWriter::Copy(const pak::Entry& entry, const std::vector<uint8_t>* bytes, NewFile& out) {
  const bool filled = bytes ? out.Write(bytes->data(), bytes->size()) : Fill(entry, out);
  return out.Close() && filled;
}

// The name is taken only when free, so no file this run wrote is ever
// replaced, whatever spelling the file system folds it from; --force
// replaces only what stood there at the checks.
EntryOutcome ExtractWriter::Place(const ExtractTarget& target, const HeldFolder& folder,
                                  const std::u16string& temporary) {
  const std::u16string& name = target.parts.back();
  const pak::Entry& entry = *target.entry;
  bool replace = false;
  if (target.replaces) {
    const Child now = folder.Look(name);
    if (now.kind != ChildKind::Missing) {
      if (!(now.identity == target.before)) {
        folder.Remove(temporary);
        Complain(m_console, ExtractRefusal(entry, ShownTarget(m_folder, target) +
                                                      " changed since the checks (this run or another program "
                                                      "wrote there); it is left as it is"));
        return EntryOutcome::Refused;
      }
      replace = true;
    }
  }
  MoveOutcome moved;
  {
    // An interruption must not remove the file once it has its final name.
    InterruptsHeld held;
    moved = folder.Move(temporary, name, replace);
    if (moved == MoveOutcome::Moved) ForgetOnInterrupt(folder, temporary);
  }
  switch (moved) {
    case MoveOutcome::Moved:
      return EntryOutcome::Extracted;
    case MoveOutcome::Taken:
      folder.Remove(temporary);
      Complain(m_console, ExtractRefusal(entry, ShownTarget(m_folder, target) + kTakenDuringExtraction));
      return EntryOutcome::Refused;
    case MoveOutcome::Failed:
      break;
  }
  const std::string reason = folder.Error();
  folder.Remove(temporary);
  WriteFailed(target, reason);
  return EntryOutcome::Failed;
}

// The system's reason, when it gave one, read before anything else could
// change it.
void ExtractWriter::WriteFailed(const ExtractTarget& target, const std::string& reason) {
  Complain(m_console, "writing " + ShownTarget(m_folder, target) + " failed" + (reason.empty() ? "" : ": " + reason));
}

}  // namespace tarnwick
