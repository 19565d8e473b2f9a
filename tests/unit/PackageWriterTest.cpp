/*
 * Packs small real files through WritePackage into a sink held in memory, then checks the bytes,
 * the outcome and its message. The fixture owns the folder, entry table, sink, key and
 * destination; a test adds files, may set the key or destination, and packs. Observers called by
 * the writer change files between measuring and copying, or during the copy, to show what is
 * detected. The sink keeps its bytes from one pack to the next, so tests that compare a second
 * package clear it first. Tests that need POSIX files or devices stand at the end.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "pack/PackFormat.h"
#include "pack/PackageWriter.h"
#include "support/CaseTrace.h"
#include "support/PackReader.h"
#include "support/TempDir.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <cstdlib>
#endif

namespace tarnwick {
namespace {

namespace fs = std::filesystem;
using test::Bytes;
using test::ParsePackage;
using test::ReadAll;
using test::TempDir;

// Takes the place of the package file, and can be made to fail at a chosen byte or only at the
// flush.
class MemorySink : public ByteSink {
 public:
  bool Write(const uint8_t* data, size_t size) override {
    // A write that would pass the limit adds none of its bytes, while one that ends exactly on it
    // is taken. With failAfter 10 and 8 bytes held, 4 more would make 12, so the write is refused
    // and 8 remain.
    if (bytes.size() + size > failAfter) return false;
    bytes.insert(bytes.end(), data, data + size);
    return true;
  }
  bool Flush() override { return flushOk; }
  std::vector<uint8_t> bytes;
  size_t failAfter = SIZE_MAX;
  bool flushOk = true;
};

// The members are initialized in the order they are declared: root and destination use dir, and
// table uses root and list, so those must stay above their users.
struct WriterFixture : ::testing::Test {
  TempDir dir;
  // Stored names are cut by length up to the root's last backslash, so this
  // root gives names relative to the folder on every system.
  std::u16string root = std::u16string(dir.Text().size(), u'_') + u"\\";
  NullLineSink list;
  EntryTable table{root, list};
  MemorySink sink;
  std::u16string destination = dir.Text() + u"/out.pak";

  // The low byte of the key is XORed into the file data, so the default of 0 stores the data as it
  // is.
  int32_t key = 0;
  // Pack returns the outcome alone; the name units and file sizes of the last run are read from
  // here.
  PackJobResult packed;

  // Returns the full path, which is what outcome.path and the messages are compared with.
  std::u16string Add(const std::u16string& name, const std::string& content) {
    std::u16string path = dir.Write(name, content);
    table.AddEntry(path);
    return path;
  }
  // Reads key and destination at the time of the call, so a test can change them between packs. It
  // appends to whatever the sink already holds.
  PackOutcome Pack(PackObserver* observer = nullptr) {
    packed = WritePackage(sink, {table, key, destination, observer});
    return packed.outcome;
  }
};

// Offsets by hand: the header takes 16 bytes. Record 1 takes 4 for the name length, 12 for six
// units and 8 for size and offset, ending at 40. Record 2 has seven units and takes 26, ending at
// 66. So the data starts at 66, and the second file follows the first file's 3 bytes at 69.
TEST_F(WriterFixture, WorkedLayoutByteForByte) {
  Add(u"a.txt", "xyz");
  Add(u"bb.txt", "\x01\xFF");
  key = MakePackKey(u"A");  // 0x41
  ASSERT_TRUE(Pack().Succeeded());
  const std::vector<uint8_t> expected = {
      0xFF, 0xFF, 0xFF, 0xFF, 0x41, 0, 0, 0, 2, 0, 0, 0, 5, 0, 0, 0,          // header
      6, 0, 0, 0, 'a', 0, '.', 0, 't', 0, 'x', 0, 't', 0, 0, 0,              // record 1
      3, 0, 0, 0, 66, 0, 0, 0,                                                //
      7, 0, 0, 0, 'b', 0, 'b', 0, '.', 0, 't', 0, 'x', 0, 't', 0, 0, 0,      // record 2
      2, 0, 0, 0, 69, 0, 0, 0,                                                // fileSize at 58
      'x' ^ 0x41, 'y' ^ 0x41, 'z' ^ 0x41, 0x01 ^ 0x41, 0xFF ^ 0x41,           // data
  };
  EXPECT_EQ(sink.bytes, expected);
  // Both names are counted with their terminators: 6 + 7.
  EXPECT_EQ(packed.nameUnits, 13);
  // Slots count from 1, so element 0 stays 0 and the first file's size is in element 1.
  EXPECT_EQ(packed.fileSizes, (std::vector<int32_t>{0, 3, 2}));
}

// The four key bytes all differ, so a wrong byte order would show. The count and the total data
// size are both zero.
TEST_F(WriterFixture, EmptyTableGivesTheHeaderAlone) {
  key = 0x01020304;
  ASSERT_TRUE(Pack().Succeeded());
  EXPECT_EQ(sink.bytes, (std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0xFF, 4, 3, 2, 1, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST_F(WriterFixture, ZeroSizeEntriesTakeNoBytes) {
  Add(u"empty1", "");
  Add(u"sub/data.bin", std::string(1000, '\x5A'));
  Add(u"empty2", "");
  // The two units add up to 0x80 + 0x80 = 256: a key that is not zero but whose low byte is.
  key = MakePackKey(u"\u0080\u0080");  // scramble byte 0
  ASSERT_TRUE(Pack().Succeeded());
  const test::ReadPackage read = ParsePackage(sink.bytes);
  ASSERT_EQ(read.defect, "");
  ASSERT_EQ(read.records.size(), 3u);
  EXPECT_EQ(read.packKey, 256);
  // An empty file does not move the data position, so the next record begins at the same offset.
  EXPECT_EQ(read.records[0].dataOffset, read.records[1].dataOffset);
  // The offset of a trailing empty file is the package's size, one past the last byte, and the
  // reader must accept it.
  EXPECT_EQ(read.records[2].dataOffset, static_cast<int32_t>(sink.bytes.size()));
  EXPECT_EQ(read.records[1].data, Bytes(std::string(1000, '\x5A')));
  // Scramble byte 0 leaves the data as it was.
  EXPECT_EQ(std::vector<uint8_t>(sink.bytes.end() - 1000, sink.bytes.end()), Bytes(std::string(1000, '\x5A')));
}

TEST_F(WriterFixture, LargeFilesAreCopiedWholeAcrossChunks) {
  // Two whole chunks and a short one, so both the loop and its partial last read are exercised.
  std::string big(kCopyChunkSize * 2 + 12345, '\0');
  // i * 7 alone repeats every 256 bytes; adding i / 1000 shifts the pattern along the file, so
  // that a chunk copied twice or out of place is easier to notice.
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7 + i / 1000);
  Add(u"big.bin", big);
  Add(u"small.bin", "tail");
  key = MakePackKey(u"secret");
  ASSERT_TRUE(Pack().Succeeded());
  const test::ReadPackage read = ParsePackage(sink.bytes);
  ASSERT_EQ(read.defect, "");
  EXPECT_EQ(read.records[0].data, Bytes(big));
  EXPECT_EQ(read.records[1].data, Bytes("tail"));
}

// "ab" and "ba" both add up to 97 + 98 = 195. Adding 256 gives 451, whose low byte is still 195,
// so the data is scrambled alike and only the key field in the header differs. The last comparison
// therefore skips the 16 header bytes.
TEST_F(WriterFixture, SameSumsGiveSamePackagesAndHighBitsChangeOnlyTheKey) {
  Add(u"f", "payload");
  key = MakePackKey(u"ab");
  ASSERT_TRUE(Pack().Succeeded());
  const std::vector<uint8_t> first = sink.bytes;
  sink.bytes.clear();
  key = MakePackKey(u"ba");
  ASSERT_TRUE(Pack().Succeeded());
  EXPECT_EQ(sink.bytes, first);
  sink.bytes.clear();
  key = MakePackKey(u"ab") + 256;
  ASSERT_TRUE(Pack().Succeeded());
  EXPECT_NE(sink.bytes, first);
  EXPECT_TRUE(std::equal(first.begin() + 16, first.end(), sink.bytes.begin() + 16));
}

// Two listed files are gone, and the first in table order is the one reported. The sink stays
// empty because every source is measured before the first byte is written.
TEST_F(WriterFixture, AMissingSourceIsNamedAndNothingIsWritten) {
  Add(u"a", "1");
  const std::u16string gone = Add(u"b", "2");
  const std::u16string alsoGone = Add(u"c", "3");
  fs::remove(test::ToPath(gone));
  fs::remove(test::ToPath(alsoGone));
  const PackOutcome outcome = Pack();
  EXPECT_EQ(outcome.result, PackResult::SourceMissing);
  EXPECT_EQ(outcome.path, gone);
  EXPECT_EQ(PackOutcomeMessage(outcome), u"文件" + gone + u"没有找到");
  EXPECT_TRUE(sink.bytes.empty());
}

TEST_F(WriterFixture, AFolderInPlaceOfAListedFileCountsAsMissing) {
  const std::u16string path = Add(u"x", "1");
  fs::remove(test::ToPath(path));
  fs::create_directory(test::ToPath(path));
  EXPECT_EQ(Pack().result, PackResult::SourceMissing);
}

// The header ends at 16, the single record at 32 and the data at 5032. Limits 0 and 10 therefore
// fail within the header, 40 and 3000 within the data.
TEST_F(WriterFixture, FailedWritesAndFlushesAreReported) {
  Add(u"a", std::string(5000, 'a'));
  for (size_t failAfter : {size_t{0}, size_t{10}, size_t{40}, size_t{3000}}) {
    sink.bytes.clear();
    sink.failAfter = failAfter;
    const PackOutcome outcome = Pack();
    EXPECT_EQ(outcome.result, PackResult::WriteFailed) << failAfter;
    EXPECT_EQ(PackOutcomeMessage(outcome), u"写入包文件失败");
  }
  // Here each write succeeds and only the final flush fails, which must still not count as a
  // finished package.
  sink.bytes.clear();
  sink.failAfter = SIZE_MAX;
  sink.flushOk = false;
  EXPECT_EQ(Pack().result, PackResult::WriteFailed);
}

class ChangeAfterMeasuring : public PackObserver {
 public:
  ChangeAfterMeasuring(std::u16string path, std::string content) : m_path(std::move(path)), m_content(std::move(content)) {}
  // Runs after the sizes are taken and before the copying. The stream closes on return, so the new
  // content is in the file when the writer goes on.
  void OnMeasured(const EntryTable&, int64_t) override {
    std::ofstream out(test::ToPath(m_path), std::ios::binary | std::ios::trunc);
    out << m_content;
  }

 private:
  std::u16string m_path;
  std::string m_content;
};

TEST_F(WriterFixture, ASourceThatChangesSizeWhilePackingFails) {
  Add(u"steady", "steady");
  const std::u16string moving = Add(u"moving", std::string(300000, 'm'));
  // One byte short, one byte long and empty: the copy must notice a source that ends early as well
  // as one with bytes left over.
  for (const std::string& changed : {std::string(299999, 'm'), std::string(300001, 'm'), std::string()}) {
    sink.bytes.clear();
    ChangeAfterMeasuring change(moving, changed);
    const PackOutcome outcome = Pack(&change);
    EXPECT_EQ(outcome.result, PackResult::SourceChanged) << changed.size();
    EXPECT_EQ(PackOutcomeMessage(outcome), u"文件" + moving + u"在打包过程中发生了变化");
    // Puts the measured size back for the next round; the temporary stream closes at the end of
    // the statement.
    std::ofstream(test::ToPath(moving), std::ios::binary | std::ios::trunc) << std::string(300000, 'm');
  }
}

// Rewrites bytes in place, keeping the size, once the first chunk is copied.
class RewriteMidCopy : public PackObserver {
 public:
  RewriteMidCopy(std::u16string path, std::string head) : m_path(std::move(path)), m_head(std::move(head)) {}
  void OnBytesCopied(int64_t) override {
    // Progress is reported repeatedly during a copy, and only the first report may rewrite the
    // file.
    if (m_done) return;
    m_done = true;
    // A later time than the file had, on any clock granularity.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // Opening with in and out does not truncate, so the write replaces the first bytes and the
    // size stays the same.
    std::fstream out(test::ToPath(m_path), std::ios::binary | std::ios::in | std::ios::out);
    out << m_head;
    out.close();
    // Read after close, so a refused open, a failed write and a failed final flush all leave this
    // false.
    rewritten = !out.fail();
  }
  bool rewritten = false;

 private:
  std::u16string m_path;
  std::string m_head;
  bool m_done = false;
};

TEST_F(WriterFixture, ASourceRewrittenWithItsSizeKeptWhilePackingFails) {
  // Three chunks leave more to copy after the first report. As the size never changes, comparing
  // sizes alone would miss the rewrite.
  const std::u16string source = Add(u"rewritten", std::string(3 * kCopyChunkSize, 'o'));
  RewriteMidCopy rewrite(source, "NEWHEAD!");
  const PackOutcome outcome = Pack(&rewrite);
#ifdef _WIN32
  // Refused while the writer reads it: the package holds one version.
  EXPECT_FALSE(rewrite.rewritten);
  EXPECT_EQ(outcome.result, PackResult::Success);
#else
  ASSERT_TRUE(rewrite.rewritten);
  EXPECT_EQ(outcome.result, PackResult::SourceChanged);
  EXPECT_EQ(PackOutcomeMessage(outcome), u"文件" + source + u"在打包过程中发生了变化");
#endif
}

TEST_F(WriterFixture, TwoGigabyteSourcesAndPackagesAreRefusedBeforeWriting) {
  const std::u16string huge = Add(u"huge.bin", "");
  // The data alone already reaches the limit, before any header or record is added.
  ASSERT_TRUE(test::SetFileSize(test::ToPath(huge), kPackSizeLimit));  // sparse
  PackOutcome outcome = Pack();
  EXPECT_EQ(outcome.result, PackResult::TooLarge);
  EXPECT_EQ(PackOutcomeMessage(outcome), u"包文件超过2GB上限，请打包到另一个文件");
  EXPECT_TRUE(sink.bytes.empty());

  // Each below 2 GiB, together past it.
  ASSERT_TRUE(test::SetFileSize(test::ToPath(huge), kPackSizeLimit / 2));
  const std::u16string second = Add(u"second.bin", "");
  // Two halves of 2^30 bytes make 2^31 of data, and the header and records take the package past
  // it.
  ASSERT_TRUE(test::SetFileSize(test::ToPath(second), kPackSizeLimit / 2));
  EXPECT_EQ(Pack().result, PackResult::TooLarge);
  EXPECT_TRUE(sink.bytes.empty());
}

// Where size_t and long have 32 bits, a sum or offset near 2^31 computed in
// them wraps. A package one byte short of 2^31 is taken, with its total and
// its last offset exact; one byte more is refused. The sink refuses the first
// data byte, so nothing of 2 GiB is copied.
TEST_F(WriterFixture, SizesAndOffsetsJustBelowTwoGigabytesAreExact) {
  const std::u16string big = Add(u"a", "");
  const std::u16string last = Add(u"b", "");
  const int64_t dataStart = kHeaderSize + 2 * (kRecordFixedSize + 2 * 2);  // names "a" and "b"
  const int64_t lastSize = 5;
  // With dataStart = 16 + 2 * 16 = 48, this is 2147483647 - 48 - 5 = 2147483594, and the whole
  // package is 2^31 - 1 bytes.
  const int64_t bigSize = kPackSizeLimit - 1 - dataStart - lastSize;
  ASSERT_TRUE(test::SetFileSize(test::ToPath(big), bigSize));
  ASSERT_TRUE(test::SetFileSize(test::ToPath(last), lastSize));
  sink.failAfter = static_cast<size_t>(dataStart);
  EXPECT_EQ(Pack().result, PackResult::WriteFailed) << "measured and taken; stopped at the data";
  ASSERT_EQ(sink.bytes.size(), static_cast<size_t>(dataStart));
  const auto at = [this](size_t offset) { return GetLE32(sink.bytes.data() + offset); };
  EXPECT_EQ(at(12), static_cast<uint32_t>(bigSize + lastSize));      // total data size
  EXPECT_EQ(at(24), static_cast<uint32_t>(bigSize));                 // first record: size, offset
  EXPECT_EQ(at(28), static_cast<uint32_t>(dataStart));
  EXPECT_EQ(at(40), static_cast<uint32_t>(lastSize));                // second record: size, offset
  // The second file starts at 48 + 2147483594 = 2147483642, which is 0x7FFFFFFA and still fits a
  // signed 32-bit field.
  EXPECT_EQ(at(44), static_cast<uint32_t>(kPackSizeLimit - 1 - lastSize));
  EXPECT_EQ(at(44), 0x7FFFFFFAu);

  ASSERT_TRUE(test::SetFileSize(test::ToPath(last), lastSize + 1));
  sink.bytes.clear();
  // With the sink's limit lifted, an empty sink can only mean that the package was refused before
  // writing.
  sink.failAfter = SIZE_MAX;
  EXPECT_EQ(Pack().result, PackResult::TooLarge);
  EXPECT_TRUE(sink.bytes.empty());
}

TEST_F(WriterFixture, TheDestinationItselfIsRefusedHoweverSpelled) {
  Add(u"a", "1");
  const std::u16string old = Add(u"out.pak", "old package");
  destination = dir.Text() + u"/./sub/../out.pak";
  // On POSIX a path through sub/.. resolves only while sub exists.
  fs::create_directory(dir.Path() / "sub");
  const PackOutcome outcome = Pack();
  EXPECT_EQ(outcome.result, PackResult::SourceIsDestination);
  EXPECT_EQ(PackOutcomeMessage(outcome), u"文件" + old + u"是目标包文件，无法打包");
  EXPECT_TRUE(sink.bytes.empty());
}

// Calls act once, when entry `slot` has been measured.
class ActAfterMeasuring : public PackObserver {
 public:
  ActAfterMeasuring(int32_t slot, std::function<void()> act) : m_slot(slot), m_act(std::move(act)) {}
  void OnEntryMeasured(int32_t slot) override {
    // Slots count from 1 in table order, so 1 is the first entry added.
    if (slot == m_slot) m_act();
  }

 private:
  int32_t m_slot;
  std::function<void()> m_act;
};

// Only a source of the destination's size is asked whether it is the
// destination; one that takes another size while the sources are measured
// must still be found.
TEST_F(WriterFixture, TheDestinationGrowingWhileSourcesAreMeasuredIsStillRefused) {
  const std::u16string old = dir.Write(u"out.pak", "old");
  Add(u"a", "1");
  table.AddEntry(old);
  // "a" is slot 1, so out.pak grows from 3 to 5 bytes just before it is measured as slot 2.
  // Comparing against a destination size of 3 taken earlier would skip the identity check.
  ActAfterMeasuring grow(1, [&] { std::ofstream(test::ToPath(old), std::ios::binary | std::ios::app) << "er"; });
  const PackOutcome outcome = Pack(&grow);
  EXPECT_EQ(outcome.result, PackResult::SourceIsDestination);
  EXPECT_EQ(outcome.path, old);
  EXPECT_TRUE(sink.bytes.empty());
}

// Sizes and times are taken when measuring; what a source holds when it is
// copied must still be that, though it kept its size.
TEST_F(WriterFixture, ASourceRewrittenWithItsSizeKeptBeforeItsCopyFails) {
  Add(u"first", "1");
  const std::u16string later = Add(u"later", "before");
  // Slot 2 is the file itself, so its size and time are already taken when it changes. "before"
  // and "after!" are both six bytes, which leaves the time to give the change away.
  ActAfterMeasuring rewrite(2, [&] {
    // A later time than the file had, on any clock granularity.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::ofstream(test::ToPath(later), std::ios::binary | std::ios::trunc) << "after!";
  });
  const PackOutcome outcome = Pack(&rewrite);
  EXPECT_EQ(outcome.result, PackResult::SourceChanged);
  EXPECT_EQ(PackOutcomeMessage(outcome), u"文件" + later + u"在打包过程中发生了变化");
}

TEST_F(WriterFixture, GetFileLengthRewindsTheStream) {
  const std::u16string path = Add(u"f", "0123456789");
  FILE* stream = std::fopen(fs::path(test::ToPath(path)).string().c_str(), "rb");
  ASSERT_NE(stream, nullptr);
  std::fgetc(stream);
  std::fgetc(stream);
  // Two bytes have been read by now. The length must still be the whole 10, and the next read
  // gives '0' and not '2': the stream goes to its start, not back to where it was.
  EXPECT_EQ(GetFileLength(stream), 10);
  EXPECT_EQ(std::fgetc(stream), '0');
  std::fclose(stream);
}

#ifndef _WIN32
TEST_F(WriterFixture, ADiskFullDestinationIsNeverReportedAsSuccess) {
  Add(u"a", std::string(100000, 'a'));
  // Linux's /dev/full refuses writes for lack of space. Stdio may buffer them first, so the error
  // can surface as late as the flush.
  FILE* full = std::fopen("/dev/full", "wb");
  if (!full) GTEST_SKIP() << "no /dev/full";
  StdioSink stdioSink(full);
  EXPECT_EQ(WritePackage(stdioSink, {table, key, destination}).outcome.result, PackResult::WriteFailed);
  std::fclose(full);
}

TEST_F(WriterFixture, AReadOnlySourcePacks) {
  const std::u16string path = Add(u"locked", "read me");
  const std::string native = test::ToPath(path).string();
  chmod(native.c_str(), 0444);
  // Root writes to 0444 files anyway; an immutable file refuses even root's
  // writes, as a read-only file refuses a normal user's on Windows.
  const bool immutable = std::system(("chattr +i '" + native + "' 2>/dev/null").c_str()) == 0;
  const PackOutcome outcome = Pack();
  // The attribute must be cleared before the fixture is destroyed, or the folder could not be
  // removed.
  if (immutable) std::system(("chattr -i '" + native + "'").c_str());
  EXPECT_TRUE(outcome.Succeeded());
  EXPECT_EQ(ParsePackage(sink.bytes).records.at(0).data, Bytes("read me"));
  if (!immutable) GTEST_SKIP() << "chattr refused; checked with mode 0444 only";
}

TEST_F(WriterFixture, SourcesThatCannotBeReadFailWithoutHangingAndAreNotCalledChanged) {
  const std::u16string fifo = dir.Text() + u"/fifo";
  // A plain blocking open of a FIFO for reading waits until some process opens it for writing, and
  // here none does.
  ASSERT_EQ(mkfifo(test::ToPath(fifo).c_str(), 0600), 0);
  const struct {
    std::u16string path;
    PackResult result;
    std::u16string message;
  } cases[] = {
      // No writer: opening must not wait for one.
      {fifo, PackResult::SourceMissing, u"文件" + fifo + u"没有找到"},
      // A regular file, measured as empty, whose first read fails (EIO).
      {u"/proc/self/mem", PackResult::SourceUnreadable, u"读取文件/proc/self/mem失败"},
  };
  for (const auto& c : cases) {
    CASE_TRACE(test::ToPath(c.path).string());
    // Each round starts from a fresh table with a readable file first, so the failure must be
    // pinned on the second entry.
    table.RemoveAll();
    Add(u"first", "1");
    table.AddEntry(c.path);
    const PackOutcome outcome = Pack();
    EXPECT_EQ(outcome.result, c.result);
    EXPECT_EQ(PackOutcomeMessage(outcome), c.message);
  }
}

TEST_F(WriterFixture, AHardLinkToTheDestinationIsTheDestination) {
  const std::u16string old = dir.Write(u"out.pak", "old");
  const std::u16string link = dir.Text() + u"/link.bin";
  // The two paths share no file name, so comparing paths, even normalized ones, cannot find the
  // match; the files' identity must be compared.
  ASSERT_EQ(::link(test::ToPath(old).c_str(), test::ToPath(link).c_str()), 0);
  table.AddEntry(link);
  EXPECT_EQ(Pack().result, PackResult::SourceIsDestination);
}
#endif

}  // namespace
}  // namespace tarnwick
