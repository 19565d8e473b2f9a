#pragma once
// Keeps the main window painted and answering while a package is written,
// with the share done after its caption ("Tarnwick (ver 1.1) 45%"), and puts
// the caption back exactly as it was when the pack ends, however it ends.
#include <chrono>
#include <cstdint>
#include <string>

#include "pack/PackageWriter.h"
#include "platform/Dialog.h"

namespace tarnwick {

class PackProgress : public PackObserver {
 public:
  // Answers at the first step, then at most once per interval: each answer
  // asks the system for its messages, which costs when the steps are small.
  explicit PackProgress(DialogWindow& window,
                        std::chrono::milliseconds interval = std::chrono::milliseconds(20));
  ~PackProgress() override;
  PackProgress(const PackProgress&) = delete;
  PackProgress& operator=(const PackProgress&) = delete;

  void OnEntryMeasured(int32_t slot) override;
  void OnMeasured(const EntryTable& table, int64_t totalDataSize) override;
  void OnBytesCopied(int64_t bytesDoneInPackage) override;
  void OnEntryCopied(int32_t slot, int64_t bytesDoneInPackage) override;

  // The share of the work done, 0 to 100: every entry counts as a small file's
  // bytes besides its own, since opening one costs as much as reading that.
  static int Percent(int64_t bytesDone, int32_t entriesDone, int64_t totalBytes, int32_t entries);

 private:
  void Show();
  void Answer();

  DialogWindow& m_window;
  const std::u16string m_caption;
  const std::chrono::milliseconds m_interval;
  std::chrono::steady_clock::time_point m_lastAnswer{};
  bool m_answered = false;
  int64_t m_totalBytes = 0;
  int32_t m_entries = 0;
  int64_t m_bytesDone = 0;
  int32_t m_entriesDone = 0;
  int m_shownPercent = -1;
};

}  // namespace tarnwick
