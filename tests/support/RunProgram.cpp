/*
 * Starts a child program with its three standard streams tied to files in a temporary folder,
 * waits for it, and returns its exit code and text. Files instead of pipes let the child write any
 * amount while the parent simply waits. The two platform halves differ in how arguments travel:
 * one quoted command line on Windows, an array of byte strings elsewhere. The temporary folder
 * must outlive the child and the reading of both output files, so each runner holds it until it
 * returns.
 */
#include "support/RunProgram.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "support/TempDir.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#endif

namespace tarnwick::test {

namespace fs = std::filesystem;

namespace {

// Goes through raw bytes, so line endings and zero bytes arrive as the child wrote them. A file
// that was not created gives an empty string.
std::string ReadText(const fs::path& path) {
  const std::vector<uint8_t> bytes = ReadAll(path);
  return std::string(bytes.begin(), bytes.end());
}

}  // namespace

#ifdef _WIN32

namespace {

// The quoting that CommandLineToArgvW and the C runtime undo.
std::wstring Quote(const std::u16string& arg) {
  std::wstring out = L"\"";
  size_t backslashes = 0;
  for (char16_t c : arg) {
    // Backslashes are held back until the next character shows whether they stand before a quote,
    // because only there do they need doubling.
    if (c == u'\\') {
      ++backslashes;
      continue;
    }
    // One backslash before a quote becomes 1 * 2 + 1 = 3 backslashes and the quote; one before a
    // letter stays single.
    out.append(c == u'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    out += static_cast<wchar_t>(c);
  }
  out.append(backslashes * 2, L'\\');
  return out + L"\"";
}

HANDLE Inheritable(const fs::path& path, bool write) {
  // TRUE marks the handle as inheritable; without it the child could not use it as a standard
  // stream.
  SECURITY_ATTRIBUTES security = {sizeof security, nullptr, TRUE};
  return CreateFileW(path.c_str(), write ? GENERIC_WRITE : GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                     &security, write ? CREATE_ALWAYS : OPEN_EXISTING, 0, nullptr);
}

}  // namespace

ProgramRun RunProgram(const fs::path& program, const std::vector<std::u16string>& args, const std::string& input,
                      const fs::path& workFolder) {
  TempDir streams;
  std::ofstream(streams.Path() / "in", std::ios::binary) << input;
  // The program's own path goes first, since the child takes the first item of the command line as
  // its argument zero.
  std::wstring commandLine = Quote(FromPath(program));
  for (const std::u16string& arg : args) commandLine += L" " + Quote(arg);

  ProgramRun run;
  HANDLE in = Inheritable(streams.Path() / "in", false);
  HANDLE out = Inheritable(streams.Path() / "out", true);
  HANDLE err = Inheritable(streams.Path() / "err", true);
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in;
  startup.hStdOutput = out;
  startup.hStdError = err;
  PROCESS_INFORMATION process = {};
  // No console at all, as under a build service: a prompt finds no terminal.
  if (CreateProcessW(program.c_str(), &commandLine[0], nullptr, nullptr, TRUE, DETACHED_PROCESS, nullptr,
                     workFolder.c_str(), &startup, &process)) {
    // Waits up to 120000 ms, two minutes. The exit code is stored only when the process ended by
    // itself; after a forced end it stays at -1, not the 255 passed below.
    if (WaitForSingleObject(process.hProcess, 120000) == WAIT_OBJECT_0) {
      DWORD code = 0;
      GetExitCodeProcess(process.hProcess, &code);
      run.exitCode = static_cast<int>(code);
    } else {
      TerminateProcess(process.hProcess, 255);
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  }
  CloseHandle(in);
  CloseHandle(out);
  CloseHandle(err);
  run.out = ReadText(streams.Path() / "out");
  run.err = ReadText(streams.Path() / "err");
  return run;
}

fs::path ThisProgramFolder() {
  wchar_t path[MAX_PATH * 4];
  const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH * 4);
  return fs::path(std::wstring(path, length)).parent_path();
}

#else

ProgramRun RunProgram(const fs::path& program, const std::vector<std::u16string>& args, const std::string& input,
                      const fs::path& workFolder) {
  std::vector<std::string> bytes;
  for (const std::u16string& arg : args) bytes.push_back(ToPath(arg).string());
  return RunProgramWithBytes(program, bytes, input, workFolder);
}

ProgramRun RunProgramWithBytes(const fs::path& program, const std::vector<std::string>& args,
                               const std::string& input, const fs::path& workFolder) {
  TempDir streams;
  std::ofstream(streams.Path() / "in", std::ios::binary) << input;
  // These strings own the bytes that argv points into. The list is filled before pointers are
  // taken, as later growth would move the strings.
  std::vector<std::string> argStrings{program.string()};
  argStrings.insert(argStrings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& arg : argStrings) argv.push_back(arg.data());
  // execv finds the end of the arguments by this null pointer.
  argv.push_back(nullptr);

  ProgramRun run;
  const pid_t child = fork();
  // The child leaves by _exit on each failure, which skips destructors: a normal exit from here
  // could delete the temporary folder that the parent still reads. Such a failure reaches the
  // parent as exit code 127.
  if (child == 0) {
    const int in = open((streams.Path() / "in").c_str(), O_RDONLY);
    const int out = open((streams.Path() / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open((streams.Path() / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || err < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0 ||
        chdir(workFolder.c_str()) != 0) {
      _exit(127);
    }
    // No terminal: a password prompt must not wait for one.
    setsid();
    // The working folder is already changed, so a relative program path is looked up from there.
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  // A child ended by a signal has no exit code of its own, so the result keeps -1.
  if (child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
  run.out = ReadText(streams.Path() / "out");
  run.err = ReadText(streams.Path() / "err");
  return run;
}

fs::path ThisProgramFolder() {
  std::error_code error;
  return fs::read_symlink("/proc/self/exe", error).parent_path();
}

#endif

fs::path CliUnderTest(const fs::path& besideTests) {
#ifdef _WIN32
  const wchar_t* named = _wgetenv(L"TARNWICK_CLI_UNDER_TEST");
#else
  const char* named = std::getenv("TARNWICK_CLI_UNDER_TEST");
#endif
  // A variable that is set but empty counts as not set.
  if (!named || !*named) return ThisProgramFolder() / besideTests;
  // Said once, so that a caller can see the variable arrived.
  static const bool said = [&] {
    std::printf("tarnwick-cli under test: %s\n", fs::path(named).u8string().c_str());
    return true;
  }();
  (void)said;
  return fs::path(named);
}

}  // namespace tarnwick::test
