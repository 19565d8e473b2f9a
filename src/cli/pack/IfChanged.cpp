#include "cli/pack/IfChanged.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "pack/ByteSink.h"
#include "pack/PackageWriter.h"
#include "platform/Files.h"

namespace tarnwick {

namespace {

// Refusing a write stops the writer at the first byte that differs.
class ComparingSink : public ByteSink {
 public:
  explicit ComparingSink(ReadOnlyFile& package) : m_package(package), m_held(kCopyChunkSize) {}

  bool Write(const uint8_t* data, size_t size) override {
    while (size > 0) {
      if (m_at == m_count && !Refill()) return Differ();
      const size_t n = std::min(size, m_count - m_at);
      if (std::memcmp(data, m_held.data() + m_at, n) != 0) return Differ();
      m_at += n;
      data += n;
      size -= n;
    }
    return true;
  }
  bool Flush() override { return true; }

  // After the last write: the package ends there too.
  bool AtEnd() { return !m_differs && m_at == m_count && !Refill(); }
  bool Differs() const { return m_differs; }

 private:
  // A package that cannot be read is one to write anew.
  bool Refill() {
    const int64_t got = m_package.Read(m_held.data(), m_held.size());
    if (got <= 0) return false;
    m_at = 0;
    m_count = static_cast<size_t>(got);
    return true;
  }
  bool Differ() {
    m_differs = true;
    return false;
  }

  ReadOnlyFile& m_package;
  std::vector<uint8_t> m_held;
  size_t m_at = 0;
  size_t m_count = 0;
  bool m_differs = false;
};

}  // namespace

PackOutcome CompareWithPackage(const PackJob& job, bool& same) {
  same = false;
  ReadOnlyFile package;
  if (!package.Open(job.destinationPath)) return {};
  ComparingSink sink(package);
  const PackOutcome outcome = WritePackage(sink, job).outcome;
  if (sink.Differs()) return {};
  if (!outcome.Succeeded()) return outcome;
  same = sink.AtEnd();
  return {};
}

}  // namespace tarnwick
