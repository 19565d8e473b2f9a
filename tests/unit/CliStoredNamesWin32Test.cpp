// The CLI's stored names against the entry table's rule, with real Windows
// paths: the dialog's root text is the folder plus one backslash, and its
// files come with the full paths that GetFullPathNameW gives.
#include <gtest/gtest.h>
#include <windows.h>

#include <set>

#include "cli/common/Gather.h"
#include "entries/EntryTable.h"
#include "support/CaseTrace.h"
#include "support/PackReader.h"
#include "support/RunProgram.h"
#include "support/TempDir.h"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;

// The count GetFullPathNameW returns for a path that fits leaves out the terminating null, so the
// pointer pair copies the text alone. Paths here must stay below 1024 characters.
std::u16string FullPathName(const std::u16string& path) {
  wchar_t buffer[1024];
  const DWORD length = GetFullPathNameW(reinterpret_cast<const wchar_t*>(path.c_str()), 1024, buffer, nullptr);
  return std::u16string(buffer, buffer + length);
}

// Gives the name the entry table itself derives, as the reference for the CLI's names. Each call
// builds a fresh table, and since slots are counted from 1, the one entry added is in slot 1.
std::u16string TableName(const std::u16string& rootDir, const std::u16string& fullPath) {
  NullLineSink list;
  EntryTable table(rootDir, list);
  table.AddEntry(fullPath);
  return table.m_storedNames[1];
}

struct StoredNamesWin32 : ::testing::Test {
  // The members initialise in this order, and each needs the one before: root is made from dir,
  // and rootDir from root. The table cuts a path after the root text's last backslash, so without
  // the one added to rootDir the names would begin with "Game\".
  test::TempDir dir;
  std::u16string root = FullPathName(test::FromPath(dir.Path() / "Game"));
  std::u16string rootDir = root + u"\\";

  // The six files cover Chinese names, a space, upper and mixed case, a leading dot and a missing
  // extension. Both tests count on six, so a file added here changes their sizes too.
  StoredNamesWin32() {
    for (const char16_t* name : {u"Game\\资源\\图片\\角色.png", u"Game\\a.txt", u"Game\\Sub Dir\\deep\\x.bin",
                                 u"Game\\UPPER\\Mixed.Case", u"Game\\.hidden", u"Game\\no-extension"}) {
      dir.Write(name, "bytes");
    }
  }
};

TEST_F(StoredNamesWin32, EveryRootSpellingGivesTheTablesNames) {
  ASSERT_EQ(root.substr(1, 2), u":\\") << "a drive path, as Windows gives it";
  wchar_t previous[1024];
  GetCurrentDirectoryW(1024, previous);
  // The spellings "Game", ".\Game\" and "Game\sub dir\.." are relative, so they reach the test's
  // folder only from here. The current directory belongs to the whole process, which is why the
  // old one is kept in previous.
  ASSERT_TRUE(SetCurrentDirectoryW(dir.Path().c_str()));
  std::u16string forward = root;
  for (char16_t& c : forward) {
    if (c == u'\\') c = u'/';
  }
  for (const std::u16string& spelling : {root, rootDir, forward, forward + u"/", std::u16string(u"Game"),
                                         std::u16string(u".\\Game\\"), std::u16string(u"Game\\sub dir\\..")}) {
    CASE_TRACE(std::string(spelling.begin(), spelling.end()));
    GatherRequest request;
    request.root = spelling;
    const GatherResult result = Gather(request);
    ASSERT_EQ(result.code, kExitOk) << result.error;
    ASSERT_EQ(result.files.size(), 6u);
    for (const GatheredFile& file : result.files) {
      EXPECT_EQ(file.fullPath, FullPathName(file.fullPath));
      // The expected name is derived from rootDir whatever the spelling was, so a name that
      // depends on how the root was typed fails here.
      EXPECT_EQ(file.storedName, TableName(rootDir, file.fullPath));
      EXPECT_EQ(file.storedName.find(u'/'), std::u16string::npos);
    }
  }
  SetCurrentDirectoryW(previous);
}

#ifdef TARNWICK_CLI_RELATIVE
TEST_F(StoredNamesWin32, BuiltProgramPacksUnderTheTablesNames) {
  const fs::path program = test::CliUnderTest(TARNWICK_CLI_RELATIVE);
  // "root\..\out.pak" puts the package beside Game, not inside it, so it can't turn up among the
  // files expected below.
  const test::ProgramRun run =
      test::RunProgram(program, {u"pack", root, u"-o", root + u"\\..\\out.pak", u"--password-stdin"}, "pw\r\n",
                       dir.Path());
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const test::ReadPackage read = test::ParsePackage(test::ReadAll(dir.Path() / "out.pak"));
  ASSERT_EQ(read.defect, "");
  // Sets compare the names without regard to order, but they also merge duplicates. The record
  // count further down is what catches a file packed twice.
  std::set<std::u16string> expected, packed;
  for (const auto& entry : fs::recursive_directory_iterator(dir.Path() / "Game")) {
    if (entry.is_regular_file()) expected.insert(TableName(rootDir, FullPathName(test::FromPath(entry.path()))));
  }
  for (const test::ReadRecord& record : read.records) {
    packed.insert(record.name);
    EXPECT_EQ(record.data, test::Bytes("bytes"));
  }
  EXPECT_EQ(packed, expected);
  ASSERT_EQ(read.records.size(), 6u);
  // These two places pin the order: '.' (0x2E) comes before 'S' (0x53), and 'S' before 'a' (0x61).
  // An order that ignores case would put a.txt second.
  EXPECT_EQ(read.records[0].name, u".hidden");
  EXPECT_EQ(read.records[1].name, u"Sub Dir\\deep\\x.bin");
}
#endif

}  // namespace
}  // namespace tarnwick
