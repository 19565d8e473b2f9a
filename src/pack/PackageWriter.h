#pragma once
// Turns the entry table into a package on a sink. Two passes: the first
// measures every source (from its name where the system allows) and takes the
// one size used everywhere after (header total, record, offsets, bytes
// copied); the second opens each source read-only, copies its bytes in
// bounded chunks and checks that it still has exactly that size and was not
// written to since it was measured. A failure names the first source that
// cannot be opened, as a first pass that opened every source would.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "entries/EntryTable.h"
#include "pack/ByteSink.h"
#include "pack/PackOutcome.h"

namespace tarnwick {

constexpr size_t kCopyChunkSize = 256 * 1024;

// Moves the stream to its end, takes that position as the length, moves it
// back to the start. -1 when the stream cannot be measured.
int64_t GetFileLength(FILE* stream);

// Hooks for progress display, and for tests that change a source mid-pack.
// Between two calls lies at most one source's open or one chunk's copy, so
// a window can go on answering from them.
class PackObserver {
 public:
  virtual ~PackObserver() = default;
  virtual void OnEntryMeasured(int32_t /*slot*/) {}
  virtual void OnMeasured(const EntryTable&, int64_t /*totalDataSize*/) {}
  virtual void OnBytesCopied(int64_t /*bytesDoneInPackage*/) {}
  virtual void OnEntryCopied(int32_t /*slot*/, int64_t /*bytesDoneInPackage*/) {}
};

struct PackJob {
  const EntryTable& entries;
  int32_t key = 0;  // MakePackKey of the password
  // Where the package will finally stand: a listed file that is that file
  // (under any spelling) is refused before anything is written.
  std::u16string destinationPath;
  PackObserver* observer = nullptr;
};

struct PackJobResult {
  PackOutcome outcome;
  // By slot, slot 0 unused: each source's size as measured, as far as the
  // measuring got, so a pack that stopped there holds fewer.
  std::vector<int32_t> fileSizes;
  // The names' UTF-16 units with their terminators; 0 unless every source
  // was measured and the package fits.
  int32_t nameUnits = 0;

  bool Succeeded() const { return outcome.Succeeded(); }
};

PackJobResult WritePackage(ByteSink& sink, const PackJob& job);

// The first listed file that is the file now at destinationPath (under any
// spelling), so that a pack can be refused before anything is asked; empty
// when none is, or nothing stands there. The writer checks again.
std::u16string ListedDestination(const EntryTable& table, const std::u16string& destinationPath);

}  // namespace tarnwick
