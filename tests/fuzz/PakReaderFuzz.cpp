// libFuzzer harness over the package reader and the extraction name rules:
// any bytes must give a directory or a Problem, never a crash, a read out of
// bounds or a leak; every name the rules accept must stay below the folder.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "cli/ExtractName.h"
#include "reader/PakReader.h"

using namespace tarnwick;

namespace {

class CheckedSource : public pak::ByteSource {
 public:
  CheckedSource(const uint8_t* data, size_t size) : m_inner(data, size) {}
  uint64_t Size() const override { return m_inner.Size(); }
  bool ReadAt(uint64_t offset, uint8_t* out, size_t size) override {
    if (offset > Size() || size > Size() - offset) std::abort();
    return m_inner.ReadAt(offset, out, size);
  }

 private:
  pak::MemorySource m_inner;
};

void CheckName(const std::u16string& name) {
  const ExtractName checked = CheckExtractName(name);
  if (!checked.refusal.empty()) return;
  if (checked.parts.empty()) std::abort();
  for (const std::u16string& part : checked.parts) {
    if (part.empty() || part == u"." || part == u".." || part.find(u':') != std::u16string::npos ||
        part.find(u'\\') != std::u16string::npos || part.find(u'/') != std::u16string::npos) {
      std::abort();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CheckedSource source(data, size);
  pak::Directory directory;
  const pak::Problem directoryProblem = pak::ReadDirectory(source, directory);
  pak::Describe(directoryProblem);
  if (directoryProblem) return 0;
  if (directory.entries.size() != static_cast<size_t>(directory.count)) std::abort();
  for (const pak::Entry& entry : directory.entries) CheckName(entry.name);

  const pak::Problem layoutProblem = pak::CheckLayout(directory, source.Size());
  pak::Describe(layoutProblem);
  std::vector<uint8_t> buffer;
  for (const pak::Entry& entry : directory.entries) {
    // A verified package gives every entry whole; an unverified one may refuse.
    const size_t want = entry.size > 0 ? static_cast<size_t>(entry.size) % 4096 : 0;
    buffer.resize(want);
    const bool read = pak::ReadEntry(source, directory, entry, 0, buffer.data(), want);
    if (!layoutProblem && !read) std::abort();
  }
  return 0;
}
