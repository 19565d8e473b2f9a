/*
 * Keeps a stack of the cases being checked, pushed by each CaseTrace and popped when it ends; a
 * GoogleTest listener prints the stack for each failed assertion.
 */
#include "support/CaseTrace.h"

#include <cstdio>
#include <vector>

namespace tarnwick::test {
namespace {

struct Entry {
  const char* file;
  int line;
  std::string what;
};

std::vector<Entry>& Stack() {
  static std::vector<Entry> stack;
  return stack;
}

// Printed after GoogleTest's own report of the failure, innermost case first.
class CasePrinter : public ::testing::EmptyTestEventListener {
  void OnTestPartResult(const ::testing::TestPartResult& result) override {
    if (!result.failed()) return;
    const std::vector<Entry>& stack = Stack();
    for (auto entry = stack.rbegin(); entry != stack.rend(); ++entry) {
      std::printf("%s:%d: in the case: %s\n", entry->file, entry->line, entry->what.c_str());
    }
    std::fflush(stdout);
  }
};

// The listener list takes ownership of the printer and deletes it.
const bool kPrinterAdded = [] {
  ::testing::UnitTest::GetInstance()->listeners().Append(new CasePrinter);
  return true;
}();

}  // namespace

CaseTrace::CaseTrace(const char* file, int line, std::string what) {
  (void)kPrinterAdded;
  Stack().push_back({file, line, std::move(what)});
}

// Pops the last entry, whichever trace put it there, so traces must end in reverse order of
// construction, as scoped locals do.
CaseTrace::~CaseTrace() { Stack().pop_back(); }

}  // namespace tarnwick::test
