#pragma once
// Names the case of a table a failing assertion was checking, printed after
// the failure. Used instead of SCOPED_TRACE: GoogleTest keeps that trace in
// thread-local storage, which on Windows starts a second thread that waits
// for the test thread to end, and 32-bit Wine on user-mode emulation breaks
// a process that has such a thread at its next volume query
// (tools/wine32-emulation shows it in a few lines of C). Assertions here run
// on one thread, so one plain stack is enough.
#include <gtest/gtest.h>

#include <string>

namespace tarnwick::test {

class CaseTrace {
 public:
  CaseTrace(const char* file, int line, std::string what);
  ~CaseTrace();
  CaseTrace(const CaseTrace&) = delete;
  CaseTrace& operator=(const CaseTrace&) = delete;
};

}  // namespace tarnwick::test

#define TARNWICK_CASE_TRACE_NAME2(line) tarnwick_case_trace_##line
#define TARNWICK_CASE_TRACE_NAME(line) TARNWICK_CASE_TRACE_NAME2(line)
#define CASE_TRACE(what)                                                       \
  ::tarnwick::test::CaseTrace TARNWICK_CASE_TRACE_NAME(__LINE__)(__FILE__, __LINE__, \
                                                                (::testing::Message() << (what)).GetString())
