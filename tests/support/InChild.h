#pragma once
// A piece of a test run in a forked child (POSIX only), for what must not
// touch the test program itself: a lower descriptor limit, another user.
#ifndef _WIN32
#include <functional>
#include <string>

namespace tarnwick::test {

struct ChildRun {
  bool ended = false;  // exited by itself, with code
  int code = -1;
  std::string report;  // what body put in its report
};

// Forks; the child runs body, sends its report back and exits with body's
// return value.
ChildRun RunInChild(const std::function<int(std::string& report)>& body);

// For a child of a test run as root: becomes an ordinary user, so that
// modes and permissions count. False when it could not.
bool BecomeOrdinaryUser();

}  // namespace tarnwick::test
#endif
