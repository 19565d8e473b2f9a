// What this times, what it prints and how to run it: docs/development.md,
// section Benchmarks.
#ifdef _WIN32
#include <cstdio>
// Times a package reader against a floor of bare pread calls, against zip readers and against
// loose files; on Windows it only prints a notice. main generates the entries once, writes them
// loose and as one package for each key, and keeps names, sizes and offsets in tables that share
// one index. For each key it times opening, finding and reading, then it times a package of
// repeated names, and ComparePeers runs the unscrambled package against a stored zip. Failures
// inside a timed pass abort, so a pass that lost work is not reported.
int main() {
  std::puts("this benchmark runs on Linux: its floor is pread");
  return 0;
}
#else
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#ifdef TARNWICK_HAVE_LIBZIP
#include <zip.h>
#endif
#ifdef TARNWICK_HAVE_PHYSFS
#include <physfs.h>
#endif

#include "reader/FileSource.h"
#include "support/CpuMedians.h"
#include "reader/Package.h"

namespace fs = std::filesystem;
using namespace tarnwick;

namespace {

// Some of the printed lines spell out 9999 themselves and have to change along with this.
constexpr int kEntries = 9999;
constexpr int kRuns = 15;

// The data is kept in memory because it is written several times: loose, and once for each package
// key. WritePackage fills in offset.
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
  // A first walk to get the directory's length, which the offsets depend on. The name
  // textures/same.dds has 17 characters and takes 12 + 2 * 18 = 48 bytes, so 9999 such entries put
  // the first data byte at 16 + 479952 = 479968.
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
    // Kept for the floor in main, which reads the data without parsing the directory. This is why
    // the assets are not const here.
    a.offset = offset;
    offset += a.data.size();
  }
  for (const Asset& a : assets) {
    // Only the low byte of the key takes part: 0x1F5 scrambles with F5, so a 01 is stored as F4,
    // while key 0 leaves the data as it is.
    for (uint8_t b : a.data) out += static_cast<char>(b ^ static_cast<uint8_t>(key));
  }
  std::ofstream(path, std::ios::binary).write(out.data(), static_cast<std::streamsize>(out.size()));
}

// The same files in a zip without compression, by Python's zipfile; false
// when there is no python3 to make it.
bool WriteStoredZip(const fs::path& zip, const fs::path& loose, const std::vector<std::string>& names) {
  // The names go through a file because thousands of them would make a very long command line.
  const fs::path list = zip.string() + ".names";
  {
    // The inner block closes the list before Python starts, so that no names are left in the
    // stream's buffer.
    std::ofstream out(list, std::ios::binary);
    for (const std::string& name : names) out << name << '\n';
  }
  // The script splits the list at any white space, so names must not contain blanks. With -c the
  // arguments start at argv[1]: the zip, the loose folder, the list.
  const std::string command =
      "python3 -c \"import sys, zipfile\n"
      "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_STORED) as z:\n"
      "    for n in open(sys.argv[3]).read().split():\n"
      "        z.write(sys.argv[2] + '/' + n, n)\" '" +
      zip.string() + "' '" + loose.string() + "' '" + list.string() + "' 2>/dev/null";
  return std::system(command.c_str()) == 0 && fs::exists(zip);
}

// Open, find every name and read every entry: ours on the package, a peer
// on the same files in a stored zip.
void ComparePeers(const fs::path& work, const fs::path& package, const std::vector<std::string>& names,
                  const std::vector<size_t>& sizes, std::vector<uint8_t>& buffer) {
  std::printf(
      "\nthe same files in a zip without compression (Python's zipfile, ZIP_STORED); "
      "ratio = peer / ours, open and find+read all\n");
  const fs::path zip = work / "bench.zip";
  if (!WriteStoredZip(zip, work / "loose", names)) {
    std::printf("  skipped: python3 could not write the zip\n");
    return;
  }
  // Opens the package anew in each pass, as the peers do with their archive, so that both sides
  // pay for opening, finding and reading.
  const auto ours = [&] {
    pak::FileSource file;
    pak::Package p;
    if (!file.Open(package) || p.Open(file)) std::abort();
    for (size_t i = 0; i < names.size(); ++i) {
      const int32_t index = p.Find(names[i]);
      if (index < 0 || !p.Read(index, 0, buffer.data(), sizes[i])) std::abort();
    }
  };
  const auto oursOpen = [&] {
    pak::FileSource file;
    pak::Package p;
    if (!file.Open(package) || p.Open(file)) std::abort();
  };
  // In each pair the peer comes first and ours second, in the order the passes are given to
  // PairedMedianMs. A peer at 30 ms against our 10 prints a ratio of 3.00, so above 1 ours is
  // faster.
  const auto report = [](const char* peer, std::pair<double, double> open, std::pair<double, double> all) {
    std::printf("  %-8s open %7.2f ms (ours %6.2f, ratio %5.2f); all %7.2f ms (ours %6.2f, ratio %5.2f)\n", peer,
                open.first, open.second, open.first / open.second, all.first, all.second, all.first / all.second);
  };
#ifdef TARNWICK_HAVE_LIBZIP
  {
    const auto open = [&] {
      zip_t* archive = zip_open(zip.c_str(), ZIP_RDONLY, nullptr);
      if (!archive) std::abort();
      // Closes the archive without writing anything back, which is all that a read-only pass
      // needs.
      zip_discard(archive);
    };
    const auto all = [&] {
      zip_t* archive = zip_open(zip.c_str(), ZIP_RDONLY, nullptr);
      if (!archive) std::abort();
      for (size_t i = 0; i < names.size(); ++i) {
        const zip_int64_t index = zip_name_locate(archive, names[i].c_str(), 0);
        // A name that isn't found gives a negative index, which must not reach the unsigned
        // parameter; it leaves member null and the check below aborts.
        zip_file_t* member = index >= 0 ? zip_fopen_index(archive, static_cast<zip_uint64_t>(index), 0) : nullptr;
        if (!member || zip_fread(member, buffer.data(), sizes[i]) != static_cast<zip_int64_t>(sizes[i])) std::abort();
        zip_fclose(member);
      }
      zip_discard(archive);
    };
    report("libzip", bench::PairedMedianMs(kRuns, open, oursOpen), bench::PairedMedianMs(kRuns, all, ours));
  }
#else
  std::printf("  libzip   skipped: not found when the bench was configured (libzip-dev)\n");
#endif
#ifdef TARNWICK_HAVE_PHYSFS
  if (PHYSFS_init(nullptr)) {
    const auto open = [&] {
      if (!PHYSFS_mount(zip.c_str(), nullptr, 0)) std::abort();
      // Each pass has to unmount, because mounting an archive that is already mounted succeeds
      // without doing anything, and later passes would time nothing.
      PHYSFS_unmount(zip.c_str());
    };
    const auto all = [&] {
      if (!PHYSFS_mount(zip.c_str(), nullptr, 0)) std::abort();
      for (size_t i = 0; i < names.size(); ++i) {
        PHYSFS_File* member = PHYSFS_openRead(names[i].c_str());
        if (!member || PHYSFS_readBytes(member, buffer.data(), sizes[i]) != static_cast<PHYSFS_sint64>(sizes[i])) {
          std::abort();
        }
        // PhysFS refuses to unmount an archive while a file in it is open, so each member is
        // closed first.
        PHYSFS_close(member);
      }
      PHYSFS_unmount(zip.c_str());
    };
    report("PhysFS", bench::PairedMedianMs(kRuns, open, oursOpen), bench::PairedMedianMs(kRuns, all, ours));
    PHYSFS_deinit();
  } else {
    std::printf("  PhysFS   skipped: PHYSFS_init failed\n");
  }
#else
  std::printf("  PhysFS   skipped: not found when the bench was configured (libphysfs-dev)\n");
#endif
}

}  // namespace

int main(int argc, char** argv) {
  const fs::path work = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path() / "tarnwick-reader-bench";
  // Drops what an aborted run left behind, since an abort skips the removal at the end. All else
  // in a folder given as the argument goes too.
  fs::remove_all(work);
  fs::create_directories(work / "loose");

  std::vector<Asset> assets(kEntries);
  uint64_t bytes = 0;
  for (int i = 0; i < kEntries; ++i) {
    Asset& a = assets[static_cast<size_t>(i)];
    a.name = "textures/set" + std::to_string(i % 50) + "/asset_" + std::to_string(i) + ".dds";
    // Entry 0 gets 256 bytes and entry 1 gets 256 + 7919 = 8175; the largest possible is 256 +
    // 7936 = 8192.
    a.data.resize(256 + static_cast<size_t>((i * 7919) % 7937));  // 256 B to 8 KiB
    // Adding i shifts the pattern, so that neighbouring entries differ in content.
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
  // Index i means the same entry in assets, names, sizes and the offsets below; the timed loops
  // rely on that.
  for (const Asset& a : assets) {
    names.push_back(a.name);
    sizes.push_back(a.data.size());
  }
  std::printf(
      "%d entries, %.1f MiB of data, 256 B to 8 KiB each; medians of %d paired warm runs, in CPU time of "
      "the thread\n",
      kEntries, static_cast<double>(bytes) / (1 << 20), kRuns);
  // One buffer serves all the passes, at twice the size of the largest entry.
  std::vector<uint8_t> buffer(16384);

  fs::path plain;
  for (int32_t key : {0, 0x1F5}) {
    const fs::path packagePath = work / ("bench-" + std::to_string(key) + ".pak");
    WritePackage(packagePath, assets, key);
    // ComparePeers gets this one, because a stored zip needs no unscrambling either.
    if (key == 0) plain = packagePath;
    // Can be filled only after WritePackage has set the offsets.
    std::vector<uint64_t> offsets;
    for (const Asset& a : assets) offsets.push_back(a.offset);
    // Tests the low byte and not the whole key, because WritePackage scrambles with nothing else:
    // 0x1F5 gives F5, so scrambled.
    std::printf("\npackage with key %d (%s)\n", key, key & 0xFF ? "data scrambled" : "data stored as it is");

    const double openMs = bench::MedianMs(kRuns, [&] {
      pak::FileSource file;
      pak::Package package;
      if (!file.Open(packagePath) || package.Open(file)) std::abort();
    });
    std::printf("  open (verify and index)            %8.2f ms   goal <= 10 ms\n", openMs);

    // The floor knows the offsets without reading the directory, and
    // unscrambles as an engine must. Both go through the entries in the
    // same order: the directory's, or shuffled as a game's scenes ask.
    pak::Directory keyOnly;
    // The floor has no parsed directory, so it hands Unscramble one with just the key filled in.
    keyOnly.key = key;
    // Returns the median for the whole reader first and for the floor second, both over the order
    // it is given.
    const auto wholeAndFloor = [&](const std::vector<size_t>& order) {
      return bench::PairedMedianMs(
          kRuns,
          [&] {
            pak::FileSource file;
            pak::Package package;
            if (!file.Open(packagePath) || package.Open(file)) std::abort();
            for (size_t i : order) {
              const int32_t index = package.Find(names[i]);
              if (index < 0 || !package.Read(index, 0, buffer.data(), sizes[i])) std::abort();
            }
          },
          [&] {
            // Opened and closed inside the pass, as the package is. A failed open needs no check
            // of its own, since pread on -1 returns -1 and the size test aborts.
            const int fd = ::open(packagePath.c_str(), O_RDONLY | O_CLOEXEC);
            for (size_t i : order) {
              // pread takes the offset with the call, so each entry costs a single system call and
              // no seek.
              const ssize_t got = ::pread(fd, buffer.data(), sizes[i], static_cast<off_t>(offsets[i]));
              if (got != static_cast<ssize_t>(sizes[i])) std::abort();
              pak::Unscramble(keyOnly, buffer.data(), sizes[i]);
            }
            ::close(fd);
          });
    };
    std::vector<size_t> order(names.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    // Has to run before the shuffle below, which reorders the same vector in place.
    const auto [wholeMs, floorMs] = wholeAndFloor(order);
    std::shuffle(order.begin(), order.end(), std::mt19937(20261218));
    const auto [shuffledMs, shuffledFloorMs] = wholeAndFloor(order);

    pak::FileSource file;
    pak::Package package;
    if (!file.Open(packagePath) || package.Open(file)) return 1;
    // The package is already open here, so this times the lookups alone.
    const double findMs = bench::MedianMs(kRuns, [&] {
      for (const std::string& name : names) {
        if (package.Find(name) < 0) std::abort();
      }
    });
    std::printf("  find every name                    %8.2f ms\n", findMs);
    std::printf("  open, find every name, read all    %8.2f ms\n", wholeMs);
    std::printf("  floor: pread + unscramble          %8.2f ms   ratio %.2f, goal <= 1.15\n", floorMs,
                wholeMs / floorMs);
    std::printf("  the same in a shuffled order       %8.2f ms, floor %.2f ms, ratio %.2f\n", shuffledMs,
                shuffledFloorMs, shuffledMs / shuffledFloorMs);
    std::printf("  memory after open                  %8zu bytes, %.1f per entry (goal <= 64)\n", package.MemoryUsed(),
                static_cast<double>(package.MemoryUsed()) / kEntries);
  }

  // Duplicates share a slot: one name 9999 times opens and misses as fast as 9999 names.
  {
    // Every entry has the same name and 16 bytes of data, and WritePackage still writes a
    // directory entry for each.
    std::vector<Asset> same(kEntries);
    for (Asset& a : same) {
      a.name = "textures/same.dds";
      a.data.assign(16, 1);
    }
    const fs::path samePath = work / "same.pak";
    WritePackage(samePath, same, 0);
    pak::FileSource file;
    if (!file.Open(samePath)) return 1;
    // The file is opened once outside, so unlike the open figure above this one covers only the
    // package's own work.
    const double openMs = bench::MedianMs(kRuns, [&] {
      pak::Package package;
      if (package.Open(file)) std::abort();
    });
    pak::Package package;
    if (package.Open(file)) return 1;
    // One miss is too short to time alone, so a pass makes 100000; a pass of 10 ms then prints as
    // 0.100 us each.
    const int kMisses = 100000;
    const double missMs = bench::MedianMs(kRuns, [&] {
      for (int i = 0; i < kMisses; ++i) {
        // Lookup is expected to tell upper from lower case, so a hit here would be wrong and
        // aborts.
        if (package.Find("TEXTURES/SAME.DDS") >= 0) std::abort();
      }
    });
    std::printf("\n9999 entries of one name: open %.2f ms, a case-differing miss %.3f us\n", openMs,
                missMs * 1e3 / kMisses);
  }

  ComparePeers(work, plain, names, sizes, buffer);

  const double looseMs = bench::MedianMs(kRuns, [&] {
    for (const Asset& a : assets) {
      const int fd = ::open((work / "loose" / a.name).c_str(), O_RDONLY | O_CLOEXEC);
      // Asks for the full 16384 bytes, more than any file holds, so a count equal to the entry's
      // size shows that one read took the whole file and that it has no extra bytes.
      if (fd < 0 || ::read(fd, buffer.data(), buffer.size()) != static_cast<ssize_t>(a.data.size())) std::abort();
      ::close(fd);
    }
  });
  std::printf("\nthe same 9999 files loose: open, read, close each  %8.2f ms\n", looseMs);
  fs::remove_all(work);
  return 0;
}
#endif
