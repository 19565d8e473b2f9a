/*
 * Runs a function in a forked child, reads its report from a pipe until the child's end closes,
 * and then collects its exit code. A failed pipe or fork returns a ChildRun with ended still
 * false.
 */
#ifndef _WIN32
#include "support/InChild.h"

#include <sys/wait.h>
#include <grp.h>
#include <unistd.h>

#include <cerrno>

namespace tarnwick::test {

ChildRun RunInChild(const std::function<int(std::string& report)>& body) {
  ChildRun run;
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) return run;
  const pid_t child = fork();
  if (child < 0) {
    close(pipeEnds[0]);
    close(pipeEnds[1]);
    return run;
  }
  if (child == 0) {
    close(pipeEnds[0]);
    std::string report;
    const int code = body(report);
    for (size_t sent = 0; sent < report.size();) {
      const ssize_t n = write(pipeEnds[1], report.data() + sent, report.size() - sent);
      if (n <= 0) break;
      sent += static_cast<size_t>(n);
    }
    // No exit handlers: they belong to the test program.
    _exit(code);
  }
  // Without this the parent would hold a write end itself and read would never report the end.
  close(pipeEnds[1]);
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(pipeEnds[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    run.report.append(buffer, static_cast<size_t>(n));
  }
  close(pipeEnds[0]);
  // Waiting comes after reading: a report larger than the pipe holds would otherwise block both
  // processes.
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  run.ended = WIFEXITED(status);
  if (run.ended) run.code = WEXITSTATUS(status);
  return run;
}

bool BecomeOrdinaryUser() {
  if (geteuid() != 0) return true;
  // nobody, as most systems number it.
  const gid_t group = 65534;
  const uid_t user = 65534;
  // The user id goes last, since without root the groups could no longer be changed.
  return setgroups(0, nullptr) == 0 && setgid(group) == 0 && setuid(user) == 0 && geteuid() == user;
}

}  // namespace tarnwick::test
#endif
