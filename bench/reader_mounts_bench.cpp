// Mounts as an engine uses them: finding every name, in no particular
// order, with 1, 4 and 16 packages of 9999 entries mounted, against one
// Package of 9999 entries, against the same 16 packages open with each
// name asked of the one that holds it (what an engine that knew where each
// name lives would pay, with the same data in memory), and against PhysFS
// with the same 16 as stored zips; and open + find + read every entry of
// 9999 spread over 4 mounted packages against the same 9999 in one
// package. Also the memory a mounted entry costs. Warm runs, in the
// thread's CPU time, as in reader_package_bench.
//
//   reader_mounts_bench [WORK_FOLDER]
#ifdef _WIN32
#include <cstdio>
// Writes packages of generated entries to a work folder, then times name lookups and reads on
// them, through Mounts and through separate Package objects; on Windows it only prints a notice.
// Assets makes a set of names and sizes, WritePackage puts it on disk, and main asks for the names
// in an order shuffled from a fixed seed, so that compared passes do the same work. The round with
// 16 packages hands its names, order and figure to ComparePhysfs. A lookup or read that fails
// inside a timed pass aborts the program, so a pass that skipped work is not reported.
int main() {
  std::puts("this benchmark runs on Linux");
  return 0;
}
#else
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#ifdef TARNWICK_HAVE_PHYSFS
#include <physfs.h>
#endif

#include "reader/FileSource.h"
#include "support/CpuMedians.h"
#include "reader/Mounts.h"
#include "reader/Package.h"

namespace fs = std::filesystem;
using namespace tarnwick;

namespace {

// The zip script in ComparePhysfs spells out 9999 entries and 16 packs by itself, so a change here
// has to be made there too.
constexpr int kEntries = 9999;
// An odd count has a middle value: of 15 sorted times Median takes index 7, the eighth.
constexpr int kRuns = 15;

// Appends the value low byte first, whatever the machine's byte order: 0x1F5 becomes F5 01 00 00.
void Le32(std::string &out, uint32_t value) {
  for (int k = 0; k < 4; ++k) out += static_cast<char>(value >> (8 * k));
}

// Holds no data, since WritePackage makes the bytes up from the size; the 16 sets kept at once are
// only names and sizes.
struct Asset {
  std::string name;  // with '/', as an engine asks
  uint32_t size;
};

// Builds the whole package in memory: a 16-byte header, the directory, then the data. The
// directory gives absolute data offsets, so its full length has to be known before its first entry
// is written.
void WritePackage(const fs::path &path, const std::vector<Asset> &assets) {
  std::string out;
  uint64_t dataStart = 16, total = 0;
  for (const Asset &a : assets) {
    // An entry takes 4 bytes for the name length, 2 for each character and for the closing zero, 4
    // for the size and 4 for the offset. The 22 characters of pack0/set0/asset_0.dds give 12 + 2 *
    // 23 = 58 bytes.
    dataStart += 12 + 2 * (a.name.size() + 1);
    total += a.size;
  }
  Le32(out, 0xFFFFFFFFu);
  Le32(out, 0x1F5);
  Le32(out, static_cast<uint32_t>(assets.size()));
  Le32(out, static_cast<uint32_t>(total));
  uint64_t offset = dataStart;
  for (const Asset &a : assets) {
    Le32(out, static_cast<uint32_t>(a.name.size() + 1));
    // Each char becomes a two-byte unit with a zero high byte, which is enough for the ASCII names
    // made here.
    for (char c : a.name) {
      out += c == '/' ? '\\' : c;
      out += '\0';
    }
    out += std::string(2, '\0');
    Le32(out, a.size);
    Le32(out, static_cast<uint32_t>(offset));
    offset += a.size;
  }
  // The data has to follow in directory order and without gaps, because the offsets were summed
  // that way.
  for (const Asset &a : assets) {
    for (uint32_t k = 0; k < a.size; ++k) out += static_cast<char>(k * 31);
  }
  // The temporary stream closes at the end of this statement, so the package is complete on disk
  // before main opens it.
  std::ofstream(path, std::ios::binary).write(out.data(), static_cast<std::streamsize>(out.size()));
}

std::vector<Asset> Assets(const std::string &stem, int count, int sizeFrom) {
  std::vector<Asset> assets;
  for (int i = 0; i < count; ++i) {
    // The remainder runs from 0 to 7936. With sizeFrom 16, entry 1 gets 16 + 7919 = 7935 bytes and
    // entry 2 gets 16 + 7901 = 7917.
    assets.push_back({stem + "/set" + std::to_string(i % 50) + "/asset_" + std::to_string(i) + ".dds",
                      static_cast<uint32_t>(sizeFrom + (i * 7919) % 7937)});
  }
  return assets;
}

// Which set and which of its names, for every name of the first `count`
// sets, shuffled: an engine asks as its scenes need, not in directory order.
std::vector<std::pair<int, int> > Shuffled(int count) {
  std::vector<std::pair<int, int> > order;
  for (int p = 0; p < count; ++p) {
    for (int i = 0; i < kEntries; ++i) order.emplace_back(p, i);
  }
  std::shuffle(order.begin(), order.end(), std::mt19937(20261218));
  return order;
}

// PhysFS searches its mounts one after another: the same 16 sets as zips
// without compression (Python's zipfile), each name looked up once.
void ComparePhysfs(const fs::path &work, const std::vector<std::vector<Asset> > &sets,
                   const std::vector<std::pair<int, int> > &order, double oursNs) {
#ifdef TARNWICK_HAVE_PHYSFS
  // The names must come out just as Assets makes them for pack0 to pack15, or the lookup below
  // aborts. The sizes follow the same formula and reach 7952 at most, which the pattern of 8192
  // bytes covers.
  const std::string script =
      "import sys, zipfile\n"
      "pattern = bytes((k * 31) & 255 for k in range(8192))\n"
      "for p in range(16):\n"
      "    with zipfile.ZipFile(sys.argv[1] + '/pack%d.zip' % p, 'w', "
      "zipfile.ZIP_STORED) as z:\n"
      "        for i in range(9999):\n"
      "            z.writestr('pack%d/set%d/asset_%d.dds' % (p, i % 50, i), "
      "pattern[:16 + (i * 7919) % 7937])\n";
  std::ofstream(work / "zips.py") << script;
  // PHYSFS_init is called only once the zips exist, so the early return has nothing to shut down.
  if (std::system(("python3 '" + (work / "zips.py").string() + "' '" + work.string() + "'").c_str()) != 0 ||
      !PHYSFS_init(nullptr)) {
    std::printf(
        "PhysFS, 16 zips mounted                     skipped: the zips "
        "or PHYSFS_init failed\n");
    return;
  }
  for (int p = 0; p < 16; ++p) {
    // The last argument appends to the search path, so pack0 is searched first and pack15 last.
    if (!PHYSFS_mount((work / ("pack" + std::to_string(p) + ".zip")).c_str(), nullptr, 1)) std::abort();
  }
  // Turns milliseconds a pass into nanoseconds a name: 16 ms over 159984 names is about 100 ns.
  const double ns =
      bench::MedianMs(kRuns,
                      [&] {
                        for (const auto &[p, i] : order) {
                          if (!PHYSFS_exists(sets[static_cast<size_t>(p)][static_cast<size_t>(i)].name.c_str()))
                            std::abort();
                        }
                      }) *
      1e6 / (16.0 * kEntries);
  std::printf(
      "PhysFS, 16 zips mounted (%6d names)       %7.1f ns per name, "
      "%.1f times ours (goal >= 10)\n",
      16 * kEntries, ns, ns / oursNs);
  PHYSFS_deinit();
#else
  (void)work, (void)sets, (void)order, (void)oursNs;
  std::printf(
      "PhysFS, 16 zips mounted                     skipped: not found "
      "when the bench was configured\n");
#endif
}

}  // namespace

int main(int argc, char **argv) {
  const fs::path work = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path() / "tarnwick-mounts-bench";
  // The folder is deleted with all it holds, here and again at the end, so one passed as the
  // argument must hold nothing worth keeping.
  fs::remove_all(work);
  fs::create_directories(work);
  std::printf(
      "medians of %d warm runs, paired where compared, in CPU time of "
      "the thread\n\n",
      kRuns);

  // The single package every figure is compared with.
  const std::vector<Asset> single = Assets("textures", kEntries, 256);
  WritePackage(work / "single.pak", single);
  pak::FileSource singleFile;
  pak::Package singlePackage;
  // The two Open calls report in opposite ways: the file's result is true on success, the
  // package's tests true on failure.
  if (!singleFile.Open(work / "single.pak") || singlePackage.Open(singleFile)) return 1;
  std::vector<int> singleOrder(kEntries);
  for (int i = 0; i < kEntries; ++i) singleOrder[static_cast<size_t>(i)] = i;
  std::shuffle(singleOrder.begin(), singleOrder.end(), std::mt19937(20261218));
  const double packageNs = bench::MedianMs(kRuns,
                                           [&] {
                                             for (int i : singleOrder) {
                                               // The name is asked with '/' while the package
                                               // stores '\\', so Find has to treat the two as equal
                                               // for this pass to finish.
                                               if (singlePackage.Find(single[static_cast<size_t>(i)].name) < 0)
                                                 std::abort();
                                             }
                                           }) *
                           1e6 / kEntries;
  std::printf("names asked in a shuffled order, each once a pass\n");
  std::printf("find, one Package of %d entries             %7.1f ns per name\n\n", kEntries, packageNs);

  // 16 packages of 9999 distinct names each; a patch-like overlap would only
  // make the merged index smaller.
  std::vector<std::vector<Asset> > sets;
  // Both vectors get their full size at once and never grow, so a file stays at the same address
  // while the package opened on it is in use.
  std::vector<pak::FileSource> files(16);
  std::vector<pak::Package> packages(16);
  for (size_t p = 0; p < 16; ++p) {
    const fs::path path = work / ("pack" + std::to_string(p) + ".pak");
    // The stem differs for each set, so no name occurs twice and exactly one package holds it.
    sets.push_back(Assets("pack" + std::to_string(p), kEntries, 16));
    WritePackage(path, sets.back());
    if (!files[p].Open(path) || packages[p].Open(files[p])) return 1;
  }
  std::printf("                     mounted    each name asked of its own Package\n");
  for (int count : {1, 4, 16}) {
    // A fresh Mounts for each count opens the packages again by path, apart from the ones in the
    // vector above.
    pak::Mounts mounts;
    for (int p = 0; p < count; ++p) {
      if (!mounts.Mount((work / ("pack" + std::to_string(p) + ".pak")).string())) return 1;
    }
    const std::vector<std::pair<int, int> > order = Shuffled(count);
    // Returns a reference, so the timed loops don't pay for copying strings.
    const auto name = [&](const std::pair<int, int> &at) -> const std::string & {
      return sets[static_cast<size_t>(at.first)][static_cast<size_t>(at.second)].name;
    };
    // Both passes walk the same order and fetch names the same way, so the ratio shows what the
    // search across mounts adds.
    const auto [mountedMs, knownMs] = bench::PairedMedianMs(
        kRuns,
        [&] {
          for (const auto &at : order) {
            if (!mounts.Find(name(at))) std::abort();
          }
        },
        [&] {
          for (const auto &at : order) {
            if (packages[static_cast<size_t>(at.first)].Find(name(at)) < 0) std::abort();
          }
        });
    const double names = static_cast<double>(count) * kEntries;
    const double ns = mountedMs * 1e6 / names;
    std::printf(
        "find, %2d packages   %7.1f ns   %7.1f ns   ratio %.2f%s; %.2f "
        "times one Package\n",
        count, ns, knownMs * 1e6 / names, mountedMs / knownMs, count == 16 ? " (goal <= 1.2)" : "", ns / packageNs);
    if (count == 16) {
      ComparePhysfs(work, sets, order, ns);
      // The index share is an estimate: it takes each mounted package to use as much as the single
      // one, which has as many entries, and counts the rest as the merged index.
      std::printf(
          "memory, 16 packages mounted                 %7.1f bytes per "
          "entry, of which %.1f the merged index\n",
          static_cast<double>(mounts.MemoryUsed()) / names,
          static_cast<double>(mounts.MemoryUsed() - 16 * singlePackage.MemoryUsed()) / names);
    }
  }

  // The same 9999 entries as four packages.
  const int quarter = (kEntries + 3) / 4;
  // quarter is (9999 + 3) / 4 = 2500, so three packages get 2500 entries and the last, which runs
  // to the end, gets 2499.
  for (int q = 0; q < 4; ++q) {
    const auto from = single.begin() + q * quarter;
    const auto to = q == 3 ? single.end() : from + quarter;
    WritePackage(work / ("quarter" + std::to_string(q) + ".pak"), std::vector<Asset>(from, to));
  }
  // Both passes read into this one buffer; the largest entry is 256 + 7936 = 8192 bytes, so each
  // fits.
  std::vector<uint8_t> buffer(16384);
  const auto [onePackageMs, fourMountsMs] = bench::PairedMedianMs(
      kRuns,
      [&] {
        // Declared inside the pass, so that every run pays for opening and closing again.
        pak::FileSource file;
        pak::Package package;
        if (!file.Open(work / "single.pak") || package.Open(file)) std::abort();
        for (int i : singleOrder) {
          const Asset &a = single[static_cast<size_t>(i)];
          const int32_t index = package.Find(a.name);
          if (index < 0 || !package.Read(index, 0, buffer.data(), a.size)) std::abort();
        }
      },
      [&] {
        pak::Mounts mounts;
        for (int q = 0; q < 4; ++q) {
          if (!mounts.Mount((work / ("quarter" + std::to_string(q) + ".pak")).string())) std::abort();
        }
        for (int i : singleOrder) {
          const Asset &a = single[static_cast<size_t>(i)];
          const pak::Mounts::Found found = mounts.Find(a.name);
          if (!found || !mounts.Read(found, 0, buffer.data(), a.size)) std::abort();
        }
      });
  std::printf("\nopen + find + read %d entries, in the same shuffled order\n", kEntries);
  std::printf("  one package                               %7.2f ms\n", onePackageMs);
  std::printf(
      "  four packages mounted                     %7.2f ms   ratio "
      "%.2f, goal <= 1.2\n",
      fourMountsMs, fourMountsMs / onePackageMs);
  fs::remove_all(work);
  return 0;
}
#endif
