// What this times, what it prints and how to run it: docs/development.md,
// section Benchmarks.
#ifdef _WIN32
#include <cstdio>
// Times a packing tool's extract and pack commands against tar on generated files of random bytes.
// The code for Linux parses the arguments, clears the work folder and hands one set of files at a
// time to Compare. Compare first makes one package and one tar file as common input, then runs
// rounds in which the tools take turns, starting with an emptied output folder and a sync. A round
// gives a time per tool and its ratio to tar's time in that same round; the medians of both are
// printed. On Windows the program only prints a notice.
int main() {
  std::puts("this benchmark runs on Linux: it compares with tar");
  return 0;
}
#else
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "support/RunTool.h"

namespace fs = std::filesystem;

namespace {

using bench::LoadAverage;
using bench::Median;

// The wall seconds of a run, or a negative number when the tool failed.
double Run(const std::vector<std::string>& args, const fs::path& folder, const std::string& inputFile = "") {
  const bench::ToolRun run = bench::RunTool(args, folder, inputFile);
  return run.status == 0 ? run.seconds : -1;
}

// Passes a time through, or ends the whole program when it is negative, which is how Run reports a
// failed tool. The exit skips the clean-up at the end of main, so the work folder stays behind.
double Checked(double seconds, const std::string& what) {
  if (seconds < 0) {
    std::fprintf(stderr, "%s failed\n", what.c_str());
    std::exit(1);
  }
  return seconds;
}

// Writes blocks of 65536 words of 8 bytes, 512 KiB each, and cuts the last one to the bytes left.
// A file of 1000 bytes still draws a whole block from the generator. Size 0 leaves an empty file.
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
  uint64_t bytes = 0;
};

Set MakeSmallSet(const fs::path& work, std::mt19937_64& random) {
  Set set{"9999 files of 0.5 to 8 KiB", work / "small", 0};
  for (int i = 0; i < 9999; ++i) {
    // Integer division puts 100 files in a folder: i = 250 becomes d1002/f10250.
    const fs::path folder = set.root / ("d" + std::to_string(1000 + i / 100));
    fs::create_directories(folder);
    // The remainder runs from 0 to 7680, so sizes run from 512 to 8192 bytes, both included.
    const uint64_t size = 512 + random() % (8192 - 512 + 1);
    WriteFile(folder / ("f" + std::to_string(10000 + i)), size, random);
    set.bytes += size;
  }
  return set;
}

Set MakeLargeSet(const fs::path& work, std::mt19937_64& random) {
  Set set{"4 files of 256 MiB", work / "large", 0};
  fs::create_directories(set.root);
  for (int i = 0; i < 4; ++i) {
    WriteFile(set.root / ("big" + std::to_string(i) + ".bin"), 256ull << 20, random);
    set.bytes += 256ull << 20;
  }
  return set;
}

// One tool's times and its ratios to the baseline of the same rounds.
struct Series {
  std::string name;
  std::vector<double> seconds;
  std::vector<double> ratios;
};

// The ratio shown is the median of the ratios of single rounds, not the quotient of the two
// medians printed, so it may differ slightly from what the seconds suggest.
void PrintSeries(const Series& baseline, const std::vector<Series>& tools, const char* goal) {
  std::printf("  %-34s %8.3f s\n", baseline.name.c_str(), Median(baseline.seconds));
  for (const Series& tool : tools) {
    std::printf("  %-34s %8.3f s   ratio %.2fx (median of paired rounds; %s)\n", tool.name.c_str(),
                Median(tool.seconds), Median(tool.ratios), goal);
  }
}

// Needs at least one path in clis, since clis[0] makes the package that all the tools extract, and
// runs of at least 1, since otherwise the series stay empty.
void Compare(const Set& set, const std::vector<std::string>& clis, const fs::path& work, int runs) {
  const std::string password = (work / "password").string();
  // The temporary stream closes at the end of the statement, so the password is on file before the
  // first pack reads it.
  std::ofstream(password) << "tarnwick\n";
  const fs::path pak = work / "in.pak", tar = work / "in.tar", out = work / "out";
  const std::string newPak = (work / "new.pak").string(), newTar = (work / "new.tar").string();
  Checked(Run({clis[0], "pack", ".", "-o", pak.string(), "--password-stdin"}, set.root, password), "pack");
  Checked(Run({"tar", "cf", tar.string(), "."}, set.root), "tar cf");

  Series tarX{"tar xf", {}, {}};
  Series tarC{"tar cf + sync FILE", {}, {}};
  std::vector<Series> extract, pack;
  for (size_t k = 0; k < clis.size(); ++k) {
    const std::string which = clis.size() > 1 ? (k == 0 ? " (this)" : " (other)") : "";
    extract.push_back({"tarnwick-cli extract" + which, {}, {}});
    pack.push_back({"tarnwick-cli pack" + which, {}, {}});
  }
  // Every run starts from an empty output folder and no dirty pages: writing
  // back what the run before left would be charged to whoever runs next.
  const auto fresh = [&] {
    // Removing a path that does not exist is no error, so the first call works too. The sync comes
    // last to write out the deletions as well.
    fs::remove_all(out);
    fs::create_directories(out);
    fs::remove(newPak);
    fs::remove(newTar);
    sync();
  };
  // The first round warms the page cache and is not counted; the order of
  // the tools turns each round, so that neither always runs first.
  for (int round = 0; round <= runs; ++round) {
    std::vector<double> x(clis.size()), p(clis.size());
    double tx = 0, tc = 0;
    const size_t turns = clis.size() + 1;
    for (size_t turn = 0; turn < turns; ++turn) {
      // The index clis.size() stands for tar. With one CLI there are two turns: round 0 runs the
      // CLI and then tar, round 1 runs tar and then the CLI.
      const size_t tool = (turn + static_cast<size_t>(round)) % turns;
      fresh();
      if (tool == clis.size()) {
        tx = Checked(Run({"tar", "xf", tar.string(), "-C", out.string()}, work), "tar xf");
        fresh();
        // The time for tar includes a sync of the file it wrote, run as a second process.
        tc = Checked(Run({"tar", "cf", newTar, "."}, set.root), "tar cf") +
             Checked(Run({"sync", newTar}, work), "sync");
      } else {
        x[tool] = Checked(Run({clis[tool], "extract", pak.string(), "-C", out.string()}, work), "extract");
        fresh();
        p[tool] = Checked(Run({clis[tool], "pack", ".", "-o", newPak, "--password-stdin"}, set.root, password),
                          "pack");
      }
    }
    // Each round on a line of its own: under load one slow run shows.
    std::fprintf(stderr, "  round %d: tar x %.3f, tar c+sync %.3f", round, tx, tc);
    for (size_t k = 0; k < clis.size(); ++k) std::fprintf(stderr, ", cli%zu x %.3f p %.3f", k, x[k], p[k]);
    std::fprintf(stderr, "\n");
    // With runs = 7 the loop makes 8 rounds and keeps 7.
    if (round == 0) continue;
    tarX.seconds.push_back(tx);
    tarC.seconds.push_back(tc);
    for (size_t k = 0; k < clis.size(); ++k) {
      extract[k].seconds.push_back(x[k]);
      // Load that slows a whole round cancels out here: 1.2 s against 1.0 s and 2.4 s against 2.0
      // s both give 1.2.
      extract[k].ratios.push_back(x[k] / tx);
      pack[k].seconds.push_back(p[k]);
      pack[k].ratios.push_back(p[k] / tc);
    }
  }
  fresh();
  fs::remove_all(out);
  fs::remove(pak);
  fs::remove(tar);

  std::printf("\n%s, %.1f MiB, median of %d rounds (load %s)\n", set.name.c_str(),
              static_cast<double>(set.bytes) / (1024.0 * 1024.0), runs, LoadAverage().c_str());
  PrintSeries(tarX, extract, "goal at most 1.00x");
  PrintSeries(tarC, pack, "goal at most 1.00x");
}

}  // namespace

int main(int argc, char** argv) {
  // --small or --large runs one set only.
  bool small = true, large = true;
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--small") {
      large = false;
    } else if (arg == "--large") {
      small = false;
    } else {
      args.push_back(arg);
    }
  }
  // Giving both flags switches both sets off, so it counts as a usage error.
  if (args.empty() || (!small && !large)) {
    std::fprintf(stderr, "usage: %s [--small|--large] PATH/TO/tarnwick-cli [WORK_FOLDER] [RUNS] [OTHER/tarnwick-cli]\n",
                 argv[0]);
    return 2;
  }
  // Made absolute because the tools are started in other folders.
  std::vector<std::string> clis = {fs::absolute(args[0]).string()};
  const fs::path work =
      fs::absolute(args.size() > 1 ? fs::path(args[1]) : fs::temp_directory_path() / "tarnwick-extract-bench");
  // atoi gives 0 for text that is not a number, and max raises that to 1.
  const int runs = args.size() > 2 ? std::max(1, std::atoi(args[2].c_str())) : 7;
  if (args.size() > 3) clis.push_back(fs::absolute(args[3]).string());
  // Everything in the work folder is deleted, also when the folder was named on the command line.
  fs::remove_all(work);
  fs::create_directories(work);
  // The fixed seed repeats the same files from run to run. Both sets draw from one generator, so
  // the bytes of the large set depend on whether the small one was made first.
  std::mt19937_64 random(20261216);

  std::printf("work folder %s, load %s\n", work.string().c_str(), LoadAverage().c_str());
  std::printf("wall times of whole processes, page cache warm, sync before every run\n");
  if (small) {
    const Set set = MakeSmallSet(work, random);
    Compare(set, clis, work, runs);
    fs::remove_all(set.root);
  }
  if (large) {
    const Set set = MakeLargeSet(work, random);
    Compare(set, clis, work, runs);
  }
  fs::remove_all(work);
  return 0;
}
#endif
