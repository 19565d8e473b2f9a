#pragma once
#include <string>

namespace tarnwick {

// Takes lines of text one at a time: the entry table shows each added entry
// this way, in the main window's file list or nowhere.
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
