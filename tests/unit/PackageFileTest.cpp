/*
 * Runs PackToFile and the PackageFile beneath it against real folders. A PackageFile has a fixed
 * order of use: Prepare makes a temporary file beside the destination, the package is written
 * through Sink, and Commit moves it into place; destroying it without a Commit removes the
 * temporary file. Tests compare snapshots of the folder from before and after to show that a
 * failure changes nothing. Observers look at the folder or alter a source while a pack is running,
 * and a limited sink or a file size limit makes writes fail.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <utility>
#include <vector>

#include "pack/PackFormat.h"
#include "pack/PackageFile.h"
#include "support/CaseTrace.h"
#include "support/FolderSnapshot.h"
#include "support/PackReader.h"
#include "support/TempDir.h"

#ifndef _WIN32
#include <signal.h>
#include <sys/resource.h>

#include <cerrno>
#include <system_error>

#include <cstdlib>
#endif

namespace tarnwick {
namespace {

namespace fs = std::filesystem;
using test::FolderSnapshot;
using test::TakeSnapshot;
using test::TempDir;

// A folder with its own entry table; stored names are relative to the folder.
struct Scene {
  TempDir dir;
  // Only the length of this root matters, not its text: for a folder path of 7 units it is 7
  // underscores and a backslash, so 8 units are cut from each path and "a.txt" remains.
  std::u16string root = std::u16string(dir.Text().size(), u'_') + u"\\";
  NullLineSink list;
  EntryTable table{root, list};

  std::u16string At(const std::u16string& relative) const { return dir.Text() + u"/" + relative; }
  // The file is written before it is listed, so the table is given a path that exists.
  std::u16string Add(const std::u16string& name, const std::string& content) {
    const std::u16string path = dir.Write(name, content);
    table.AddEntry(path);
    return path;
  }
  FolderSnapshot Snapshot() const { return TakeSnapshot(dir.Path()); }
};

struct PackageFileFixture : ::testing::Test {
  Scene scene;
  std::u16string destination = scene.At(u"out.pak");

  const int32_t key = MakePackKey(u"key");

  // Reads the package at destination and compares names and data in list order. An ASSERT in here
  // ends only this helper, so the calling test goes on after a failure.
  void ExpectPackage(const std::vector<std::pair<std::u16string, std::string>>& expected) {
    const test::ReadPackage read = test::ParsePackage(test::ReadAll(test::ToPath(destination)));
    ASSERT_EQ(read.defect, "");
    EXPECT_EQ(read.packKey, key);
    ASSERT_EQ(read.records.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
      EXPECT_EQ(read.records[i].name, expected[i].first);
      EXPECT_EQ(read.records[i].data, test::Bytes(expected[i].second));
    }
  }
};

// Looks at the folder while the package is being written.
class WatchFolder : public PackObserver {
 public:
  // Keeps a reference, so the scene has to outlive the observer.
  explicit WatchFolder(const Scene& scene) : m_scene(scene) {}
  // Called after each entry is copied, before the package is moved into place, so each snapshot
  // shows the folder in the middle of a pack.
  void OnEntryCopied(int32_t, int64_t) override { seen.push_back(m_scene.Snapshot()); }
  std::vector<FolderSnapshot> seen;

 private:
  const Scene& m_scene;
};

bool IsTemporaryNameOf(const std::string& name, const std::string& final) {
  // <final>.<8 hex digits>.tmp
  if (name.size() != final.size() + 13 || name.compare(0, final.size() + 1, final + ".") != 0) return false;
  if (name.compare(name.size() - 4, 4, ".tmp") != 0) return false;
  for (size_t i = final.size() + 1; i < final.size() + 9; ++i) {
    if (!std::isxdigit(static_cast<unsigned char>(name[i]))) return false;
  }
  return true;
}

TEST_F(PackageFileFixture, WritesBesideTheDestinationAndThenTakesItsPlace) {
  scene.Add(u"a.txt", "first");
  scene.Add(u"b.bin", std::string(3000, 'b'));

  // Nothing at the destination yet, then an older package there.
  for (const std::string& content : {std::string("first"), std::string("second, longer")}) {
    CASE_TRACE(content);
    // Paths in the table count from 1, so this is a.txt. The second round makes it longer after it
    // was listed, which shows that sizes are measured at each pack and not when a file is added.
    std::ofstream(test::ToPath(scene.table.m_fullPaths[1]), std::ios::binary | std::ios::trunc) << content;
    const FolderSnapshot before = scene.Snapshot();
    WatchFolder watch(scene);
    ASSERT_TRUE(PackToFile({scene.table, key, destination, &watch}).Succeeded());
    ExpectPackage({{u"a.txt", content}, {u"b.bin", std::string(3000, 'b')}});

    // While writing, the destination kept what it had, nothing when it had
    // nothing (a kill now must not leave an empty package), and one temporary
    // file stood beside it.
    ASSERT_EQ(watch.seen.size(), 2u);
    for (const FolderSnapshot& during : watch.seen) {
      std::vector<std::string> added;
      for (const auto& item : during) {
        if (!before.count(item.first)) added.push_back(item.first);
      }
      ASSERT_EQ(added.size(), 1u);
      EXPECT_TRUE(IsTemporaryNameOf(added.back(), "out.pak")) << added.back();
      // Equal counts here make the two at() calls below valid, since they throw on a missing key.
      ASSERT_EQ(during.count("out.pak"), before.count("out.pak"));
      if (before.count("out.pak")) {
        EXPECT_EQ(during.at("out.pak"), before.at("out.pak"));
      }
    }

    // Apart from the package itself the folder must be as before, so a leftover temporary file or
    // a changed source would show here.
    FolderSnapshot after = scene.Snapshot();
    after.erase("out.pak");
    FolderSnapshot sources = before;
    sources.erase("out.pak");
    EXPECT_EQ(after, sources);
  }
}

class TruncateAfterMeasuring : public PackObserver {
 public:
  explicit TruncateAfterMeasuring(std::u16string path) : m_path(std::move(path)) {}
  // Comes after the sizes are taken and before the data is copied, so the file is now shorter than
  // the size recorded for it.
  void OnMeasured(const EntryTable&, int64_t) override {
    std::ofstream(test::ToPath(m_path), std::ios::binary | std::ios::trunc) << "x";
  }

 private:
  std::u16string m_path;
};

TEST_F(PackageFileFixture, AFailedPackLeavesTheDestinationAsItWas) {
  struct Case {
    const char* what;
    bool oldPackage;
    bool removeSecond;  // else the second source shrinks after being measured
    PackResult expected;
  };
  const Case cases[] = {
      {"missing source, nothing there", false, true, PackResult::SourceMissing},
      {"missing source, old package", true, true, PackResult::SourceMissing},
      {"changed source, nothing there", false, false, PackResult::SourceChanged},
      {"changed source, old package", true, false, PackResult::SourceChanged},
  };
  for (const Case& c : cases) {
    CASE_TRACE(c.what);
    Scene fresh;
    // The first source is large and intact, so in the changed cases there is already package data
    // in the temporary file when the second source fails.
    fresh.Add(u"first", std::string(500000, '1'));
    const std::u16string second = fresh.Add(u"second", std::string(400000, '2'));
    if (c.oldPackage) fresh.dir.Write(u"out.pak", "old package bytes");
    if (c.removeSecond) fs::remove(test::ToPath(second));
    const FolderSnapshot before = fresh.Snapshot();

    // In the cases with a missing source this observer must not get to run: opening the stream
    // would create the file again and the last comparison would fail. Measuring therefore has to
    // stop at the missing file first.
    TruncateAfterMeasuring shrink(second);
    const PackOutcome outcome = PackToFile({fresh.table, key, fresh.At(u"out.pak"), &shrink}).outcome;
    EXPECT_EQ(outcome.result, c.expected);
    EXPECT_EQ(outcome.path, second);
    FolderSnapshot after = fresh.Snapshot();
    if (!c.removeSecond) after["second"] = before.at("second");  // the observer changed it
    EXPECT_EQ(after, before);
  }
}

class AppendAfterMeasuring : public PackObserver {
 public:
  AppendAfterMeasuring(std::u16string path, std::string tail)
      : m_path(std::move(path)), m_tail(std::move(tail)) {}
  // Grows the file after it was measured, so there is more to read than the recorded size.
  void OnMeasured(const EntryTable&, int64_t) override {
    std::ofstream(test::ToPath(m_path), std::ios::binary | std::ios::app) << m_tail;
  }

 private:
  std::u16string m_path;
  std::string m_tail;
};

// Sources are read in chunks, asking for one byte more than is left; the
// sizes around a chunk's are where a miscount would show.
TEST_F(PackageFileFixture, SizesAroundTheChunkPackWholeAndAByteMoreIsCaught) {
  for (size_t size : {size_t{0}, size_t{1}, kCopyChunkSize - 1, kCopyChunkSize, kCopyChunkSize + 1,
                      2 * kCopyChunkSize}) {
    CASE_TRACE(size);
    Scene fresh;
    std::string content(size, '\0');
    // The product alone repeats every 256 bytes. The second term shifts the pattern by one in each
    // block of 4096, so byte 0 is 0 and byte 4096 is 1, and a block copied twice or out of order
    // is noticed.
    for (size_t i = 0; i < size; ++i) content[i] = static_cast<char>(i * 31 + i / 4096);
    const std::u16string source = fresh.Add(u"source", content);
    const std::u16string out = fresh.At(u"out.pak");
    ASSERT_TRUE(PackToFile({fresh.table, key, out}).Succeeded());
    const test::ReadPackage read = test::ParsePackage(test::ReadAll(test::ToPath(out)));
    ASSERT_EQ(read.defect, "");
    ASSERT_EQ(read.records.size(), 1u);
    EXPECT_EQ(read.records[0].data, test::Bytes(content));

    AppendAfterMeasuring grow(source, "+");
    // Packs onto the package just made. The pack must fail over the one extra byte, even for a
    // source measured as empty, and the earlier package must stay readable.
    const PackOutcome outcome = PackToFile({fresh.table, key, out, &grow}).outcome;
    EXPECT_EQ(outcome.result, PackResult::SourceChanged);
    EXPECT_EQ(test::ParsePackage(test::ReadAll(test::ToPath(out))).records.at(0).data,
              test::Bytes(content));
  }
}

TEST_F(PackageFileFixture, DestinationsThatCannotBeMadeOrReplacedAreInvalidNames) {
  struct Case {
    const char* what;
    std::u16string name;
    std::function<bool(const Scene&)> arrange;  // false: cannot be arranged here
  };
#ifndef _WIN32
  // Root writes into read-only files; an immutable file or folder refuses even
  // root, as a read-only file refuses a normal user on Windows.
  std::vector<fs::path> immutable;
  // Returns false when chattr is refused, for lack of rights or support in the file system, and
  // the case is then skipped. Paths made immutable are remembered so the flag can be taken off
  // again.
  auto makeImmutable = [&immutable](const fs::path& path) {
    if (std::system(("chattr +i '" + path.string() + "' 2>/dev/null").c_str()) != 0) return false;
    immutable.push_back(path);
    return true;
  };
#endif
  const Case cases[] = {
      {"missing folder", u"sub/data.pak", [](const Scene&) { return true; }},
      {"missing folder, deeper", u"none/sub/data.pak", [](const Scene&) { return true; }},
      {"folder at the path", u"data.pak",
       [](const Scene& s) {
         fs::create_directory(s.dir.Path() / "data.pak");
         std::ofstream(s.dir.Path() / "data.pak" / "inside") << "kept";
         return true;
       }},
#ifdef _WIN32
      {"wildcard in the name", u"*.pak", [](const Scene&) { return true; }},
      {"wildcard in the name, under a folder", u"sub/?.pak",
       [](const Scene& s) { return fs::create_directory(s.dir.Path() / "sub"); }},
#else
      {"immutable old package", u"data.pak",
       [&](const Scene& s) {
         std::ofstream(s.dir.Path() / "data.pak") << "old";
         return makeImmutable(s.dir.Path() / "data.pak");
       }},
      {"immutable folder, nothing there", u"locked/data.pak",
       [&](const Scene& s) {
         fs::create_directory(s.dir.Path() / "locked");
         return makeImmutable(s.dir.Path() / "locked");
       }},
      {"immutable folder, old package", u"locked/data.pak",
       [&](const Scene& s) {
         fs::create_directory(s.dir.Path() / "locked");
         std::ofstream(s.dir.Path() / "locked" / "data.pak") << "old";
         return makeImmutable(s.dir.Path() / "locked");
       }},
#endif
  };
  std::string skipped;
  for (const Case& c : cases) {
    CASE_TRACE(c.what);
    Scene fresh;
    fresh.Add(u"source.bin", "payload");
    if (!c.arrange(fresh)) {
      skipped += std::string(" [") + c.what + "]";
      continue;
    }
    const FolderSnapshot before = fresh.Snapshot();
    WatchFolder watch(fresh);
    const PackOutcome outcome = PackToFile({fresh.table, key, fresh.At(c.name), &watch}).outcome;
    EXPECT_EQ(outcome.result, PackResult::InvalidName);
    // The refusal has to come before the first entry is copied, so a long pack does not run only
    // to fail at the end.
    EXPECT_TRUE(watch.seen.empty()) << "decided only after package data was written";
    EXPECT_EQ(PackOutcomeMessage(outcome), u"非法包名");
    EXPECT_EQ(fresh.Snapshot(), before);
#ifndef _WIN32
    // The flag must come off before fresh is destroyed at the end of this round, or the temporary
    // folder could not be deleted.
    for (const fs::path& path : immutable) std::system(("chattr -i '" + path.string() + "'").c_str());
    immutable.clear();
#endif
  }
  // Skipping is left to the end so that the cases which could be arranged are still checked.
  if (!skipped.empty()) GTEST_SKIP() << "chattr refused here, not checked:" << skipped;
}

// Passes bytes on until its allowance is spent, then fails every write.
class CutOffSink : public ByteSink {
 public:
  CutOffSink(ByteSink& inner, size_t allowance) : m_inner(inner), m_left(allowance) {}
  bool Write(const uint8_t* data, size_t size) override {
    // A write larger than what is left is refused whole: with 20 bytes left, a write of 30 passes
    // nothing on.
    if (size > m_left) return false;
    m_left -= size;
    return m_inner.Write(data, size);
  }
  bool Flush() override { return m_inner.Flush(); }

 private:
  ByteSink& m_inner;
  size_t m_left;
};

TEST_F(PackageFileFixture, AFailedWriteRemovesTheTemporaryFileAndKeepsTheOldPackage) {
  scene.Add(u"big", std::string(kCopyChunkSize * 3, 'g'));
  scene.dir.Write(u"out.pak", "old package bytes");
  const FolderSnapshot before = scene.Snapshot();
  // Cuts off at the very first byte, shortly after the start, and beyond one chunk of a source
  // that is three chunks long.
  for (size_t allowance : {size_t{0}, size_t{20}, kCopyChunkSize + 100}) {
    CASE_TRACE(allowance);
    std::u16string temporary;
    {
      PackageFile file(destination);
      ASSERT_EQ(file.Prepare(), PackResult::Success);
      temporary = file.TemporaryPath();
      CutOffSink sink(file.Sink(), allowance);
      EXPECT_EQ(WritePackage(sink, {scene.table, key, destination}).outcome.result, PackResult::WriteFailed);
      // The failed write alone does not remove the temporary file; the destructor does, at the end
      // of this scope.
      EXPECT_TRUE(fs::exists(test::ToPath(temporary)));
    }
    EXPECT_FALSE(fs::exists(test::ToPath(temporary)));
    EXPECT_EQ(scene.Snapshot(), before);
  }
}

TEST_F(PackageFileFixture, TemporaryNamesNeverTakeAnExistingFile) {
  scene.Add(u"a", "data");
  scene.dir.Write(u"out.pak.x.tmp", "someone else's");
  scene.dir.Write(u"new.pak.x.tmp", "also someone else's");

  // The first two tries meet the existing out.pak.x.tmp and the third is free. A fourth request
  // would make at() throw.
  std::vector<std::u16string> suffixes = {u"x", u"x", u"y"};
  size_t next = 0;
  {
    PackageFile file(destination, [&] { return suffixes.at(next++); });
    ASSERT_EQ(file.Prepare(), PackResult::Success);
    EXPECT_EQ(file.TemporaryPath(), destination + u".y.tmp");
    ASSERT_TRUE(WritePackage(file.Sink(), {scene.table, key, destination}).Succeeded());
    ASSERT_EQ(file.Commit(), PackResult::Success);
  }
  ExpectPackage({{u"a", "data"}});

  // When every name tried is taken, nothing is made and nothing is touched.
  const FolderSnapshot before = scene.Snapshot();
  {
    // This generator offers the same taken name each time, so Prepare has to give up after a
    // limited number of tries instead of looping on.
    PackageFile file(scene.At(u"new.pak"), [] { return std::u16string(u"x"); });
    EXPECT_EQ(file.Prepare(), PackResult::InvalidName);
  }
  EXPECT_EQ(scene.Snapshot(), before);
  EXPECT_EQ(before.at("out.pak.x.tmp"), "someone else's");
  EXPECT_EQ(before.at("new.pak.x.tmp"), "also someone else's");
  // The source, the finished out.pak and the two files that were already using temporary names.
  EXPECT_EQ(before.size(), 4u);
}

TEST_F(PackageFileFixture, AnAbandonedPackageFileLeavesNothingBehind) {
  scene.Add(u"a", "data");
  for (bool oldPackage : {false, true}) {
    CASE_TRACE(oldPackage);
    if (oldPackage) scene.dir.Write(u"out.pak", "old");
    const FolderSnapshot before = scene.Snapshot();
    {
      PackageFile file(destination);
      ASSERT_EQ(file.Prepare(), PackResult::Success);
      // The package is complete but Commit is not called, so the destructor must discard it,
      // whether or not an old package stands there.
      ASSERT_TRUE(WritePackage(file.Sink(), {scene.table, key, destination}).Succeeded());
    }
    EXPECT_EQ(scene.Snapshot(), before);
  }
}

#ifndef _WIN32
// A name leaves no room for the temporary name's 13 more units: a short
// temporary name in the same folder serves.
TEST_F(PackageFileFixture, ADestinationNameNearTheLimitForOneNamePacks) {
  scene.Add(u"a", "data");
  // 250 + 4 = 254 units fit the usual limit of 255 bytes for one name, but 254 + 13 = 267 would
  // not. The name further down has 252 + 4 = 256 and is too long by itself.
  destination = scene.At(std::u16string(250, u'n') + u".pak");
  const FolderSnapshot before = scene.Snapshot();
  ASSERT_TRUE(PackToFile({scene.table, key, destination}).Succeeded());
  ExpectPackage({{u"a", "data"}});
  EXPECT_EQ(scene.Snapshot().size(), before.size() + 1);  // the package, no temporary file

  destination = scene.At(std::u16string(252, u'n') + u".pak");  // longer than one name may be
  EXPECT_EQ(PackToFile({scene.table, key, destination}).outcome.result, PackResult::InvalidName);
}

// Writes beyond the limit fail with EFBIG instead of raising SIGXFSZ. Nothing
// may print while it holds: a test log on a file would fail to write too.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &m_saved);
    // By default this signal ends the process, so it must be ignored before the limit is set.
    m_handler = signal(SIGXFSZ, SIG_IGN);
    rlimit limited = m_saved;
    // Only the soft limit is lowered. The hard limit stays as it was, which lets the destructor
    // raise the soft one again without special rights.
    limited.rlim_cur = bytes;
    m_applied = setrlimit(RLIMIT_FSIZE, &limited) == 0;
  }
  // Undone in reverse order: the limit goes first, so the signal stays ignored for as long as the
  // limit holds.
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &m_saved);
    signal(SIGXFSZ, m_handler);
  }
  bool Applied() const { return m_applied; }

 private:
  rlimit m_saved{};
  sighandler_t m_handler = SIG_DFL;
  bool m_applied = false;
};

TEST_F(PackageFileFixture, AFileSystemThatRefusesBytesFailsTheWriteAndKeepsTheOldPackage) {
  struct Case {
    const char* what;
    size_t sourceSize;
    rlim_t limit;
    bool throughCommit;  // bytes still buffered when Commit flushes
  };
  // 600000 bytes pass the 65536 limit while chunks are still being written. The 2000 and 3000
  // bytes are small enough to wait in a buffer, so the limit of 1000 is met only when that buffer
  // is flushed.
  const Case cases[] = {
      {"a chunk write fails", 600000, 64 * 1024, false},
      {"the writer's flush fails", 2000, 1000, false},
      {"the flush in Commit fails", 3000, 1000, true},
  };
  for (const Case& c : cases) {
    CASE_TRACE(c.what);
    Scene fresh;
    fresh.Add(u"source", std::string(c.sourceSize, 's'));
    fresh.dir.Write(u"out.pak", "old package bytes");
    const std::u16string out = fresh.At(u"out.pak");
    const FolderSnapshot before = fresh.Snapshot();
    PackResult result = PackResult::Success;
    std::string reason;
    bool applied = false;
    if (c.throughCommit) {
      PackageFile file(out);
      ASSERT_EQ(file.Prepare(), PackResult::Success);
      const std::string bytes(c.sourceSize, 'p');
      ASSERT_TRUE(file.Sink().Write(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
      // Set after the write, which has to succeed, so that Commit is the first to meet the limit.
      // Declared after file, it is also lifted before file cleans up.
      FileSizeLimit limit(c.limit);
      applied = limit.Applied();
      result = file.Commit();
      reason = file.FailureReason();
    } else {
      FileSizeLimit limit(c.limit);
      applied = limit.Applied();
      const PackOutcome outcome = PackToFile({fresh.table, key, out}).outcome;
      result = outcome.result;
      reason = outcome.reason;
    }
    // The result is carried out of the inner scope and checked here, because a failed check prints
    // and the limit covers the whole process.
    ASSERT_TRUE(applied);
    EXPECT_EQ(result, PackResult::WriteFailed);
    EXPECT_EQ(reason, std::generic_category().message(EFBIG)) << "the system's reason goes with the failure";
    EXPECT_EQ(fresh.Snapshot(), before);
  }
}

TEST_F(PackageFileFixture, AMoveThatFailsKeepsTheOldPackage) {
  scene.Add(u"a", "data");
  scene.dir.Write(u"out.pak", "old package bytes");
  const FolderSnapshot before = scene.Snapshot();
  const std::string native = test::ToPath(destination).string();
  bool immutable = false;
  {
    PackageFile file(destination);
    ASSERT_EQ(file.Prepare(), PackResult::Success);
    ASSERT_TRUE(WritePackage(file.Sink(), {scene.table, key, destination}).Succeeded());
    // Made immutable only after Prepare and the writing have succeeded, so the move in Commit is
    // the one step left that can fail.
    immutable = std::system(("chattr +i '" + native + "' 2>/dev/null").c_str()) == 0;
    if (immutable) {
      EXPECT_EQ(file.Commit(), PackResult::InvalidName);
    }
  }
  if (!immutable) GTEST_SKIP() << "chattr refused here; a failing move is not checked";
  // The flag is taken off so the temporary folder can be removed when the test ends.
  std::system(("chattr -i '" + native + "'").c_str());
  EXPECT_EQ(scene.Snapshot(), before);
}

// A device at the destination (put there while --if-changed compared) is
// refused for what it is: no errno left by an earlier call is its reason.
TEST_F(PackageFileFixture, ADeviceAtTheDestinationIsNotARegularFile) {
  Scene scene;
  const std::u16string destination = scene.At(u"data.pak");
  fs::create_symlink("/dev/null", test::ToPath(destination));
  // Each value is put in errno just before the PackageFile is used; the reason must read the same
  // for all of them.
  for (const int before : {0, ENOTTY, EINVAL}) {
    CASE_TRACE("errno before: " + std::to_string(before));
    errno = before;
    PackageFile file(destination);
    EXPECT_EQ(file.Prepare(), PackResult::InvalidName);
    EXPECT_EQ(file.FailureReason(), "it is not a regular file");
  }
}
#endif

}  // namespace
}  // namespace tarnwick
