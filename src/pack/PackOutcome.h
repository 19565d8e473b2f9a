#pragma once
// What packing ends in. Only the pack command shows it, as a message box.
#include <string>
#include <utility>

namespace tarnwick {

enum class PackResult {
  Success,
  SourceMissing,        // a listed file cannot be opened
  SourceChanged,        // a listed file yielded fewer or more bytes than measured
  SourceUnreadable,     // reading a listed file failed (an I/O error, a range locked by another program)
  SourceIsDestination,  // a listed file is the package being written
  TooLarge,             // a source of 2 GiB or more, or a package reaching 2^31 bytes
  WriteFailed,          // a write, flush or close of the package failed
  InvalidName,          // the package cannot be created or replaced at its path
};

struct PackOutcome {
  PackResult result = PackResult::Success;
  std::u16string path;  // the listed file concerned, where there is one
  std::string reason;   // the system's word on a failed write or move, where it gave one

  bool Succeeded() const { return result == PackResult::Success; }
  static PackOutcome Fail(PackResult result, std::u16string path = {}, std::string reason = {}) {
    return {result, std::move(path), std::move(reason)};
  }
};

// The user's message for an outcome: "打包成功！" for success.
std::u16string PackOutcomeMessage(const PackOutcome& outcome);

}  // namespace tarnwick
