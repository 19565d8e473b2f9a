// libFuzzer harness over the package reader, the package object and the
// extraction name rules: any bytes must give a directory or a Problem, never
// a crash, a read out of bounds or a leak; the package object must agree with
// the reader, find every name it holds at its first occurrence and read what
// the reader reads; every name the rules accept must stay below the folder.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "cli/extract/ExtractName.h"
#include "reader/PakReader.h"
#include "reader/Package.h"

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

bool SameSeparated(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const char x = a[i] == '/' ? '\\' : a[i], y = b[i] == '/' ? '\\' : b[i];
    if (x != y) return false;
  }
  return true;
}

void CheckPackage(const uint8_t* data, size_t size, bool verified) {
  CheckedSource source(data, size);
  pak::Package package;
  const pak::Problem problem = package.Open(source);
  if (static_cast<bool>(problem) == verified) std::abort();
  // Any bytes as a name, even on a package that did not open.
  const std::string_view tail(reinterpret_cast<const char*>(data) + size / 2, size - size / 2);
  const int32_t found = package.Find(tail, size % 2 == 1);
  if (found < -1 || found >= package.Count()) std::abort();
  if (problem) {
    if (package.Count() != 0) std::abort();
    return;
  }
  std::vector<uint8_t> whole, direct;
  for (int32_t i = 0; i < package.Count(); ++i) {
    const std::string_view name = package.Name(i);
    const int32_t exact = package.Find(name);
    const int32_t blind = package.Find(name, true);
    if (exact < 0 || exact > i || !SameSeparated(package.Name(exact), name)) std::abort();
    if (blind < 0 || blind > exact) std::abort();
    const pak::Entry& entry = package.GetDirectory().entries[static_cast<size_t>(i)];
    if (entry.size > 4096) continue;
    if (!package.ReadAll(i, whole)) std::abort();
    direct.resize(whole.size());
    if (!pak::ReadEntry(source, package.GetDirectory(), entry, 0, direct.data(), direct.size()) || direct != whole) {
      std::abort();
    }
    uint8_t byte;
    if (package.Read(i, static_cast<uint64_t>(entry.size), &byte, 1)) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CheckedSource source(data, size);
  pak::Directory directory;
  const pak::Problem directoryProblem = pak::ReadDirectory(source, directory);
  pak::Describe(directoryProblem);
  if (directoryProblem) {
    CheckPackage(data, size, false);
    return 0;
  }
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
  CheckPackage(data, size, !layoutProblem);
  return 0;
}
