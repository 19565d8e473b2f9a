// The library's file source and package object: what an engine opens a
// package file with and looks entries up in.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "reader/FileSource.h"
#include "reader/Package.h"
#include "support/CaseTrace.h"
#include "support/PackBuilder.h"
#include "support/TempDir.h"

namespace tarnwick {
namespace {

using test::BuildPackage;

// The i / 251 term breaks the 256-byte repeat that i * 7 alone would have: byte 0 is 0, while byte
// 256 is 1792 + 1, cut to 1. A read that lands 256 bytes off therefore shows.
std::vector<uint8_t> Pattern(size_t size) {
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + i / 251);
  return bytes;
}

TEST(PakFileSource, ReadsExactlyTheRangeAskedAndNothingPastTheEnd) {
  test::TempDir dir;
  const std::vector<uint8_t> bytes = Pattern(10000);
  const std::filesystem::path path = test::ToPath(dir.Write(u"资源/data.pak", bytes));
  pak::FileSource byUtf8, byPath;
  ASSERT_TRUE(byUtf8.Open(path.u8string())) << byUtf8.Error();
  ASSERT_TRUE(byPath.Open(path)) << byPath.Error();
  struct Case {
    uint64_t offset;
    size_t size;
    bool ok;
  };
  // An empty read exactly at the end succeeds, while one byte there fails, as does a range that
  // only starts inside the file, such as 9999 + 2. Offset 2^32 would become 0 if cut to 32 bits,
  // and UINT64_MAX + 1 wraps to 0, so careless arithmetic would accept both.
  const Case cases[] = {{0, 10000, true},    {9999, 1, true},  {10000, 0, true},          {4093, 5000, true},
                        {10000, 1, false},   {9999, 2, false}, {0, 10001, false},         {uint64_t{1} << 32, 1, false},
                        {UINT64_MAX, 1, false}};
  for (pak::FileSource* source : {&byUtf8, &byPath}) {
    EXPECT_EQ(source->Size(), 10000u);
    for (const Case& c : cases) {
      CASE_TRACE(std::to_string(c.offset) + "+" + std::to_string(c.size));
      // The extra byte is a guard that must still be 0xEE afterwards, whether the read succeeded
      // or was refused. It also gives the zero-length case a real buffer.
      std::vector<uint8_t> out(c.size + 1, 0xEE);
      EXPECT_EQ(source->ReadAt(c.offset, out.data(), c.size), c.ok);
      if (c.ok) {
        EXPECT_TRUE(std::equal(out.begin(), out.end() - 1, bytes.begin() + static_cast<ptrdiff_t>(c.offset)));
      }
      EXPECT_EQ(out.back(), 0xEE) << "a byte past the range was written";
    }
  }
}

TEST(PakFileSource, OffsetsPast4GiBAreNotCutTo32Bits) {
  test::TempDir dir;
  // The file starts with sixteen 0x5A bytes, and lengthening it leaves zeros after them. Offset
  // 2^32 + 4 cut to 32 bits is 4, inside the 0x5A run, so a first byte other than 0 gives the
  // mistake away.
  const std::filesystem::path path = test::ToPath(dir.Write(u"big.pak", std::string(16, '\x5A')));
  if (!test::SetFileSize(path, (int64_t{5} << 30))) GTEST_SKIP() << "no sparse 5 GiB file here";
  pak::FileSource source;
  ASSERT_TRUE(source.Open(path)) << source.Error();
  EXPECT_EQ(source.Size(), uint64_t{5} << 30);
  uint8_t out[8];
  ASSERT_TRUE(source.ReadAt((uint64_t{1} << 32) + 4, out, sizeof out));
  EXPECT_EQ(out[0], 0) << "read the start of the file instead";
  EXPECT_TRUE(source.ReadAt((uint64_t{5} << 30) - 1, out, 1));
  EXPECT_FALSE(source.ReadAt(uint64_t{5} << 30, out, 1));
}

TEST(PakFileSource, RefusesWhatIsNotARegularFile) {
  test::TempDir dir;
  std::filesystem::create_directory(dir.Path() / "folder.pak");
  // One source serves all the attempts, so each failed Open must set NotRegular afresh: the folder
  // turns it on, and the missing file after it must turn it off.
  pak::FileSource source;
  EXPECT_FALSE(source.Open(dir.Path() / "folder.pak"));
  EXPECT_TRUE(source.NotRegular());
  EXPECT_FALSE(source.IsOpen());

  EXPECT_FALSE(source.Open(dir.Path() / "missing.pak"));
  EXPECT_FALSE(source.NotRegular());
  EXPECT_FALSE(source.Error().empty());
#ifndef _WIN32
  // Without a writer: refused at once rather than waited on.
  ASSERT_EQ(mkfifo((dir.Path() / "fifo.pak").c_str(), 0600), 0);
  // A plain open of a FIFO for reading blocks until a writer appears, so a source that did that
  // would hang here rather than fail.
  EXPECT_FALSE(source.Open(dir.Path() / "fifo.pak"));
  EXPECT_TRUE(source.NotRegular());
  EXPECT_FALSE(source.Open(std::string("/dev/zero")));
  EXPECT_TRUE(source.NotRegular());
#endif
}

// One package, many entries, several threads reading through one source:
// a shared file position would hand one thread another's bytes.
// 32-bit Wine on user-mode emulation does not survive a second thread.
#if !defined(_WIN32) || defined(_WIN64)
TEST(PakPackage, ThreadsReadOnePackageThroughOneSource) {
  std::vector<test::BuiltRecord> records;
  for (int i = 0; i < 64; ++i) {
    const std::vector<uint8_t> data = Pattern(4096 + static_cast<size_t>(i) * 37);
    const std::u16string name = u"e" + std::u16string(1, static_cast<char16_t>(u'A' + i));
    records.push_back({name, std::string(data.begin(), data.end())});
  }
  test::TempDir dir;
  const std::filesystem::path path = test::ToPath(dir.Write(u"t.pak", BuildPackage(records, 0x1234)));
  pak::FileSource source;
  ASSERT_TRUE(source.Open(path));
  pak::Package package;
  // Package::Open gives a Problem, which tests true when something is wrong, so false means
  // success; FileSource::Open is the other way round.
  ASSERT_FALSE(package.Open(source));
  std::vector<int> wrong(4, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      std::vector<uint8_t> out;
      for (int round = 0; round < 50; ++round) {
        // Threads 0 and 2 share the even entries, 1 and 3 the odd ones, so two threads can be
        // inside the same entry as well as in different ones. Each has its own buffer and its own
        // element of wrong, so the test itself needs no lock.
        for (int i = t; i < 64; i += 2) {
          if (!package.ReadAll(i, out) || std::string(out.begin(), out.end()) != records[static_cast<size_t>(i)].data) {
            ++wrong[static_cast<size_t>(t)];
          }
        }
      }
    });
  }
  // The lambdas refer to locals of this test, so all threads must end before wrong is compared and
  // those locals go away.
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(wrong, std::vector<int>(4, 0));
}
#endif

// Stored names: two that differ only in case, one with '/', a duplicate
// of the first, Chinese, and surrogates lone and paired.
std::vector<test::BuiltRecord> NamedRecords() {
  // The order matters: the tests below expect these entries by position and count eight of them,
  // so a change here must be carried into their tables.
  return {{u"ui\\button.png", "first"},   {u"UI\\Button.png", "upper"},      {u"音效\\爆炸.WAV", "boom"},
          {u"ui/button.png", "duplicate"}, {u"lone\xD800.txt", "lone"},       {u"pair\U0001F600", "pair"},
          {u"", "empty name"},             {u"ui\\button.png.bak", "longer"}};
}

TEST(PakPackage, FindsTheFirstMatchWithEitherSeparatorAndOptionalCase) {
  const std::vector<uint8_t> bytes = BuildPackage(NamedRecords(), 0);
  pak::MemorySource source(bytes.data(), bytes.size());
  pak::Package package;
  ASSERT_FALSE(package.Open(source));
  struct Case {
    const char* name;
    bool ignoreCase;
    int32_t index;
  };
  // Entry 1 is stored as UI\Button.png, yet that very spelling gives 0 when case is ignored,
  // because the first match wins over a closer one. The lone surrogate is found under its U+FFFD
  // form, and the empty name finds the entry stored without one. A prefix, a doubled separator or
  // a leading separator is a miss.
  const Case cases[] = {
      {"ui/button.png", false, 0},     {"ui\\button.png", false, 0},   {"UI/Button.png", false, 1},
      {"Ui/BUTTON.png", false, -1},    {"Ui/BUTTON.png", true, 0},     {"UI\\Button.png", true, 0},
      {"音效/爆炸.WAV", false, 2},     {"音效/爆炸.wav", false, -1},   {"音效\\爆炸.wav", true, 2},
      {"lone\xEF\xBF\xBD.txt", false, 4}, {"pair\xF0\x9F\x98\x80", false, 5}, {"", false, 6},
      {"ui/button.png.bak", true, 7},  {"ui/button", false, -1},       {"ui//button.png", false, -1},
      {"/ui/button.png", false, -1},   {"ui/button.pn", true, -1},     {"UI/BUTTON.PNG.BAK", false, -1},
  };
  for (const Case& c : cases) {
    CASE_TRACE(std::string(c.name) + (c.ignoreCase ? " ignoring case" : ""));
    EXPECT_EQ(package.Find(c.name, c.ignoreCase), c.index);
  }
}

TEST(PakPackage, NamesAreUtf8AsStoredAndReadsAreUnscrambled) {
  const std::vector<test::BuiltRecord> records = NamedRecords();
  const std::vector<uint8_t> bytes = BuildPackage(records, 0x1F5);
  pak::MemorySource source(bytes.data(), bytes.size());
  pak::Package package;
  ASSERT_FALSE(package.Open(source));
  ASSERT_EQ(package.Count(), 8);
  EXPECT_EQ(package.Key(), 0x1F5);
  const char* utf8[] = {"ui\\button.png", "UI\\Button.png", "音效\\爆炸.WAV", "ui/button.png",
                        "lone\xEF\xBF\xBD.txt", "pair\xF0\x9F\x98\x80", "", "ui\\button.png.bak"};
  std::vector<uint8_t> out;
  for (int32_t i = 0; i < package.Count(); ++i) {
    CASE_TRACE(i);
    EXPECT_EQ(package.Name(i), utf8[i]);
    EXPECT_EQ(package.Size(i), static_cast<int64_t>(records[static_cast<size_t>(i)].data.size()));
    ASSERT_TRUE(package.ReadAll(i, out));
    EXPECT_EQ(std::string(out.begin(), out.end()), records[static_cast<size_t>(i)].data);
  }
  uint8_t part[3];
  // Entry 2 is "boom": three bytes from 1 end exactly at its size of 4, while three from 2 would
  // need a fifth.
  ASSERT_TRUE(package.Read(2, 1, part, 3));
  EXPECT_EQ(std::string(part, part + 3), "oom");
  EXPECT_FALSE(package.Read(2, 2, part, 3));
  // 8 is the count, one past the last index. An empty name does not prove an index bad, since
  // entry 6 truly has one; a size of -1 does. Even a read of no bytes is refused for these.
  for (int32_t bad : {-1, 8, INT32_MAX, INT32_MIN}) {
    CASE_TRACE(bad);
    EXPECT_EQ(package.Name(bad), "");
    EXPECT_EQ(package.Size(bad), -1);
    EXPECT_FALSE(package.Read(bad, 0, part, 0));
    EXPECT_FALSE(package.ReadAll(bad, out));
  }
}

TEST(PakPackage, EveryOneOfTheMostEntriesIsFoundAtItsOwnIndex) {
  std::vector<test::BuiltRecord> records;
  for (int i = 0; i < pak::kMaxEntries; ++i) {
    const std::string number = std::to_string(i);
    records.push_back({u"dir\\" + std::u16string(number.begin(), number.end()) + u".dat", ""});
  }
  const std::vector<uint8_t> bytes = BuildPackage(records, 0);
  pak::MemorySource source(bytes.data(), bytes.size());
  pak::Package package;
  ASSERT_FALSE(package.Open(source));
  int misplaced = 0;
  for (int i = 0; i < pak::kMaxEntries; ++i) {
    const std::string name = "DIR/" + std::to_string(i) + ".dat";
    // The query differs from the stored name in case and separator and must still give the entry's
    // own index. With DIR/ taken off, as in 0.dat, it must miss, because the folder is part of the
    // name.
    if (package.Find(name, true) != i || package.Find(name.substr(4), true) != -1) ++misplaced;
  }
  EXPECT_EQ(misplaced, 0);
  EXPECT_EQ(package.Find("dir/9999.dat"), -1);
  // The index stays a small multiple of the entries.
  EXPECT_LT(package.MemoryUsed(), size_t{pak::kMaxEntries} * 200);
}

// Names that are all equal, or all equal but for case, once made a probe
// walk every one of them.
TEST(PakPackage, EqualNamesKeepLookupsConstantAndTheFirstWins) {
  // Each of the low 14 bits of i makes one letter from a to n a capital: 5, bits 0 and 2, gives
  // dir\AbCdefghijklmn.dds. That allows 16384 spellings, enough for all the entries, and they are
  // all equal once case is ignored.
  const auto variant = [](int i) {
    std::u16string name = u"dir\\abcdefghijklmn.dds";
    for (int bit = 0; bit < 14; ++bit) {
      if (i & (1 << bit)) name[4 + static_cast<size_t>(bit)] = static_cast<char16_t>(u'A' + bit);
    }
    return name;
  };
  std::vector<test::BuiltRecord> same, cases, distinct;
  for (int i = 0; i < pak::kMaxEntries; ++i) {
    same.push_back({i % 2 ? u"dir/same.dds" : u"dir\\same.dds", std::string(1, static_cast<char>('a' + i % 26))});
    cases.push_back({variant(i), ""});
    const std::string number = std::to_string(i);
    distinct.push_back({u"dir\\" + std::u16string(number.begin(), number.end()) + u".dds", ""});
  }
  const std::vector<uint8_t> sameBytes = BuildPackage(same, 0), casesBytes = BuildPackage(cases, 0),
                             distinctBytes = BuildPackage(distinct, 0);
  pak::MemorySource sameSource(sameBytes.data(), sameBytes.size()), casesSource(casesBytes.data(), casesBytes.size()),
      distinctSource(distinctBytes.data(), distinctBytes.size());
  pak::Package samePackage, casesPackage, distinctPackage;
  ASSERT_FALSE(samePackage.Open(sameSource));
  ASSERT_FALSE(casesPackage.Open(casesSource));
  ASSERT_FALSE(distinctPackage.Open(distinctSource));

  EXPECT_EQ(samePackage.Find("dir/same.dds"), 0);
  EXPECT_EQ(samePackage.Find("DIR\\SAME.DDS", true), 0);
  std::vector<uint8_t> out;
  ASSERT_TRUE(samePackage.ReadAll(0, out));
  EXPECT_EQ(out, test::Bytes("a"));
  int misplaced = 0;
  for (int i = 0; i < pak::kMaxEntries; ++i) {
    const std::u16string name = variant(i);
    // An exact lookup must pick one spelling out of thousands that differ only in case. Narrowing
    // the name unit by unit is right only because it is ASCII.
    if (casesPackage.Find(std::string(name.begin(), name.end())) != i) ++misplaced;
  }
  EXPECT_EQ(misplaced, 0);
  EXPECT_EQ(casesPackage.Find("DIR/ABCDEFGHIJKLMN.DDS", true), 0);
  EXPECT_EQ(casesPackage.Find("dir/abcdefghijklmn.dd"), -1);

  // A miss on the name they share costs what a miss costs among distinct names.
  const auto missMs = [](const pak::Package& package, const char* name) {
    double best = 1e300;
    for (int run = 0; run < 5; ++run) {
      const auto start = std::chrono::steady_clock::now();
      for (int i = 0; i < 20000; ++i) {
        // A hit would make the timing meaningless, so it is reported as -1, which the ASSERT_GE
        // checks below turn into a failure.
        if (package.Find(name) >= 0) return -1.0;
      }
      const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
      best = std::min(best, took.count());
    }
    return best;
  };
  const double distinctMs = missMs(distinctPackage, "DIR/1.dds");
  // This differs from the stored names in case, so the exact lookup misses. Walking all the equal
  // names would cost about 200 million comparisons in each run of 20000 lookups.
  const double sameMs = missMs(samePackage, "DIR/SAME.DDS");
  ASSERT_GE(distinctMs, 0);
  ASSERT_GE(sameMs, 0);
  // The added 5 ms keeps the limit usable when the distinct run is very short: 2 ms there allows
  // 25 ms here.
  EXPECT_LT(sameMs, 10 * distinctMs + 5) << "distinct names " << distinctMs << " ms";
}

TEST(PakPackage, ItsDirectoryIsWhatReadAndVerifyGives) {
  const std::vector<uint8_t> bytes = BuildPackage(NamedRecords(), 0x1F5);
  pak::MemorySource source(bytes.data(), bytes.size());
  pak::Directory read;
  ASSERT_FALSE(pak::ReadAndVerify(source, read));
  pak::Package package;
  ASSERT_FALSE(package.Open(source));
  const pak::Directory& kept = package.GetDirectory();
  EXPECT_EQ(&kept, &package.GetDirectory());
  EXPECT_EQ(kept.key, read.key);
  EXPECT_EQ(kept.totalDataSize, read.totalDataSize);
  EXPECT_EQ(kept.dataStart, read.dataStart);
  ASSERT_EQ(kept.entries.size(), read.entries.size());
  for (size_t i = 0; i < read.entries.size(); ++i) {
    CASE_TRACE(i);
    // ReadAndVerify keeps the lone surrogate of entry 4 as stored, while the package's directory
    // shows it as U+FFFD. The proper pair in entry 5 must come through unchanged.
    const std::u16string expected = i == 4 ? u"lone\xFFFD.txt" : read.entries[i].name;
    EXPECT_EQ(kept.entries[i].name, expected);
    EXPECT_EQ(kept.entries[i].size, read.entries[i].size);
    EXPECT_EQ(kept.entries[i].offset, read.entries[i].offset);
  }
}

TEST(PakPackage, ADamagedPackageLeavesItEmpty) {
  const std::vector<uint8_t> whole = BuildPackage({{u"a.txt", "xyz"}, {u"bb.txt", "\x01\xFF"}}, 0x41);
  pak::MemorySource good(whole.data(), whole.size());
  for (size_t length = 0; length < whole.size(); ++length) {
    CASE_TRACE(length);
    pak::Package package;
    // The package is first filled from the whole file, so the checks below show that a failed Open
    // drops the earlier directory. On a fresh package they would pass even if Open left old
    // entries in place.
    ASSERT_FALSE(package.Open(good));
    const std::vector<uint8_t> cut(whole.begin(), whole.begin() + static_cast<ptrdiff_t>(length));
    pak::MemorySource source(cut.data(), cut.size());
    EXPECT_TRUE(package.Open(source));
    EXPECT_EQ(package.Count(), 0);
    EXPECT_EQ(package.Find("a.txt"), -1);
    uint8_t out[1];
    EXPECT_FALSE(package.Read(0, 0, out, 1));
  }
}

}  // namespace
}  // namespace tarnwick
