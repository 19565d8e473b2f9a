/*
 * Starts a program with fork and execv and follows it by polling, and watches a folder for a new
 * name through inotify. The child's standard error goes to a file in its folder, which Err reads
 * and the destructor removes. Running is the one place that reaps the child and records how it
 * ended. Signal, Wait and the destructor ask it before they kill, so a pid already reaped is not
 * signalled.
 */
#ifndef _WIN32
#include "support/ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <thread>

namespace tarnwick::test {

namespace fs = std::filesystem;

ChildProcess::ChildProcess(const fs::path& program, const std::vector<std::string>& args, const fs::path& folder,
                           const fs::path& inputFile)
    : m_errFile(folder / ".child-stderr") {
  std::vector<std::string> all = {program.string()};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // The pointers lead into the strings of all, which must not change from here on; execv needs the
  // null that ends the list.
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  const std::string in = inputFile.empty() ? "/dev/null" : inputFile.string();
  const std::string err = m_errFile.string();
  m_pid = fork();
  if (m_pid == 0) {
    // Signals the test harness ignores or blocks must reach the program as usual.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) signal(s, SIG_DFL);
    const int inFd = open(in.c_str(), O_RDONLY);
    const int outFd = open("/dev/null", O_WRONLY);
    const int errFd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // The files are opened before chdir, so a relative inputFile counts from the test's own
    // directory, while a relative program path counts from folder. Exit code 126 means this setup
    // failed, 127 that execv did.
    if (chdir(folder.c_str()) != 0 || inFd < 0 || outFd < 0 || errFd < 0 || dup2(inFd, 0) < 0 ||
        dup2(outFd, 1) < 0 || dup2(errFd, 2) < 0) {
      _exit(126);
    }
    execv(argv[0], argv.data());
    _exit(127);
  }
}

ChildProcess::~ChildProcess() {
  if (Running()) {
    kill(m_pid, SIGKILL);
    Wait(10);
  }
  std::error_code ignored;
  fs::remove(m_errFile, ignored);
}

bool ChildProcess::Running() {
  // After a failed fork m_pid is -1, and kill with -1 would signal every process the user may
  // reach; this test keeps callers from that.
  if (m_pid <= 0 || exited || endSignal) return false;
  int status = 0;
  const pid_t done = waitpid(m_pid, &status, WNOHANG);
  // 0 means the child still runs. An error, -1, counts as not running and leaves exited and
  // endSignal unset.
  if (done != m_pid) return done == 0;
  if (WIFEXITED(status)) {
    exited = true;
    exitCode = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    endSignal = WTERMSIG(status);
  }
  return false;
}

void ChildProcess::Signal(int signal) {
  if (Running()) kill(m_pid, signal);
}

bool ChildProcess::Wait(double seconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (Running()) {
    if (std::chrono::steady_clock::now() > end) {
      kill(m_pid, SIGKILL);
      while (Running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

std::string ChildProcess::Err() const {
  std::ifstream in(m_errFile);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

FolderWatch::FolderWatch(const fs::path& folder) {
  m_fd = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  // IN_MOVED_TO also catches a file written elsewhere and renamed into the folder.
  if (m_fd >= 0 && inotify_add_watch(m_fd, folder.c_str(), IN_CREATE | IN_MOVED_TO) < 0) {
    close(m_fd);
    m_fd = -1;
  }
}

FolderWatch::~FolderWatch() {
  if (m_fd >= 0) close(m_fd);
}

bool FolderWatch::WaitForName(const std::string& prefix, const std::string& suffix, double seconds,
                              std::string& name) {
  if (m_fd < 0) return false;
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  alignas(inotify_event) char buffer[4096];
  while (std::chrono::steady_clock::now() < end) {
    pollfd p = {m_fd, POLLIN, 0};
    if (poll(&p, 1, 10) <= 0) continue;
    const ssize_t got = read(m_fd, buffer, sizeof buffer);
    // One read can return several events, each followed by len bytes of padded name. A failed read
    // gives -1 and skips the loop.
    for (ssize_t at = 0; at < got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      const std::string seen = event->len ? event->name : "";
      // The length test keeps prefix and suffix from sharing characters: with "ab" and "b", the
      // name "ab" does not match.
      if (seen.size() >= prefix.size() + suffix.size() && seen.compare(0, prefix.size(), prefix) == 0 &&
          seen.compare(seen.size() - suffix.size(), suffix.size(), suffix) == 0) {
        name = seen;
        return true;
      }
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  }
  return false;
}

}  // namespace tarnwick::test
#endif
