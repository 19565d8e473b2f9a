// What only Windows shows: wide names, read-only attributes, sharing modes.
#include <gtest/gtest.h>
#include <windows.h>

#include "pack/PackFormat.h"
#include "pack/PackageWriter.h"
#include "platform/Files.h"
#include "support/CaseTrace.h"
#include "support/PackReader.h"
#include "support/TempDir.h"

namespace tarnwick {
namespace {

// Packs real files from a temporary folder on Windows and checks the outcome, then checks the path
// helpers on plain strings. Tests on the fixture write a source, list it in the table and call
// WritePackage, whose output collects in memory so that it can be parsed back. The sink only
// appends, so the test that packs repeatedly looks at the outcome and not at the bytes.
class VectorSink : public ByteSink {
 public:
  bool Write(const uint8_t* data, size_t size) override {
    bytes.insert(bytes.end(), data, data + size);
    return true;
  }
  bool Flush() override { return true; }
  std::vector<uint8_t> bytes;
};

struct WindowsFixture : ::testing::Test {
  test::TempDir dir;
  // Members initialise in declaration order, so dir must come before root, and root and list
  // before table.
  std::u16string root = dir.Text() + u"\\";
  NullLineSink list;
  EntryTable table{root, list};
  VectorSink sink;
  int32_t key = 0;
};

TEST_F(WindowsFixture, ChineseNamesPackUnderTheirRelativeNames) {
  table.AddEntry(dir.Write(u"资源\\图片\\角色.png", "png"));
  table.AddEntry(dir.Write(u"音乐.ogg", "ogg"));
  key = MakePackKey(u"密码");
  ASSERT_TRUE(WritePackage(sink, {table, key, root + u"包.pak"}).Succeeded());
  const test::ReadPackage read = test::ParsePackage(sink.bytes);
  ASSERT_EQ(read.defect, "");
  EXPECT_EQ(read.records[0].name, u"资源\\图片\\角色.png");
  EXPECT_EQ(read.records[1].name, u"音乐.ogg");
  EXPECT_EQ(read.records[1].data, test::Bytes("ogg"));
}

TEST_F(WindowsFixture, ReadOnlySourcePacks) {
  const std::u16string path = dir.Write(u"ro.txt", "read only");
  ASSERT_TRUE(SetFileAttributesW(reinterpret_cast<const wchar_t*>(path.c_str()), FILE_ATTRIBUTE_READONLY));
  table.AddEntry(path);
  EXPECT_TRUE(WritePackage(sink, {table, key, root + u"out.pak"}).Succeeded());
  // Windows refuses to delete a read-only file, so the attribute is taken off again. The check
  // above is an EXPECT so that this line runs even when packing fails.
  SetFileAttributesW(reinterpret_cast<const wchar_t*>(path.c_str()), FILE_ATTRIBUTE_NORMAL);
}

// Another program's handle on a source: a reader that shares it leaves it
// packable; a writer, however much it shares, or an exclusive owner does not,
// so the package never holds a file half rewritten.
TEST_F(WindowsFixture, SourceHeldByAReaderPacksAndByAWriterOrAnExclusiveOwnerIsNotFound) {
  const std::u16string path = dir.Write(u"held.txt", "held");
  table.AddEntry(path);
  const wchar_t* wide = reinterpret_cast<const wchar_t*>(path.c_str());
  // Windows grants an open only if each side shares the access the other has. The writer shares
  // everything, so its refusal must come from the packing side not sharing writes; the exclusive
  // owner shares nothing and refuses by itself.
  const struct {
    const char* holder;
    DWORD access;
    DWORD sharing;
    PackResult result;
  } cases[] = {
      {"sharing reader", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, PackResult::Success},
      {"sharing writer", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, PackResult::SourceMissing},
      {"exclusive owner", GENERIC_READ, 0, PackResult::SourceMissing},
  };
  for (const auto& c : cases) {
    CASE_TRACE(c.holder);
    HANDLE held = CreateFileW(wide, c.access, c.sharing, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    const PackOutcome outcome = WritePackage(sink, {table, key, root + u"out.pak"}).outcome;
    // Closed before the checks, since a handle left open would make the next case's CreateFileW
    // fail.
    CloseHandle(held);
    EXPECT_EQ(outcome.result, c.result);
    if (c.result != PackResult::Success) EXPECT_EQ(outcome.path, path);
  }
}

TEST(WithoutPathLimit, LongPathsTakeTheirExtendedForm) {
  const std::u16string folder = u"C:\\" + std::u16string(200, u'd') + u"\\";
  const std::u16string name = std::u16string(70, u'n');
  EXPECT_EQ(WithoutPathLimit(u"C:\\short\\a.pak"), u"C:\\short\\a.pak");
  EXPECT_EQ(WithoutPathLimit(folder + name), u"\\\\?\\" + folder + name);
  EXPECT_EQ(WithoutPathLimit(folder + u".\\x\\..\\" + name), u"\\\\?\\" + folder + name);
  EXPECT_EQ(WithoutPathLimit(u"\\\\server\\share\\" + std::u16string(250, u'n')),
            u"\\\\?\\UNC\\server\\share\\" + std::u16string(250, u'n'));
  EXPECT_EQ(FolderOfPath(u"C:\\a/b\\c.pak"), u"C:\\a/b\\");
  EXPECT_EQ(FolderOfPath(u"C:/a/c.pak"), u"C:/a/");
}

TEST_F(WindowsFixture, DestinationSpelledInOtherCaseIsStillTheDestination) {
  const std::u16string old = dir.Write(u"Data.pak", "old");
  table.AddEntry(old);
  const PackOutcome outcome = WritePackage(sink, {table, key, dir.Text() + u"\\.\\DATA.PAK"}).outcome;
  EXPECT_EQ(outcome.result, PackResult::SourceIsDestination);
}

}  // namespace
}  // namespace tarnwick
