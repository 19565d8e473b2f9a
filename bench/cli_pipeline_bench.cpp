// What this times, what it prints and how to run it: docs/development.md,
// section Benchmarks.
#ifdef _WIN32
#include <cstdio>
// Times three commands of a packing tool on a generated tree of small files: a full pack, a pack
// with --if-changed onto an up-to-date package, and a diff of that package against its folder. A
// shell pipeline that reads the same bytes is the yardstick for the diff. All four run once per
// round, after a sync each, and the medians of the counted rounds are printed with two ratios. On
// Windows the program only prints a notice.
int main() {
  std::puts("this benchmark runs on Linux: it compares with find, xargs and cat");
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

using bench::Median;
using bench::RunTool;
using Measure = bench::ToolRun;

// Runs args as RunTool does, after a sync: no dirty pages of the run before
// are charged to this one.
Measure Run(const std::vector<std::string>& args, const fs::path& folder, const std::string& inputFile) {
  sync();
  return RunTool(args, folder, inputFile);
}

void Check(const Measure& m, const char* what, int expected = 0) {
  if (m.status != expected) {
    std::fprintf(stderr, "%s exited with %d, not %d\n", what, m.status, expected);
    std::exit(1);
  }
}

// Seeds its own generator with a constant, so the tree is the same in each run of the benchmark.
// Returns the sum of the file sizes for the printed heading.
uint64_t MakeTree(const fs::path& root) {
  std::mt19937_64 random(20240601);
  uint64_t bytes = 0;
  std::vector<char> data(4096);
  for (int i = 0; i < 9999; ++i) {
    const fs::path folder = root / ("d" + std::to_string(1000 + i / 100));
    // Only the first file of each hundred creates the folder; the other 99 rely on it.
    if (i % 100 == 0) fs::create_directories(folder);
    // Sizes run from 64 to 4096 bytes, so the largest just fits the buffer.
    const size_t size = 64 + random() % 4033;
    for (size_t k = 0; k < size; ++k) data[k] = static_cast<char>(random());
    std::ofstream(folder / ("f" + std::to_string(10000 + i)), std::ios::binary).write(data.data(), size);
    bytes += size;
  }
  return bytes;
}

void Row(const char* name, double seconds) { std::printf("  %-44s %9.3f s\n", name, seconds); }

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s PATH/TO/tarnwick-cli [WORK_FOLDER] [RUNS]\n", argv[0]);
    return 2;
  }
  const std::string cli = fs::absolute(argv[1]).string();
  const fs::path work = argc > 2 ? fs::path(argv[2]) : fs::temp_directory_path() / "tarnwick-pipeline-bench";
  const int runs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 7;
  fs::remove_all(work);
  fs::create_directories(work);
  const uint64_t bytes = MakeTree(work / "tree");
  const std::string password = (work / "password").string();
  std::ofstream(password) << "tarnwick\n";
  const std::string kept = (work / "kept.pak").string(), plain = (work / "plain.pak").string();
  // The rounds need kept.pak to exist and to match the tree, since --if-changed and diff both work
  // on it.
  Check(Run({cli, "pack", "tree", "-o", kept, "--password-stdin"}, work, password), "the first pack");

  std::vector<double> packTimes, ifChangedTimes, diffTimes, catTimes;
  // Reads the tree and then the package, the two inputs of the diff. The null separators keep file
  // names whole, and the quotes do the same for a package path with spaces.
  const std::string readAll = "find tree -type f -print0 | xargs -0 cat > /dev/null && cat '" + kept + "' > /dev/null";
  // The first round warms the page cache and is not counted.
  for (int round = 0; round <= runs; ++round) {
    // Writes to a separate package, so that the full pack leaves kept.pak alone.
    const Measure pack = Run({cli, "pack", "tree", "-o", plain, "--password-stdin"}, work, password);
    const Measure ifChanged = Run({cli, "pack", "tree", "-o", kept, "--password-stdin", "--if-changed"}, work, password);
    const Measure diff = Run({cli, "diff", kept, "tree"}, work, "");
    const Measure cat = Run({"sh", "-c", readAll}, work, "");
    // The exit codes are checked once all four runs are done, in the warm-up round too.
    Check(pack, "pack");
    Check(ifChanged, "pack --if-changed");
    Check(diff, "diff (the package against its own folder)");
    Check(cat, "find | xargs cat");
    if (round == 0) continue;
    packTimes.push_back(pack.seconds);
    ifChangedTimes.push_back(ifChanged.seconds);
    diffTimes.push_back(diff.seconds);
    catTimes.push_back(cat.seconds);
  }
  const double pack = Median(packTimes), ifChanged = Median(ifChangedTimes), diff = Median(diffTimes),
               cat = Median(catTimes);
  std::printf("9999 files, %.1f MiB; median of %d paired runs after one warm-up round; work folder %s\n",
              static_cast<double>(bytes) / (1024.0 * 1024.0), runs, work.string().c_str());
  Row("tarnwick-cli pack (a new package)", pack);
  Row("tarnwick-cli pack --if-changed (up to date)", ifChanged);
  // A quotient of two medians: 0.02 s against 0.10 s prints 0.20x.
  std::printf("  if-changed / pack = %.2fx (goal at most 1.0x)\n", ifChanged / pack);
  Row("tarnwick-cli diff PACKAGE FOLDER", diff);
  Row("find FOLDER | xargs cat, then cat PACKAGE", cat);
  std::printf("  diff / reading the same bytes = %.2fx (goal at most 1.5x)\n", diff / cat);
  std::printf("the page cache is warm: what a build that packs again right away sees\n");
  fs::remove_all(work);
  return 0;
}
#endif
