// Packing against a plain copy of the same bytes into one file, on many small
// files and on a few large ones, with the writer's peak memory. Goals: the
// writer takes at most 1.15 times the copy's time, and under 32 MiB of memory
// whatever the file sizes.
//
//   pack_bench [folder]   generates its data below folder (default: the
//                         system's temporary folder) and removes it after.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "entries/EntryTable.h"
#include "pack/PackFormat.h"
#include "pack/PackageFile.h"
#include "pack/PackageWriter.h"
#include "platform/Files.h"

namespace {

namespace fs = std::filesystem;
using namespace tarnwick;

constexpr double kMiB = 1024.0 * 1024.0;

class Random {
 public:
  explicit Random(uint64_t seed) : m_state(seed) {}
  uint64_t Next() {
    m_state ^= m_state << 13;
    m_state ^= m_state >> 7;
    m_state ^= m_state << 17;
    return m_state;
  }
  void Fill(std::vector<uint8_t>& bytes) {
    for (size_t i = 0; i + 8 <= bytes.size(); i += 8) {
      const uint64_t value = Next();
      std::memcpy(bytes.data() + i, &value, 8);
    }
  }

 private:
  uint64_t m_state;
};

bool WriteFile(const fs::path& path, const uint8_t* data, size_t size) {
  FILE* out = std::fopen(path.c_str(), "wb");
  if (!out) return false;
  const bool written = std::fwrite(data, 1, size, out) == size;
  return std::fclose(out) == 0 && written;
}

// 9999 files of 0.5 to 8 KiB in 100 folders.
bool MakeSmallSet(const fs::path& folder, std::vector<fs::path>& files) {
  Random random(12345);
  std::vector<uint8_t> bytes(8192);
  for (int i = 0; i < 9999; ++i) {
    const fs::path sub = folder / ("group" + std::to_string(i / 100));
    if (i % 100 == 0) fs::create_directories(sub);
    const size_t size = 512 + random.Next() % (8192 - 512 + 1);
    random.Fill(bytes);
    files.push_back(sub / ("asset_" + std::to_string(i) + ".dat"));
    if (!WriteFile(files.back(), bytes.data(), size)) return false;
  }
  return true;
}

// 4 files of 256 MiB.
bool MakeLargeSet(const fs::path& folder, std::vector<fs::path>& files) {
  Random random(67890);
  std::vector<uint8_t> block(4 << 20);
  fs::create_directories(folder);
  for (int i = 0; i < 4; ++i) {
    files.push_back(folder / ("movie_" + std::to_string(i) + ".dat"));
    FILE* out = std::fopen(files.back().c_str(), "wb");
    if (!out) return false;
    bool written = true;
    for (int b = 0; b < 64 && written; ++b) {
      random.Fill(block);
      written = std::fwrite(block.data(), 1, block.size(), out) == block.size();
    }
    if (std::fclose(out) != 0 || !written) return false;
  }
  return true;
}

// The plain copy the writer is held against: every file read in chunks of the
// writer's size and appended to one file.
bool CopyAll(const std::vector<fs::path>& files, const fs::path& target) {
  FILE* out = std::fopen(target.c_str(), "wb");
  if (!out) return false;
  std::vector<uint8_t> chunk(kCopyChunkSize);
  bool ok = true;
  for (const fs::path& file : files) {
    FILE* in = std::fopen(file.c_str(), "rb");
    if (!in) {
      ok = false;
      break;
    }
    size_t got;
    while ((got = std::fread(chunk.data(), 1, chunk.size(), in)) > 0) {
      if (std::fwrite(chunk.data(), 1, got, out) != got) ok = false;
    }
    std::fclose(in);
  }
  return std::fclose(out) == 0 && ok;
}

double Seconds(const std::chrono::steady_clock::time_point& start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

long StatusKiB(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const size_t length = std::strlen(field);
  while (std::getline(status, line)) {
    if (line.compare(0, length, field) == 0 && line.size() > length && line[length] == ':') {
      return std::stol(line.substr(length + 1));
    }
  }
  return -1;
}

struct Memory {
  long atStartKiB = -1;
  long peakKiB = -1;
};

// Packs once in a child process, so that the peak is the writer's alone.
Memory PeakOfPacking(const EntryTable& table, int32_t key, const std::u16string& destination) {
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) return {};
  const pid_t child = fork();
  if (child == 0) {
    close(pipeEnds[0]);
    long figures[2] = {StatusKiB("VmRSS"), -1};
    if (PackToFile({table, key, destination}).Succeeded()) figures[1] = StatusKiB("VmHWM");
    const bool sent = write(pipeEnds[1], figures, sizeof figures) == static_cast<ssize_t>(sizeof figures);
    _exit(sent ? 0 : 1);
  }
  close(pipeEnds[1]);
  long figures[2] = {-1, -1};
  if (child < 0 || read(pipeEnds[0], figures, sizeof figures) != static_cast<ssize_t>(sizeof figures)) {
    figures[0] = figures[1] = -1;
  }
  close(pipeEnds[0]);
  if (child > 0) waitpid(child, nullptr, 0);
  return {figures[0], figures[1]};
}

struct Result {
  double writerSeconds = 1e30;
  double copySeconds = 1e30;
  uint64_t dataBytes = 0;
  uint64_t packageBytes = 0;
  Memory memory;
  bool ok = true;
};

Result Measure(const fs::path& folder, const std::vector<fs::path>& files, int32_t key) {
  Result result;
  // Stored names are cut up to the root's last backslash; a root of the
  // folder's length ending in one gives names relative to the folder here.
  const std::u16string root = std::u16string(folder.u16string().size(), u'_') + u"\\";
  NullLineSink list;
  EntryTable table{root, list};
  for (const fs::path& file : files) {
    table.AddEntry(file.u16string());
    result.dataBytes += fs::file_size(file);
  }
  const fs::path packagePath = folder.parent_path() / (folder.filename().string() + ".pak");
  const fs::path copyPath = folder.parent_path() / (folder.filename().string() + ".copy");
  const std::u16string destination = packagePath.u16string();

  // The first round warms the caches and is not counted; then the best of 5,
  // the two alternating so that other load falls on both alike. Each starts
  // after sync, so that the write-back of one run does not fall on the next;
  // on a disk that write-back still makes single runs vary by a third.
  int32_t nameUnits = 0;
  for (int round = 0; round < 6; ++round) {
    sync();
    auto start = std::chrono::steady_clock::now();
    const PackJobResult packed = PackToFile({table, key, destination});
    const PackOutcome& outcome = packed.outcome;
    nameUnits = packed.nameUnits;
    const double writer = Seconds(start);
    sync();
    start = std::chrono::steady_clock::now();
    const bool copied = CopyAll(files, copyPath);
    const double copy = Seconds(start);
    if (!outcome.Succeeded() || !copied) {
      result.ok = false;
      return result;
    }
    if (round == 0) continue;
    result.writerSeconds = std::min(result.writerSeconds, writer);
    result.copySeconds = std::min(result.copySeconds, copy);
  }
  result.packageBytes = fs::file_size(packagePath);
  const uint64_t expected = static_cast<uint64_t>(kHeaderSize + kRecordFixedSize * table.m_entryCount +
                                                  2 * int64_t{nameUnits}) + result.dataBytes;
  if (result.packageBytes != expected) {
    std::fprintf(stderr, "package of %llu bytes, expected %llu\n",
                 static_cast<unsigned long long>(result.packageBytes),
                 static_cast<unsigned long long>(expected));
    result.ok = false;
  }
  result.memory = PeakOfPacking(table, key, destination);
  fs::remove(packagePath);
  fs::remove(copyPath);
  return result;
}

void Print(const char* name, const Result& r) {
  if (!r.ok) {
    std::printf("%-22s  FAILED to pack or copy\n", name);
    return;
  }
  std::printf("%-22s %9.1f MiB %9.1f MiB %9.3f s %9.3f s %7.3f %9.1f MiB %9.1f MiB\n", name,
              r.dataBytes / kMiB, r.packageBytes / kMiB, r.writerSeconds, r.copySeconds,
              r.writerSeconds / r.copySeconds, r.memory.peakKiB / 1024.0, r.memory.atStartKiB / 1024.0);
}

}  // namespace

int main(int argc, char** argv) {
  const fs::path base = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path();
  const fs::path work = base / ("tarnwick-pack-bench-" + std::to_string(getpid()));
  std::error_code error;
  if (!fs::create_directories(work, error)) {
    std::fprintf(stderr, "cannot make %s\n", work.c_str());
    return 1;
  }
  const int32_t key = MakePackKey(u"bench");

  std::vector<fs::path> smallFiles;
  std::vector<fs::path> largeFiles;
  std::printf("generating data below %s ...\n", work.c_str());
  std::fflush(stdout);
  const bool made = MakeSmallSet(work / "small", smallFiles) && MakeLargeSet(work / "large", largeFiles);
  Result small;
  Result large;
  if (made) {
    small = Measure(work / "small", smallFiles, key);
    large = Measure(work / "large", largeFiles, key);
  }
  fs::remove_all(work, error);
  if (!made) {
    std::fprintf(stderr, "cannot generate the data\n");
    return 1;
  }

  std::printf("%-22s %13s %13s %11s %11s %7s %13s %13s\n", "set", "data", "package", "writer", "copy",
              "ratio", "writer peak", "rss at fork");
  Print("9999 files, 0.5-8 KiB", small);
  Print("4 files of 256 MiB", large);
  const bool timeMet = small.ok && large.ok && small.writerSeconds / small.copySeconds <= 1.15 &&
                       large.writerSeconds / large.copySeconds <= 1.15;
  const bool memoryMet = small.ok && large.ok && small.memory.peakKiB > 0 && large.memory.peakKiB > 0 &&
                         small.memory.peakKiB < 32 * 1024 && large.memory.peakKiB < 32 * 1024;
  std::printf("goal: writer/copy at most 1.15 on both sets: %s\n", timeMet ? "met" : "NOT MET");
  std::printf("goal: writer peak under 32 MiB on both sets: %s\n", memoryMet ? "met" : "NOT MET");
  return small.ok && large.ok ? 0 : 1;
}
