#pragma once
#include <string>

namespace tarnwick {

// Where the entry table shows one line per added entry: the sorted file list
// in the main window, or anything else that takes a line of text.
class LineSink {
 public:
  virtual ~LineSink() = default;
  virtual void AddLine(const std::u16string& line) = 0;
};

// For callers that keep no list (tools, tests that only look at the table).
class NullLineSink : public LineSink {
 public:
  void AddLine(const std::u16string&) override {}
};

}  // namespace tarnwick
