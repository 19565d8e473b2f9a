#pragma once
// Files and bytes done and the rate, redrawn on one line of standard error
// at most ten times a second.
#include <chrono>
#include <cstdint>

#include "cli/common/Console.h"
#include "pack/PackageWriter.h"

namespace tarnwick {

class Progress : public PackObserver {
 public:
  explicit Progress(Console& console) : m_console(console) {}
  void OnMeasured(const EntryTable& table, int64_t totalDataSize) override;
  void OnEntryCopied(int32_t slot, int64_t bytesDoneInPackage) override;
  // Ends the line, if one was drawn.
  void Finish();

 private:
  using Clock = std::chrono::steady_clock;
  Console& m_console;
  int32_t m_files = 0;
  int64_t m_bytes = 0;
  Clock::time_point m_start;
  Clock::time_point m_lastDrawn;
  bool m_drawn = false;
};

}  // namespace tarnwick
