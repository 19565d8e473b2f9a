#pragma once
// A built program run as a child that a test can signal and wait on with a
// time limit (POSIX only): for interruptions and for inputs that could hang.
#ifndef _WIN32
#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace tarnwick::test {

class ChildProcess {
 public:
  // Starts program with args in folder; standard input from inputFile (or
  // nothing), standard output and error to files of their own.
  ChildProcess(const std::filesystem::path& program, const std::vector<std::string>& args,
               const std::filesystem::path& folder, const std::filesystem::path& inputFile = {});
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool Running();
  void Signal(int signal);
  // Waits up to seconds; on time out kills the child and returns false.
  bool Wait(double seconds);

  bool exited = false;    // ended by exit, with exitCode
  int exitCode = -1;
  int endSignal = 0;      // ended by this signal
  std::string Err() const;

 private:
  pid_t m_pid = -1;
  std::filesystem::path m_errFile;
};

// Waits until a file whose name starts with prefix and ends in suffix
// appears in folder (watched from construction on); false after seconds.
class FolderWatch {
 public:
  explicit FolderWatch(const std::filesystem::path& folder);
  ~FolderWatch();
  bool WaitForName(const std::string& prefix, const std::string& suffix, double seconds, std::string& name);

 private:
  int m_fd = -1;
};

}  // namespace tarnwick::test
#endif
