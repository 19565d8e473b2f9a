#pragma once
// A package file as the reader's byte source; reads only what is asked for,
// so listing or extracting a large package stays small in memory.
#include <cstdio>
#include <string>

#include "cli/Console.h"
#include "cli/ExitCodes.h"
#include "reader/PakReader.h"

namespace tarnwick {

class FileSource : public pak::ByteSource {
 public:
  FileSource() = default;
  ~FileSource() override;
  FileSource(const FileSource&) = delete;
  FileSource& operator=(const FileSource&) = delete;

  // A regular file only: notRegular tells a FIFO, device or folder from a
  // file that cannot be read.
  bool Open(const std::u16string& path, bool& notRegular);
  uint64_t Size() const override { return m_size; }
  bool ReadAt(uint64_t offset, uint8_t* out, size_t size) override;
  FILE* Stream() const { return m_stream; }

 private:
  FILE* m_stream = nullptr;
  uint64_t m_size = 0;
  int64_t m_position = -1;  // where the stream stands, -1 when unknown
};

// Opens the package at path and reads its directory, with the whole layout
// checked when verify is set. On a failure says why on the console and
// returns the exit code; kExitOk otherwise.
ExitCode OpenPackage(const std::u16string& path, bool verify, Console& console, FileSource& source,
                     pak::Directory& directory);

}  // namespace tarnwick
