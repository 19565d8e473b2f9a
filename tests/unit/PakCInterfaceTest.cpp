// The C interface as another language sees it: the shared library's
// exports, the errors as text, NULL and bad indexes everywhere.
#include <gtest/gtest.h>

#include <tarnwick/tarnwick_reader.h>

#include <algorithm>
#include <cstring>
#include <thread>

#include "c/ReadFromC.h"
#include "support/CaseTrace.h"
#include "support/PackBuilder.h"
#include "support/TempDir.h"

namespace tarnwick {
namespace {

// A package whose folder and entry names include non-ASCII text, with its path in UTF-8 as the C
// interface takes it. Entries 0 and 2 differ only in letter case, and the key 0x133 does not fit
// in one byte, so a truncated key would show. The folder lives as long as the fixture.
struct Fixture {
  test::TempDir dir;
  std::string path;
  Fixture() {
    const std::vector<uint8_t> bytes = test::BuildPackage(
        {{u"ui\\button.png", "PNG!"}, {u"音效\\爆炸.wav", "boom"}, {u"UI\\Button.png", "other"}}, 0x133);
    path = test::ToPath(dir.Write(u"游戏/data.pak", bytes)).u8string();
  }
};

TEST(PakCInterface, OpensFindsNamesAndReads) {
  Fixture fixture;
  // Filled beforehand, so that the empty string checked below proves that success clears the
  // buffer.
  char error[200] = "untouched";
  tarnwick_pak* pak = tarnwick_pak_open(fixture.path.c_str(), error, sizeof error);
  ASSERT_NE(pak, nullptr) << error;
  EXPECT_STREQ(error, "");
  EXPECT_EQ(tarnwick_pak_count(pak), 3);
  EXPECT_EQ(tarnwick_pak_key(pak), 0x133);
  // Either slash finds a name stored with backslashes. The last argument selects whether case is
  // ignored: with 0 the two buttons are told apart, with 1 both match and the lower index is
  // returned.
  EXPECT_EQ(tarnwick_pak_find(pak, "ui/button.png", 0), 0);
  EXPECT_EQ(tarnwick_pak_find(pak, "UI/Button.png", 0), 2);
  EXPECT_EQ(tarnwick_pak_find(pak, "Ui/BUTTON.png", 1), 0);
  EXPECT_EQ(tarnwick_pak_find(pak, "音效/爆炸.wav", 0), 1);
  EXPECT_EQ(tarnwick_pak_find(pak, "ui/missing.png", 1), -1);
  EXPECT_EQ(tarnwick_pak_find(pak, nullptr, 0), -1);
  EXPECT_STREQ(tarnwick_pak_name(pak, 1), "音效\\爆炸.wav");
  EXPECT_EQ(tarnwick_pak_size(pak, 2), 5);

  // The zeros after the four bytes read end the string for the comparison.
  char out[8] = {};
  EXPECT_EQ(tarnwick_pak_read(pak, 0, 0, out, 4), 0);
  EXPECT_STREQ(out, "PNG!");
  struct Case {
    int32_t index;
    uint64_t from;
    size_t size;
    int result;
  };
  // Entry 2 holds the 5 bytes "other". Reading nothing at offset 5 is allowed, reading one byte
  // there is not. UINT64_MAX + 1 wraps to 0, so a bounds check that adds offset and size would let
  // that case through.
  const Case cases[] = {{2, 4, 1, 0},  {2, 5, 0, 0},          {2, 5, 1, -1}, {2, 0, 6, -1},
                        {2, UINT64_MAX, 1, -1}, {-1, 0, 0, -1}, {3, 0, 0, -1}, {INT32_MIN, 0, 1, -1}};
  for (const Case& c : cases) {
    CASE_TRACE(std::to_string(c.index) + " from " + std::to_string(c.from) + " size " + std::to_string(c.size));
    EXPECT_EQ(tarnwick_pak_read(pak, c.index, c.from, out, c.size), c.result);
  }
  EXPECT_EQ(tarnwick_pak_read(pak, 2, 0, nullptr, 1), -1);
  // The package has three entries, so 3 is the first index past the end.
  for (int32_t bad : {-1, 3, INT32_MAX}) {
    EXPECT_EQ(tarnwick_pak_name(pak, bad), nullptr);
    EXPECT_EQ(tarnwick_pak_size(pak, bad), -1);
  }
  tarnwick_pak_close(pak);
}

// Each call has a fixed answer for a null package: 0 for the count and the key, a null name, and
// -1 elsewhere. Opening a null path must also cope with having no error buffer.
TEST(PakCInterface, ANullPackageIsHarmlessEverywhere) {
  char out[1];
  tarnwick_pak_close(nullptr);
  EXPECT_EQ(tarnwick_pak_count(nullptr), 0);
  EXPECT_EQ(tarnwick_pak_key(nullptr), 0);
  EXPECT_EQ(tarnwick_pak_find(nullptr, "a", 0), -1);
  EXPECT_EQ(tarnwick_pak_name(nullptr, 0), nullptr);
  EXPECT_EQ(tarnwick_pak_size(nullptr, 0), -1);
  EXPECT_EQ(tarnwick_pak_read(nullptr, 0, 0, out, 1), -1);
  EXPECT_EQ(tarnwick_pak_open(nullptr, nullptr, 0), nullptr);
}

TEST(PakCInterface, AFailedOpenSaysWhyInOneLineThatFits) {
  test::TempDir dir;
  // The layout is 16 header bytes, a record of 4 + 4 + 8 = 16 and 2 data bytes, 34 in all. The
  // byte appended below makes the file 35 long.
  std::vector<uint8_t> damaged = test::BuildPackage({{u"a", "xy"}}, 0);
  damaged.push_back(0);
  const std::string bad = test::ToPath(dir.Write(u"bad.pak", damaged)).u8string();
  const std::string folder = dir.Path().u8string();
  const std::string missing = (dir.Path() / "missing.pak").u8string();
  struct Case {
    std::string path;
    std::string message;
  };
  const Case cases[] = {
      {bad, bad + ": the package is 35 bytes long, the layout ends at 34"},
      {folder, folder + " is not a regular file, so not a package"},
      {missing, "cannot read " + missing + ": "},  // then the system's reason
  };
  for (const Case& c : cases) {
    CASE_TRACE(c.path);
    char error[1024];
    EXPECT_EQ(tarnwick_pak_open(c.path.c_str(), error, sizeof error), nullptr);
    // Compared as a prefix, because the system's own wording follows in the last case.
    EXPECT_EQ(std::string(error).substr(0, c.message.size()), c.message);
    EXPECT_EQ(std::strchr(error, '\n'), nullptr);
    // Cut to fit, always terminated; a size of 0 writes nothing.
    char small[8];
    // The filler shows any byte written past the size given.
    std::memset(small, 'x', sizeof small);
    EXPECT_EQ(tarnwick_pak_open(c.path.c_str(), small, 5), nullptr);
    // A size of 5 leaves room for four characters and the terminator.
    EXPECT_EQ(std::string(small, 5), std::string(error, 4) + '\0');
    EXPECT_EQ(small[5], 'x');
    // With a size of 0 not even a terminator may be written, so the byte pointed to must keep its
    // filler.
    EXPECT_EQ(tarnwick_pak_open(c.path.c_str(), small + 6, 0), nullptr);
    EXPECT_EQ(small[6], 'x');
  }
}

// A path is shown as it is but for its control characters, and a cut to fit
// never leaves part of a character behind.
TEST(PakCInterface, AnErrorStaysOneLineAndIsCutBetweenCharacters) {
  test::TempDir dir;
  const std::string folder = dir.Path().u8string();
  struct Case {
    std::string name;
    std::string shown;
  };
  // None of these files is created, so each open fails and the message has to show the name.
  const Case cases[] = {
      {"two\nlines.pak", "two\\nlines.pak"},
      {"cr\r\ttab.pak", "cr\\r\\ttab.pak"},
      {std::string("bell\x07\x1f\x7f.pak"), "bell\\x07\\x1f\\x7f.pak"},
  };
  for (const Case& c : cases) {
    CASE_TRACE(c.shown);
    char error[1024];
    EXPECT_EQ(tarnwick_pak_open((folder + "/" + c.name).c_str(), error, sizeof error), nullptr);
    const std::string text = error;
    const std::string expected = "cannot read " + folder + "/" + c.shown;
    EXPECT_EQ(text.substr(0, expected.size()), expected);
    // Where char is signed, the bytes of non-ASCII characters are negative; without ch >= 0 they
    // would be taken for control characters.
    EXPECT_EQ(std::find_if(text.begin(), text.end(), [](char ch) { return ch >= 0 && ch < 0x20; }), text.end());
  }

  const std::string missing = folder + "/音效/爆炸.pak";
  char whole[1024];
  ASSERT_EQ(tarnwick_pak_open(missing.c_str(), whole, sizeof whole), nullptr);
  const std::string full = whole;
  ASSERT_EQ(full.substr(0, 12 + missing.size()), "cannot read " + missing);  // "cannot read " is 12 bytes
  // Runs from a buffer with room for the terminator alone to one that holds the whole message, so
  // the cut falls at every byte, including inside the three-byte Chinese characters.
  for (size_t size = 1; size <= full.size() + 1; ++size) {
    CASE_TRACE(size);
    char cut[1024];
    EXPECT_EQ(tarnwick_pak_open(missing.c_str(), cut, size), nullptr);
    const std::string text = cut;
    // The longest prefix that fits and ends between characters: a character
    // takes at most 4 bytes.
    EXPECT_EQ(full.compare(0, text.size(), text), 0);
    // A UTF-8 continuation byte has the form 10xxxxxx. If the first byte left out is one, the cut
    // split a character: 音 is E9 9F B3, so with room for only E9 9F the text must end before E9.
    EXPECT_TRUE(text.size() == full.size() || (static_cast<unsigned char>(full[text.size()]) & 0xC0) != 0x80);
    EXPECT_LE(text.size(), size - 1);
    // At most three bytes of room may go unused, which rules out cutting back further than one
    // character needs.
    EXPECT_GT(text.size() + 4, size - 1);
  }
}

TEST(PakCInterface, ACallerInPlainCReadsAnEntry) {
  Fixture fixture;
  char out[16];
  char error[200] = "";
  // The result is the entry's length in bytes; -2 below stands for a name the package lacks. out
  // starts uninitialized, so comparing it as a string also requires the helper to terminate it.
  EXPECT_EQ(tarnwick_test_read_from_c(fixture.path.c_str(), "ui/button.png", out, sizeof out, error, sizeof error), 4)
      << error;
  EXPECT_STREQ(out, "PNG!");
  EXPECT_EQ(tarnwick_test_read_from_c(fixture.path.c_str(), "nothing", out, sizeof out, error, sizeof error), -2);
}

// Opening checks the format, not where a name would land: a tool that writes
// entries to disk asks about each name.
TEST(PakCInterface, NamesThatOpenButMustNotBeExtractedAreRefused) {
  test::TempDir dir;
  const std::u16string hostile[] = {u"", u"/abs.txt", u"..\\..\\evil.txt", u"C:\\Windows\\x.txt", u"sub\\nul.txt",
                                    u"a:stream", u"trail."};
  std::vector<test::BuiltRecord> entries;
  for (const std::u16string& name : hostile) entries.push_back({name, "x"});
  // The one acceptable name goes last, which is what the loop below relies on to tell which answer
  // to expect.
  entries.push_back({u"ok\\资源.png", "y"});
  const std::string path = test::ToPath(dir.Write(u"hostile.pak", test::BuildPackage(entries, 7))).u8string();
  char error[200] = "";
  tarnwick_pak* pak = tarnwick_pak_open(path.c_str(), error, sizeof error);
  ASSERT_NE(pak, nullptr) << error;
  for (int32_t i = 0; i < tarnwick_pak_count(pak); ++i) {
    const char* name = tarnwick_pak_name(pak, i);
    CASE_TRACE(name);
    char reason[200] = "untouched";
    const bool last = i + 1 == tarnwick_pak_count(pak);
    EXPECT_EQ(tarnwick_pak_check_extract_name(name, reason, sizeof reason), last ? 0 : -1);
    // The reason must be emptied for the accepted name and filled for the refused ones, so
    // "untouched" may not survive in the last round.
    EXPECT_EQ(reason[0] == '\0', last) << reason;
  }
  tarnwick_pak_close(pak);

  // Bytes a package never gives, from a caller's own strings.
  const char* notUtf8[] = {"\xC0\xAF", "a\xED\xA0\x80", "cut\xE4\xB8", "\xF5\x80\x80\x80", "\xFF"};
  // The strings are, in order, an overlong encoding of '/', an encoded surrogate, a character cut
  // short, a lead byte beyond U+10FFFF and a byte that UTF-8 never uses.
  for (const char* name : notUtf8) {
    char reason[64] = "";
    EXPECT_EQ(tarnwick_pak_check_extract_name(name, reason, sizeof reason), -1);
    EXPECT_STREQ(reason, "it is not valid UTF-8");
  }
  char reason[64] = "";
  EXPECT_EQ(tarnwick_pak_check_extract_name(nullptr, reason, sizeof reason), -1);
  EXPECT_STREQ(reason, "no name given");
  // A valid four-byte character passes, and a caller that wants no reason may give a null buffer
  // of size 0.
  EXPECT_EQ(tarnwick_pak_check_extract_name("\xF0\x9F\x98\x80.png", nullptr, 0), 0);
}

#if !defined(_WIN32) || defined(_WIN64)
TEST(PakCInterface, ThreadsReadOnePackageAtOnce) {
  Fixture fixture;
  tarnwick_pak* pak = tarnwick_pak_open(fixture.path.c_str(), nullptr, 0);
  ASSERT_NE(pak, nullptr);
  const char* want[] = {"PNG!", "boom", "other"};
  // Sized before the threads start, with one slot for each, so the counts need no lock.
  std::vector<int> wrong(3, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < 3; ++t) {
    // t is captured by value because the loop goes on changing it while the thread runs. The
    // package is shared without a lock, and each thread reads its own entry.
    threads.emplace_back([&, t] {
      for (int round = 0; round < 2000; ++round) {
        char out[8] = {};
        const size_t size = std::strlen(want[t]);
        if (tarnwick_pak_read(pak, t, 0, out, size) != 0 || std::string(out, size) != want[t]) ++wrong[t];
      }
    });
  }
  // All threads must be joined before the counts are read and the package is closed.
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(wrong, std::vector<int>(3, 0));
  tarnwick_pak_close(pak);
}
#endif

}  // namespace
}  // namespace tarnwick
