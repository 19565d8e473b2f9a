// What this times, what it prints and how to run it: docs/development.md,
// section Benchmarks.
#ifdef _WIN32
#include <cstdio>
int main() {
  std::puts("this benchmark runs on Linux: it needs sparse files and wait4");
  return 0;
}
#else
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// What one run of the CLI cost and how it ended. A status of -1 means that it could not be waited
// for.
struct Measure {
  double seconds = 0;
  long peakKiB = 0;
  int status = -1;
  std::string complaint;
};

Measure Run(const std::vector<std::string>& args, const fs::path& errorFile) {
  // The pointers lead into args, which has to stay unchanged until execv. The list is built before
  // the fork, leaving the child little to do.
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = fork();
  if (child == 0) {
    const int in = open("/dev/null", O_RDONLY);
    const int out = open("/dev/null", O_WRONLY);
    const int err = open(errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // 126 marks a failed setup and 127 a program that could not be started, as shells do. _exit
    // keeps the child from flushing output buffers copied from the parent.
    if (in < 0 || out < 0 || err < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) _exit(126);
    execv(argv[0], argv.data());
    _exit(127);
  }
  Measure m;
  int status = 0;
  struct rusage usage = {};
  // wait4 reports the usage of this one child, so an earlier, larger run does not hide its peak.
  if (wait4(child, &status, 0, &usage) != child) return m;
  m.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  m.peakKiB = usage.ru_maxrss;
  // A run ended by a signal shows as 128 plus its number, so SIGKILL, 9, gives 137.
  m.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  std::ifstream in(errorFile);
  std::getline(in, m.complaint);
  return m;
}

// Lowest byte first on any machine: 0x41 becomes 41 00 00 00.
void PutLE32(std::vector<uint8_t>& bytes, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// A header and the start of one record; the file is then stretched, sparse,
// to hold as much as the record claims.
void WriteSparse(const fs::path& path, uint32_t count, uint32_t nameUnits, uint64_t size) {
  std::vector<uint8_t> bytes;
  PutLE32(bytes, 0xFFFFFFFFu);
  PutLE32(bytes, 0x41);
  PutLE32(bytes, count);
  PutLE32(bytes, 0);
  PutLE32(bytes, nameUnits);
  bytes.push_back('a');  // one unit of name, then zeros
  bytes.push_back(0);
  // The stream is a temporary, closed at the end of this statement, so the bytes are in the file
  // before it is resized.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
  fs::resize_file(path, size);
}

struct Case {
  const char* what;
  uint32_t count;
  uint32_t nameUnits;
  uint64_t size;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s PATH/TO/tarnwick-cli [WORK_FOLDER]\n", argv[0]);
    return 2;
  }
  std::setvbuf(stdout, nullptr, _IOLBF, 0);  // each figure as soon as it is measured
  const std::string cli = fs::absolute(argv[1]).string();
  const fs::path work = argc > 2 ? fs::path(argv[2]) : fs::temp_directory_path() / "tarnwick-reader-bench";
  fs::create_directories(work);

  // The first two sizes are just what the record claims: 16 bytes of header, 4 of name length, two
  // per unit of name and 8 more. For 2^28 units that is 536870940 bytes. The third claims as much
  // in a file of 4096 bytes.
  const Case cases[] = {
      {"name length 2^28 units, sparse file of 512 MiB", 1, 1u << 28, 16 + 4 + (uint64_t{1} << 29) + 8},
      {"name length 2^31-1 units, sparse file of 4 GiB", 1, 0x7FFFFFFFu, 16 + 4 + (uint64_t{0x7FFFFFFF} * 2) + 8},
      {"name length 2^28 units, file of 4 KiB", 1, 1u << 28, 4096},
      {"9999 records, first name 32768 units, sparse file of 1 GiB", 9999, 32768, uint64_t{1} << 30},
  };
  std::printf("%-58s %-8s %9s %11s %5s  %s\n", "package", "command", "seconds", "peak KiB", "exit", "complaint");
  for (const Case& c : cases) {
    const fs::path package = work / "hostile.pak";
    WriteSparse(package, c.count, c.nameUnits, c.size);
    struct stat st = {};
    // st_blocks counts units of 512 bytes, so half of it is KiB; set against the length, it shows
    // how sparse the file is.
    stat(package.c_str(), &st);
    for (const char* command : {"list", "verify", "extract"}) {
      std::vector<std::string> args = {cli, command, package.string()};
      if (std::string(command) == "extract") {
        args.push_back("-C");
        args.push_back((work / "out").string());
      }
      const Measure m = Run(args, work / "stderr.txt");
      std::printf("%-58s %-8s %9.3f %11ld %5d  %s\n", c.what, command, m.seconds, m.peakKiB, m.status,
                  m.complaint.substr(0, 120).c_str());
    }
    std::printf("%-58s (%lld bytes long, %lld KiB on disk)\n", "", static_cast<long long>(c.size),
                static_cast<long long>(st.st_blocks) / 2);
    fs::remove(package);
  }
  fs::remove_all(work / "out");
  return 0;
}
#endif
