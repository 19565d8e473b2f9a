// What this times, what it prints and how to run it: docs/development.md,
// section Benchmarks.
#ifdef _WIN32
#include <cstdio>
// Times a packing tool against cat and tar on two generated sets, one of many small files and one
// of four large files. Run starts a tool as a child process and measures its wall time and peak
// memory. Compare runs the three tools one after another in each round and reduces the rounds to
// one Result, which Print turns into a table and ratios. The sets are made, measured and deleted
// in turn, inside a work folder that is cleared first. On Windows the program only prints a
// notice.
int main() {
  std::puts("this benchmark runs on Linux: it compares with cat and tar");
  return 0;
}
#else
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The status starts at -1, so a Measure left at its defaults counts as a failed run.
struct Measure {
  double seconds = 0;
  long peakKiB = 0;
  int status = -1;
};

// Runs argv in folder with stdin from inputFile and stdout to outputFile.
Measure Run(const std::vector<std::string>& args, const fs::path& folder, const std::string& inputFile,
            const std::string& outputFile) {
  std::vector<char*> argv;
  // The pointers borrow the strings in args, which must stay alive and unchanged until the child
  // has called execvp. The cast only meets execvp's signature, which does not write to them.
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  // Each tool starts with no dirty pages of the one before it: writing them
  // back would be charged to whichever tool runs next.
  sync();
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = fork();
  if (child == 0) {
    // From here on the child resolves relative names in folder, those of the two redirected files
    // included. It leaves by _exit, which does not flush the stdio buffers copied from the parent
    // a second time. Status 126 means the set-up failed, 127 that the tool could not be started.
    if (chdir(folder.c_str()) != 0) _exit(126);
    const int in = open(inputFile.empty() ? "/dev/null" : inputFile.c_str(), O_RDONLY);
    const int out = open(outputFile.empty() ? "/dev/null" : outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0) _exit(126);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  Measure m;
  int status = 0;
  struct rusage usage = {};
  // wait4 gives the usage of this one child, whereas getrusage for children would give the largest
  // peak of all the tools run so far.
  if (wait4(child, &status, 0, &usage) != child) return m;
  m.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // Linux counts ru_maxrss in KiB.
  m.peakKiB = usage.ru_maxrss;
  // A tool ended by a signal has no exit code and gets -1, which Compare treats as a failure.
  m.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return m;
}

void WriteFile(const fs::path& path, uint64_t size, std::mt19937_64& random) {
  std::ofstream out(path, std::ios::binary);
  std::vector<uint64_t> block(1 << 16);
  while (size > 0) {
    for (uint64_t& word : block) word = random();
    const uint64_t bytes = std::min<uint64_t>(size, block.size() * sizeof(uint64_t));
    out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(bytes));
    size -= bytes;
  }
}

struct Set {
  std::string name;
  fs::path root;
  std::vector<std::string> files;  // relative to root, in the order the CLI packs them
  uint64_t bytes = 0;
};

Set MakeSmallSet(const fs::path& work, std::mt19937_64& random) {
  Set set{"9999 small files", work / "small", {}, 0};
  for (int i = 0; i < 9999; ++i) {
    const std::string folder = "d" + std::to_string(1000 + i / 100);
    fs::create_directories(set.root / folder);
    // The remainder runs from 0 to 4032, so sizes run from 64 to 4096 bytes.
    const uint64_t size = 64 + random() % 4033;
    WriteFile(set.root / folder / ("f" + std::to_string(10000 + i)), size, random);
    // The offsets 1000 and 10000 keep the numbers at a fixed width, so sorting by name gives the
    // order of creation.
    set.files.push_back(folder + "/f" + std::to_string(10000 + i));
    set.bytes += size;
  }
  return set;
}

Set MakeLargeSet(const fs::path& work, std::mt19937_64& random) {
  Set set{"4 files of 256 MiB", work / "large", {}, 0};
  fs::create_directories(set.root);
  for (int i = 0; i < 4; ++i) {
    WriteFile(set.root / ("big" + std::to_string(i) + ".bin"), 256ull << 20, random);
    set.files.push_back("big" + std::to_string(i) + ".bin");
    set.bytes += 256ull << 20;
  }
  return set;
}

// Holds the median seconds and the largest peak of the counted rounds. The status fields are not
// filled in and stay at -1.
struct Result {
  Measure pack, cat, tar;
};

// Sorts its own copy, so the caller's order is kept. Needs at least one value; for an even count
// it takes the upper of the middle two, such as index 2 of 4.
double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

Result Compare(const Set& set, const std::string& cli, const fs::path& work, int runs) {
  const std::string password = (work / "password").string();
  // Its key's low byte is 0x63: every byte is really scrambled (a password
  // whose units sum to a multiple of 256 would leave the data as it is).
  std::ofstream(password) << "tarnwick\n";
  const std::string pak = (work / "out.pak").string(), cat = (work / "out.cat").string(),
                    tar = (work / "out.tar").string();
  // The small set gives 9999 names of 12 characters, about 130 KB of arguments, which fits in a
  // single cat command under the usual Linux limit.
  std::vector<std::string> catArgs = {"cat"};
  catArgs.insert(catArgs.end(), set.files.begin(), set.files.end());

  std::vector<double> packTimes, catTimes, tarTimes;
  Result result;
  // The first round warms the page cache and is not counted.
  for (int round = 0; round <= runs; ++round) {
    // Each tool then creates its file instead of overwriting an old one. The deletions come before
    // the sync in Run, so they are not timed.
    for (const std::string& out : {pak, cat, tar}) fs::remove(out);
    const Measure p = Run({cli, "pack", ".", "-o", pak, "--password-stdin"}, set.root, password, "");
    const Measure c = Run(catArgs, set.root, "", cat);
    const Measure t = Run({"tar", "cf", tar, "."}, set.root, "", "");
    if (p.status != 0 || c.status != 0 || t.status != 0) {
      std::fprintf(stderr, "a tool failed: pack %d, cat %d, tar %d\n", p.status, c.status, t.status);
      std::exit(1);
    }
    // The warm-up round is left out of the peaks as well as the times, though a failure in it
    // still ends the program.
    if (round == 0) continue;
    packTimes.push_back(p.seconds);
    catTimes.push_back(c.seconds);
    tarTimes.push_back(t.seconds);
    result.pack.peakKiB = std::max(result.pack.peakKiB, p.peakKiB);
    result.cat.peakKiB = std::max(result.cat.peakKiB, c.peakKiB);
    result.tar.peakKiB = std::max(result.tar.peakKiB, t.peakKiB);
  }
  result.pack.seconds = Median(packTimes);
  result.cat.seconds = Median(catTimes);
  result.tar.seconds = Median(tarTimes);
  for (const std::string& out : {pak, cat, tar}) fs::remove(out);
  return result;
}

void Print(const Set& set, const Result& r) {
  const double mib = static_cast<double>(set.bytes) / (1024.0 * 1024.0);
  std::printf("\n%s, %.1f MiB\n", set.name.c_str(), mib);
  std::printf("  %-20s %9s %10s %12s\n", "tool", "seconds", "MiB/s", "peak MiB");
  const struct {
    const char* name;
    const Measure& m;
  } rows[] = {{"tarnwick-cli pack", r.pack}, {"cat", r.cat}, {"tar cf", r.tar}};
  for (const auto& row : rows) {
    // A set of 1024 MiB packed in 0.5 s shows as 2048.0 MiB/s.
    std::printf("  %-20s %9.3f %10.1f %12.1f\n", row.name, row.m.seconds, mib / row.m.seconds,
                static_cast<double>(row.m.peakKiB) / 1024.0);
  }
  // The two ratios point in opposite directions. With pack at 0.5 s, cat at 0.4 s and tar at 1.0 s
  // they are 1.25x, where lower is better, and 2.00x, where higher is better.
  std::printf("  pack / cat = %.2fx (goal at most 1.25x)\n", r.pack.seconds / r.cat.seconds);
  std::printf("  tar / pack = %.2fx (goal at least 1.5x on the large set)\n", r.tar.seconds / r.pack.seconds);
  std::printf("  pack peak memory %.1f MiB (goal under 32 MiB)\n", static_cast<double>(r.pack.peakKiB) / 1024.0);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s PATH/TO/tarnwick-cli [WORK_FOLDER] [RUNS]\n", argv[0]);
    return 2;
  }
  const std::string cli = fs::absolute(argv[1]).string();
  const fs::path work = argc > 2 ? fs::path(argv[2]) : fs::temp_directory_path() / "tarnwick-cli-bench";
  // At least one run is kept, because Median reads an element even from an empty list.
  const int runs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 5;
  fs::remove_all(work);
  fs::create_directories(work);
  std::mt19937_64 random(20240601);

  std::printf("median of %d runs each, after one warm-up round; work folder %s\n", runs, work.string().c_str());
  const Set small = MakeSmallSet(work, random);
  Print(small, Compare(small, cli, work, runs));
  // Frees the disk space before the large set of 1 GiB is written.
  fs::remove_all(small.root);
  const Set large = MakeLargeSet(work, random);
  Print(large, Compare(large, cli, work, runs));
  fs::remove_all(work);
  return 0;
}
#endif
