/*
 * Implements the console on C streams for output and on /dev/tty for hidden questions, which
 * therefore work with standard input redirected. Write errors are kept as they happen and told
 * only by FinishOut, which closes standard output, so nothing may be written after it. The saved
 * terminal settings are shared with a signal handler, and AskHidden sets and clears them in a
 * fixed order around the prompt.
 */
#include <fcntl.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <system_error>

#include "cli/common/Console.h"
#include "cli/common/PathText.h"
#include "platform/Text.h"

namespace tarnwick {

namespace {

// Restored if the prompt is interrupted, so the shell does not stay silent.
int g_ttyFd = -1;
// Global because a signal handler is given nothing but the signal number.
struct termios g_savedTty;

// Raising the signal again under its default action lets the process end by that signal, as its
// parent expects to see.
extern "C" void RestoreTtyAndRaise(int signal) {
  if (g_ttyFd >= 0) tcsetattr(g_ttyFd, TCSAFLUSH, &g_savedTty);
  ::signal(signal, SIG_DFL);
  ::raise(signal);
}

class PosixConsole : public Console {
 public:
  void Out(const std::string& text) override {
    m_wrote = true;
    errno = 0;
    // Only the first error is kept, since later ones tend to follow from it.
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() && !m_outError) m_outError = ErrnoOr(EIO);
  }
  // A full disk or a closed stdout must not pass for a complete listing.
  bool FinishOut(std::string& reason) override {
    // With nothing written there is nothing to lose, and stdout stays open. A second call must not
    // reach fclose again, so it repeats the stored answer.
    if (!m_wrote || m_finished) return Finished(reason);
    m_finished = true;
    errno = 0;
    if (std::fflush(stdout) != 0 && !m_outError) m_outError = ErrnoOr(EIO);
    // The stream's error flag carries no errno, hence the general EIO.
    if (std::ferror(stdout) && !m_outError) m_outError = EIO;
    errno = 0;
    // Closing can still report a write error that flushing did not, as on a network file system.
    if (std::fclose(stdout) != 0 && !m_outError) m_outError = ErrnoOr(EIO);
    if (!m_outError) return true;
    reason = std::generic_category().message(m_outError);
    return false;
  }
  void Err(const std::string& text) override {
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
  }
  bool ErrIsTerminal() override { return isatty(fileno(stderr)) != 0; }
  bool OutIsTerminal() override { return isatty(fileno(stdout)) != 0; }

 private:
  static int ErrnoOr(int fallback) { return errno ? errno : fallback; }
  bool Finished(std::string& reason) const {
    if (m_outError) reason = std::generic_category().message(m_outError);
    return m_outError == 0;
  }
  bool m_wrote = false;
  bool m_finished = false;
  int m_outError = 0;

 public:

  bool ReadInputLine(std::string& line) override { return ReadStandardInputLine(line); }
  bool IsStandardInput(const std::u16string& path) override { return PathIsStandardInput(path); }

  bool AskHidden(const std::string& prompt, std::u16string& answer) override {
    const int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    struct termios quiet;
    if (tcgetattr(fd, &g_savedTty) != 0) {
      close(fd);
      return false;
    }
    quiet = g_savedTty;
    quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);
    // The Enter key's newline is still shown, so later output starts on its own line.
    quiet.c_lflag |= ECHONL;
    // Set only once g_savedTty is filled, and before the handlers go in and echo goes off, so an
    // interrupt finds valid settings to restore.
    g_ttyFd = fd;
    struct sigaction restore = {}, oldInt = {}, oldTerm = {};
    restore.sa_handler = RestoreTtyAndRaise;
    sigaction(SIGINT, &restore, &oldInt);
    sigaction(SIGTERM, &restore, &oldTerm);
    bool ok = write(fd, prompt.data(), prompt.size()) == static_cast<ssize_t>(prompt.size()) &&
              tcsetattr(fd, TCSAFLUSH, &quiet) == 0;
    std::string line;
    char c = 0;
    ssize_t got = 0;
    while (ok && (got = read(fd, &c, 1)) == 1 && c != '\n') line += c;
    // got is 1 only if the loop stopped at a newline; end of input or a read error before that
    // makes the answer fail.
    ok = ok && got == 1;
    tcsetattr(fd, TCSAFLUSH, &g_savedTty);
    sigaction(SIGINT, &oldInt, nullptr);
    sigaction(SIGTERM, &oldTerm, nullptr);
    // Cleared before the close, so the handler cannot act on a closed descriptor.
    g_ttyFd = -1;
    close(fd);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    answer = Utf8ToUtf16(line);
    return ok;
  }
};

}  // namespace

std::unique_ptr<Console> MakeSystemConsole() { return std::make_unique<PosixConsole>(); }

bool NamesStandardInput(const std::u16string& path) {
  return path == u"/dev/stdin" || path == u"/dev/fd/0" || path == u"/proc/self/fd/0";
}

OutputName ClassifyOutput(const std::u16string& output) {
  // Tested first, because as a path "-" would become a file of that name in the current folder.
  if (output == u"-") return OutputName::StandardOutput;
  const std::string path = AbsoluteLexical(ToFsPath(output)).generic_string();
  const std::string pid = std::to_string(getpid());
  for (const std::string& fds : {std::string("/dev/fd/"), std::string("/proc/self/fd/"),
                                 std::string("/proc/thread-self/fd/"), "/proc/" + pid + "/fd/"}) {
    // The exact match must come before the prefix test: "/dev/fd/1" is standard output, while
    // "/dev/fd/12" is another stream.
    if (path == fds + "1") return OutputName::StandardOutput;
    if (path.compare(0, fds.size(), fds) == 0) return OutputName::OtherStream;
  }
  if (path == "/dev/stdout") return OutputName::StandardOutput;
  if (path == "/dev/stdin" || path == "/dev/stderr") return OutputName::OtherStream;
  return OutputName::File;
}

std::u16string StandardOutputPath() { return u"/dev/stdout"; }

}  // namespace tarnwick
