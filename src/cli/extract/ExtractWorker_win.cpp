#include "cli/extract/ExtractWorker.h"

namespace tarnwick {

// No worker thread in a Windows build: every entry is written on the main thread.
struct ExtractWorker::Shared {
  SmallJob slot;
};

ExtractWorker::ExtractWorker() : m_shared(new Shared) {}
ExtractWorker::~ExtractWorker() = default;
bool ExtractWorker::Start() { return false; }
size_t ExtractWorker::SpareDescriptors() { return static_cast<size_t>(-1); }
bool ExtractWorker::Running() const { return false; }
size_t ExtractWorker::Pending() const { return 0; }
size_t ExtractWorker::PendingBytes() const { return 0; }
SmallJob& ExtractWorker::Slot() { return m_shared->slot; }
void ExtractWorker::Hand() {}
void ExtractWorker::Wait(size_t) {}
SmallJob* ExtractWorker::Oldest(bool) { return nullptr; }
void ExtractWorker::Release() {}
void ExtractWorker::Stop() {}

}  // namespace tarnwick
