// What the dialog packs under Windows file-system rules: every listed file by
// its literal name, nothing but disk files, one version of each, and no
// folder left out without a word. Run under Wine here, with Linux programs
// standing in for other programs where Wine shares no rules with them.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "entries/FolderGathering.h"
#include "pack/PackFormat.h"
#include "pack/PackageFile.h"
#include "platform/Text.h"
#include "platform/headless/ScriptedMessageBoxes.h"
#include "platform/win32/FileFind_win.h"
#include "support/CaseTrace.h"
#include "support/PackFolderFixture.h"
#include "support/PackReader.h"
#include "support/TempDir.h"
#include "support/UnixSide.h"

namespace tarnwick {
namespace {

using test::Bytes;

std::wstring Extended(const std::u16string& path) {
  return L"\\\\?\\" + std::wstring(path.begin(), path.end());
}

// Makes a file under its literal name, which the plain form would rewrite.
bool WriteLiteral(const std::u16string& path, const std::string& bytes) {
  HANDLE file = CreateFileW(Extended(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const bool ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
                  written == bytes.size();
  CloseHandle(file);
  return ok;
}

struct LiteralSources : test::PackFolderFixture {
  std::vector<std::u16string> literalFiles;  // removed by their literal names

  void TearDown() override {
    PackFolderFixture::TearDown();
    for (const std::u16string& path : literalFiles) DeleteFileW(Extended(path).c_str());
  }

  std::u16string Literal(const std::u16string& name, const std::string& bytes) {
    const std::u16string path = root + name;
    EXPECT_TRUE(WriteLiteral(path, bytes)) << Utf16ToUtf8(name);
    literalFiles.push_back(path);
    return path;
  }
  test::ReadPackage Packed() { return test::ParsePackage(test::ReadAll(test::ToPath(destination))); }
  // Nothing of a failed pack stays behind: no package, no temporary file.
  void ExpectOnlyTheSources(size_t sources) {
    size_t items = 0;
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileW(Extended(root + u"*").c_str(), &found);
    ASSERT_NE(find, INVALID_HANDLE_VALUE);
    do {
      const std::wstring name = found.cFileName;
      if (name != L"." && name != L"..") ++items;
    } while (FindNextFileW(find, &found));
    FindClose(find);
    EXPECT_EQ(items, sources);
  }
};

TEST_F(LiteralSources, NamesThePathLayerWouldRewriteArePackedWithTheirOwnBytes) {
  const struct {
    std::u16string name;
    std::string bytes;
  } files[] = {
      {u"name", "the plain one"},
      {u"name.", "trailing dot"},
      {u"name ", "trailing space"},
      {u"nul.txt", "twenty bytes of text"},  // not the null device
      {u"COM1.log", "not a serial port"},
      {u"aux", "nor a console"},
  };
  for (const auto& f : files) table.AddEntry(Literal(f.name, f.bytes));
  ASSERT_EQ(PackToFile({table, key, destination}).outcome.result, PackResult::Success);

  const test::ReadPackage package = Packed();
  ASSERT_EQ(package.defect, "");
  ASSERT_EQ(package.records.size(), std::size(files));
  for (size_t i = 0; i < std::size(files); ++i) {
    CASE_TRACE(Utf16ToUtf8(files[i].name));
    EXPECT_EQ(package.records[i].name, files[i].name);
    EXPECT_EQ(package.records[i].data, Bytes(files[i].bytes));
  }
}

TEST_F(LiteralSources, WhatIsNotADiskFileIsNotFoundAndLeavesNothingBehind) {
  table.AddEntry(Literal(u"first.txt", "1"));
  table.AddEntry(u"\\\\.\\NUL");  // a device, reached by its own name
  const PackOutcome outcome = PackToFile({table, key, destination}).outcome;
  EXPECT_EQ(outcome.result, PackResult::SourceMissing);
  EXPECT_EQ(PackOutcomeMessage(outcome), u"文件\\\\.\\NUL没有找到");
  ExpectOnlyTheSources(1);
}

// A FIFO exists only on the Linux side; one whose writer lives would block a
// read for as long as the writer waits.
TEST_F(LiteralSources, AFifoWithALiveWriterIsNotFoundWithoutWaiting) {
  const std::u16string fifo = root + u"fifo";
  const std::wstring unixFifo = test::UnixPath(fifo);
  if (unixFifo.empty()) GTEST_SKIP() << "not under Wine";
  // The shell holds the FIFO open for reading and writing, so it has a
  // writer and its own open does not wait; then it says so in a file.
  const std::u16string ready = root + u"ready";
  literalFiles.push_back(ready);
  ASSERT_TRUE(test::StartUnix(L"/bin/sh -c \"mkfifo '" + unixFifo + L"' && exec 3<>'" + unixFifo + L"' && : >'" +
                              test::UnixPath(ready) + L"' && sleep 20\""));
  bool held = false;
  for (int i = 0; i < 200 && !held; ++i) {
    Sleep(50);
    held = GetFileAttributesW(Extended(ready).c_str()) != INVALID_FILE_ATTRIBUTES;
  }
  ASSERT_TRUE(held) << "no FIFO was made";
  table.AddEntry(Literal(u"first.txt", "1"));
  table.AddEntry(fifo);
  const DWORD start = GetTickCount();
  const PackOutcome outcome = PackToFile({table, key, destination}).outcome;
  EXPECT_LT(GetTickCount() - start, 5000u);
  EXPECT_EQ(outcome.result, PackResult::SourceMissing);
  EXPECT_EQ(PackOutcomeMessage(outcome), u"文件" + fifo + u"没有找到");
  ExpectOnlyTheSources(3);
  // Removed from the Linux side: Wine's own removal waits on a FIFO.
  ASSERT_TRUE(test::StartUnix(L"/bin/rm -f \"" + unixFifo + L"\" \"" + test::UnixPath(ready) + L"\""));
  for (int i = 0; i < 200 && GetFileAttributesW(Extended(ready).c_str()) != INVALID_FILE_ATTRIBUTES; ++i) Sleep(50);
}

// Called after every chunk copied: lets a test act in the middle of a source.
class MidCopy : public PackObserver {
 public:
  explicit MidCopy(std::function<void()> act) : m_act(std::move(act)) {}
  void OnBytesCopied(int64_t) override {
    if (!m_acted) m_act();
    m_acted = true;
  }

 private:
  std::function<void()> m_act;
  bool m_acted = false;
};

TEST_F(LiteralSources, ASourceHeldByAWriterIsNotFoundAndALaterWriterIsRefused) {
  const std::u16string held = Literal(u"held.bin", "being written");
  const std::u16string free = Literal(u"free.bin", std::string(3 * kCopyChunkSize, 'f'));
  {
    // Another Windows program has the file open for writing, sharing all.
    HANDLE writer = CreateFileW(Extended(held).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(writer, INVALID_HANDLE_VALUE);
    table.AddEntry(held);
    const PackOutcome outcome = PackToFile({table, key, destination}).outcome;
    CloseHandle(writer);
    EXPECT_EQ(outcome.result, PackResult::SourceMissing);
    EXPECT_EQ(PackOutcomeMessage(outcome), u"文件" + held + u"没有找到");
  }
  table.RemoveAll();
  table.AddEntry(free);
  DWORD refusal = 0;
  MidCopy writeMeanwhile([&] {
    HANDLE writer = CreateFileW(Extended(free).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    refusal = writer == INVALID_HANDLE_VALUE ? GetLastError() : 0;
    if (writer != INVALID_HANDLE_VALUE) CloseHandle(writer);
  });
  EXPECT_EQ(PackToFile({table, key, destination, &writeMeanwhile}).outcome.result, PackResult::Success);
  EXPECT_EQ(refusal, static_cast<DWORD>(ERROR_SHARING_VIOLATION));
}

// Wine keeps share modes among Windows programs only: a Linux program that
// rewrites bytes in place, keeping the size, is caught by the write time.
TEST_F(LiteralSources, ASourceRewrittenInPlaceDuringTheCopyIsReportedAsChanged) {
  const std::u16string source = Literal(u"big.bin", std::string(4 * kCopyChunkSize, 'o'));
  const std::wstring unixSource = test::UnixPath(source);
  if (unixSource.empty()) GTEST_SKIP() << "not under Wine";
  table.AddEntry(source);
  bool rewritten = false;
  MidCopy rewriteMeanwhile([&] {
    WIN32_FILE_ATTRIBUTE_DATA before;
    GetFileAttributesExW(Extended(source).c_str(), GetFileExInfoStandard, &before);
    // The last bytes, not yet copied, as the head was in the fault this shows.
    ASSERT_TRUE(test::StartUnix(L"/bin/sh -c \"printf NEWTAIL! | dd of='" + unixSource + L"' bs=1 seek=" +
                                std::to_wstring(4 * kCopyChunkSize - 8) + L" conv=notrunc 2>/dev/null\""));
    for (int i = 0; i < 200 && !rewritten; ++i) {
      Sleep(50);
      WIN32_FILE_ATTRIBUTE_DATA now;
      rewritten = GetFileAttributesExW(Extended(source).c_str(), GetFileExInfoStandard, &now) &&
                  CompareFileTime(&now.ftLastWriteTime, &before.ftLastWriteTime) != 0;
    }
  });
  const PackOutcome outcome = PackToFile({table, key, destination, &rewriteMeanwhile}).outcome;
  ASSERT_TRUE(rewritten) << "the Linux writer did not run";
  EXPECT_EQ(outcome.result, PackResult::SourceChanged);
  EXPECT_EQ(PackOutcomeMessage(outcome), u"文件" + source + u"在打包过程中发生了变化");
  ExpectOnlyTheSources(1);
}

struct LiteralFolders : LiteralSources {
  Win32FileFinder finder;
  ScriptedMessageBoxes boxes;
  FolderGathering gathering{table, finder, boxes};
  std::vector<std::u16string> folders;  // removed deepest first

  void TearDown() override {
    LiteralSources::TearDown();
    for (auto it = folders.rbegin(); it != folders.rend(); ++it) RemoveDirectoryW(Extended(*it).c_str());
  }
  std::u16string MakeFolder(const std::u16string& path) {
    EXPECT_TRUE(CreateDirectoryW(Extended(path).c_str(), nullptr)) << Utf16ToUtf8(path);
    folders.push_back(path);
    return path;
  }
  std::u16string FileIn(const std::u16string& folder, const std::u16string& name, const std::string& bytes) {
    const std::u16string path = folder + u"\\" + name;
    EXPECT_TRUE(WriteLiteral(path, bytes));
    literalFiles.push_back(path);
    return path;
  }
  std::vector<std::u16string> Gathered() const {
    return {table.m_fullPaths.begin() + 1, table.m_fullPaths.begin() + 1 + table.m_entryCount};
  }
};

TEST_F(LiteralFolders, AFolderWithATrailingDotIsWalkedAsItselfAndPacked) {
  const std::u16string plain = FileIn(MakeFolder(root + u"sub"), u"a.txt", "in sub");
  const std::u16string dotted = FileIn(MakeFolder(root + u"sub."), u"b.txt", "in sub-dot");
  gathering.ScanFolder(dir.Text());
  gathering.ReportLeftOutFolders();
  std::vector<std::u16string> gathered = Gathered();
  std::vector<std::u16string> expected = {plain, dotted};
  std::sort(gathered.begin(), gathered.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(gathered, expected);
  EXPECT_TRUE(boxes.Shown().empty());
  ASSERT_EQ(PackToFile({table, key, destination}).outcome.result, PackResult::Success);
  for (const test::ReadRecord& record : Packed().records) {
    CASE_TRACE(Utf16ToUtf8(record.name));
    EXPECT_EQ(record.data, Bytes(record.name == u"sub\\a.txt" ? "in sub" : "in sub-dot"));
  }
}

TEST_F(LiteralFolders, ATreeDeeperThanThePathLimitIsReportedOnce) {
  // 26 nested folders of 41-unit names with a file at every level.
  std::u16string folder = dir.Text();
  std::vector<std::u16string> files;
  std::u16string firstLeftOut;
  for (int level = 0; level < 26; ++level) {
    folder = MakeFolder(folder + u"\\" + std::u16string(40, static_cast<char16_t>(u'a' + level)) + u"x");
    if (firstLeftOut.empty() && folder.size() + 5 >= MAX_PATH) firstLeftOut = folder;
    files.push_back(FileIn(folder, u"f.txt", "level"));
  }
  ASSERT_FALSE(firstLeftOut.empty());
  gathering.ScanFolder(dir.Text());
  // Each level lists its file and its folder in the system's order.
  std::vector<std::u16string> gathered = Gathered();
  ASSERT_GT(gathered.size(), 0u);
  ASSERT_LT(gathered.size(), files.size());
  std::vector<std::u16string> expected(files.begin(), files.begin() + gathered.size());
  std::sort(gathered.begin(), gathered.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(gathered, expected);
  EXPECT_EQ(files[gathered.size()].size(), firstLeftOut.size() + 6);  // the first file not gathered
  EXPECT_TRUE(boxes.Shown().empty());
  gathering.ReportLeftOutFolders();
  ASSERT_EQ(boxes.Shown().size(), 1u);
  EXPECT_EQ(boxes.Shown()[0].text, u"文件夹" + firstLeftOut + u"无法读取，未添加");
}

}  // namespace
}  // namespace tarnwick
