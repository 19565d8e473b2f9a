#pragma once
// Where the writer puts the package. The file adapter is a thin layer, so a
// test can put a failing or recording sink in its place.
#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace tarnwick {

class ByteSink {
 public:
  virtual ~ByteSink() = default;
  virtual bool Write(const uint8_t* data, size_t size) = 0;
  virtual bool Flush() = 0;
};

class StdioSink : public ByteSink {
 public:
  explicit StdioSink(FILE* stream) : m_stream(stream) {}
  bool Write(const uint8_t* data, size_t size) override {
    return size == 0 || std::fwrite(data, 1, size, m_stream) == size;
  }
  bool Flush() override { return std::fflush(m_stream) == 0; }

 private:
  FILE* m_stream;
};

}  // namespace tarnwick
