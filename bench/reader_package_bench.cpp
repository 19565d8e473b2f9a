// What this times, what it prints and how to run it: docs/development.md,
// section Benchmarks.
#ifdef _WIN32
#include <cstdio>
int main() {
  std::puts("this benchmark runs on Linux: its floor is pread");
  return 0;
}
#else
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "reader/FileSource.h"
#include "reader/Package.h"

namespace fs = std::filesystem;
using namespace tarnwick;

namespace {

constexpr int kEntries = 9999;
constexpr int kRuns = 15;

struct Asset {
  std::string name;  // with '/', as an engine asks
  std::vector<uint8_t> data;
  uint64_t offset = 0;
};

void Le32(std::string& out, uint32_t value) {
  for (int k = 0; k < 4; ++k) out += static_cast<char>(value >> (8 * k));
}

// The package as tarnwick-cli writes it: names with '\', data scrambled.
void WritePackage(const fs::path& path, std::vector<Asset>& assets, int32_t key) {
  std::string out;
  uint64_t dataStart = 16, total = 0;
  for (const Asset& a : assets) {
    dataStart += 12 + 2 * (a.name.size() + 1);
    total += a.data.size();
  }
  Le32(out, 0xFFFFFFFFu);
  Le32(out, static_cast<uint32_t>(key));
  Le32(out, static_cast<uint32_t>(assets.size()));
  Le32(out, static_cast<uint32_t>(total));
  uint64_t offset = dataStart;
  for (Asset& a : assets) {
    Le32(out, static_cast<uint32_t>(a.name.size() + 1));
    for (char c : a.name) {
      out += c == '/' ? '\\' : c;
      out += '\0';
    }
    out += std::string(2, '\0');
    Le32(out, static_cast<uint32_t>(a.data.size()));
    Le32(out, static_cast<uint32_t>(offset));
    a.offset = offset;
    offset += a.data.size();
  }
  for (const Asset& a : assets) {
    for (uint8_t b : a.data) out += static_cast<char>(b ^ static_cast<uint8_t>(key));
  }
  std::ofstream(path, std::ios::binary).write(out.data(), static_cast<std::streamsize>(out.size()));
}

// The thread's own CPU time, system time included: on a machine shared with
// other work, wall time mostly measures the others. Cached reads spend all
// their time on the CPU, so on an idle machine the two agree.
double CpuNowMs() {
  timespec now;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// Two passes taken turn about, so that a busy machine slows both alike.
template <typename A, typename B>
std::pair<double, double> BestMsOfBoth(A a, B b) {
  a();
  b();
  std::pair<double, double> best{1e300, 1e300};
  for (int run = 0; run < kRuns; ++run) {
    double start = CpuNowMs();
    a();
    best.first = std::min(best.first, CpuNowMs() - start);
    start = CpuNowMs();
    b();
    best.second = std::min(best.second, CpuNowMs() - start);
  }
  return best;
}

template <typename F>
double BestMs(F pass) {
  pass();  // warm the page cache and the allocator
  double best = 1e300;
  for (int run = 0; run < kRuns; ++run) {
    const double start = CpuNowMs();
    pass();
    best = std::min(best, CpuNowMs() - start);
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  const fs::path work = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path() / "tarnwick-reader-bench";
  fs::remove_all(work);
  fs::create_directories(work / "loose");

  std::vector<Asset> assets(kEntries);
  uint64_t bytes = 0;
  for (int i = 0; i < kEntries; ++i) {
    Asset& a = assets[static_cast<size_t>(i)];
    a.name = "textures/set" + std::to_string(i % 50) + "/asset_" + std::to_string(i) + ".dds";
    a.data.resize(256 + static_cast<size_t>((i * 7919) % 7937));  // 256 B to 8 KiB
    for (size_t k = 0; k < a.data.size(); ++k) a.data[k] = static_cast<uint8_t>(k * 31 + i);
    bytes += a.data.size();
    const fs::path loose = work / "loose" / a.name;
    fs::create_directories(loose.parent_path());
    std::ofstream(loose, std::ios::binary)
        .write(reinterpret_cast<const char*>(a.data.data()), static_cast<std::streamsize>(a.data.size()));
  }
  // The names an engine asks for, allocated one after another as a table of
  // asset names would be, not scattered between the 40 MiB of test data.
  std::vector<std::string> names;
  std::vector<size_t> sizes;
  for (const Asset& a : assets) {
    names.push_back(a.name);
    sizes.push_back(a.data.size());
  }
  std::printf("%d entries, %.1f MiB of data, 256 B to 8 KiB each; best of %d warm runs, in CPU time of the thread\n",
              kEntries, static_cast<double>(bytes) / (1 << 20), kRuns);
  std::vector<uint8_t> buffer(16384);

  for (int32_t key : {0, 0x1F5}) {
    const fs::path packagePath = work / ("bench-" + std::to_string(key) + ".pak");
    WritePackage(packagePath, assets, key);
    std::vector<uint64_t> offsets;
    for (const Asset& a : assets) offsets.push_back(a.offset);
    std::printf("\npackage with key %d (%s)\n", key, key & 0xFF ? "data scrambled" : "data stored as it is");

    const double openMs = BestMs([&] {
      pak::FileSource file;
      pak::Package package;
      if (!file.Open(packagePath) || package.Open(file)) std::abort();
    });
    std::printf("  open (verify and index)            %8.2f ms   goal <= 10 ms\n", openMs);

    pak::FileSource file;
    pak::Package package;
    if (!file.Open(packagePath) || package.Open(file)) return 1;
    const int fd = ::open(packagePath.c_str(), O_RDONLY | O_CLOEXEC);
    const auto [findReadMs, floorMs] = BestMsOfBoth(
        [&] {
          for (size_t i = 0; i < names.size(); ++i) {
            const int32_t index = package.Find(names[i]);
            if (index < 0 || !package.Read(index, 0, buffer.data(), sizes[i])) std::abort();
          }
        },
        [&] {
          for (size_t i = 0; i < offsets.size(); ++i) {
            const ssize_t got = ::pread(fd, buffer.data(), sizes[i], static_cast<off_t>(offsets[i]));
            if (got != static_cast<ssize_t>(sizes[i])) std::abort();
          }
        });
    const double findMs = BestMs([&] {
      for (const std::string& name : names) {
        if (package.Find(name) < 0) std::abort();
      }
    });
    ::close(fd);
    std::printf("  find every name                    %8.2f ms\n", findMs);
    std::printf("  find every name, read every entry  %8.2f ms\n", findReadMs);
    std::printf("  floor: pread of the same ranges    %8.2f ms   ratio %.2f, goal <= 1.2\n", floorMs,
                findReadMs / floorMs);
    std::printf("  memory after open                  %8zu bytes, %.1f per entry (directory, UTF-8 names, index)\n",
                package.MemoryUsed(), static_cast<double>(package.MemoryUsed()) / kEntries);
  }

  const double looseMs = BestMs([&] {
    for (const Asset& a : assets) {
      const int fd = ::open((work / "loose" / a.name).c_str(), O_RDONLY | O_CLOEXEC);
      if (fd < 0 || ::read(fd, buffer.data(), buffer.size()) != static_cast<ssize_t>(a.data.size())) std::abort();
      ::close(fd);
    }
  });
  std::printf("\nthe same 9999 files loose: open, read, close each  %8.2f ms\n", looseMs);
  fs::remove_all(work);
  return 0;
}
#endif
