/*
 * Draws packing progress over itself on one line: OnMeasured sets the totals and the clock and
 * must come first, OnEntryCopied redraws, Finish ends the line.
 */
#include "cli/pack/Progress.h"

#include <cstdio>

namespace tarnwick {

namespace {

std::string Mebibytes(double bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f MiB", bytes / (1024.0 * 1024.0));
  return text;
}

}  // namespace

void Progress::OnMeasured(const EntryTable& table, int64_t totalDataSize) {
  m_files = table.m_entryCount;
  m_bytes = totalDataSize;
  m_start = Clock::now();
  m_lastDrawn = m_start;
}

void Progress::OnEntryCopied(int32_t slot, int64_t bytesDoneInPackage) {
  const Clock::time_point now = Clock::now();
  // The last slot is drawn however recent the previous redraw, so the line ends on the full count.
  if (slot != m_files && now - m_lastDrawn < std::chrono::milliseconds(100)) return;
  m_lastDrawn = now;
  const double seconds = std::chrono::duration<double>(now - m_start).count();
  const double rate = seconds > 0 ? static_cast<double>(bytesDoneInPackage) / seconds : 0;
  // The carriage return goes back to the line's start; the trailing spaces cover what a slightly
  // longer earlier text left behind.
  m_console.Err("\r" + std::to_string(slot) + "/" + std::to_string(m_files) + " files, " +
                Mebibytes(static_cast<double>(bytesDoneInPackage)) + " of " + Mebibytes(static_cast<double>(m_bytes)) +
                ", " + Mebibytes(rate) + "/s   ");
  m_drawn = true;
}

void Progress::Finish() {
  if (m_drawn) m_console.Err("\n");
  m_drawn = false;
}

}  // namespace tarnwick
