/*
 * Turns the writer's callbacks into a percentage after the window's caption and into regular calls
 * to KeepAnswering. OnMeasured sets the totals that Percent divides by, so it has to come before
 * the copy callbacks. Those store the new position and go through Show, which touches the caption
 * only when the percentage changes and then ends in Answer.
 */
#include "ui/PackProgress.h"

#include <string>

#include "platform/Text.h"

namespace tarnwick {

namespace {
constexpr int64_t kEntryWork = 4096;
}  // namespace

PackProgress::PackProgress(DialogWindow& window, std::chrono::milliseconds interval)
    : m_window(window), m_caption(window.GetCaption()), m_interval(interval) {}

PackProgress::~PackProgress() {
  // Still -1 when Show never ran: the caption was not changed then.
  if (m_shownPercent >= 0) m_window.SetCaption(m_caption);
}

int PackProgress::Percent(int64_t bytesDone, int32_t entriesDone, int64_t totalBytes, int32_t entries) {
  // Two entries of 4096 bytes each make 16384; with the first copied, (4096 + 4096) * 100 / 16384
  // gives 50.
  const int64_t total = totalBytes + kEntryWork * entries;
  if (total <= 0) return 100;
  return static_cast<int>((bytesDone + kEntryWork * entriesDone) * 100 / total);
}

void PackProgress::OnEntryMeasured(int32_t) { Answer(); }

void PackProgress::OnMeasured(const EntryTable& table, int64_t totalDataSize) {
  m_entries = table.m_entryCount;
  m_totalBytes = totalDataSize;
  Show();
}

void PackProgress::OnBytesCopied(int64_t bytesDoneInPackage) {
  m_bytesDone = bytesDoneInPackage;
  Show();
}

void PackProgress::OnEntryCopied(int32_t slot, int64_t bytesDoneInPackage) {
  m_entriesDone = slot;
  m_bytesDone = bytesDoneInPackage;
  Show();
}

void PackProgress::Show() {
  const int percent = Percent(m_bytesDone, m_entriesDone, m_totalBytes, m_entries);
  if (percent != m_shownPercent) {
    m_shownPercent = percent;
    m_window.SetCaption(m_caption + u" " + Utf8ToUtf16(std::to_string(percent)) + u"%");
  }
  Answer();
}

void PackProgress::Answer() {
  const auto now = std::chrono::steady_clock::now();
  if (m_answered && now - m_lastAnswer < m_interval) return;
  m_answered = true;
  m_lastAnswer = now;
  m_window.KeepAnswering();
}

}  // namespace tarnwick
