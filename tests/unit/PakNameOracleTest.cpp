// Package's names and lookups against a slow reference: names narrowed one
// unit at a time, a lookup as a loop over every entry in directory order on
// the one-byte rule. Names are drawn from units that sit beside the edges of
// the fast paths: the ASCII test, the letters, the separators, surrogates.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "platform/Text.h"
#include "reader/Package.h"
#include "support/CaseTrace.h"
#include "support/PackBuilder.h"

namespace tarnwick {
namespace {

using test::BuildPackage;

// The platform's conversion, written apart from the reader's: lone
// surrogates become U+FFFD in both.
std::string Utf8(const std::u16string& name) { return Utf16ToUtf8(name); }

bool SameByRule(const std::string& a, const std::string& b, bool ignoreCase) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x == '/') x = '\\';
    if (y == '/') y = '\\';
    if (ignoreCase && x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x + 32);
    if (ignoreCase && y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y + 32);
    if (x != y) return false;
  }
  return true;
}

int32_t FindByLoop(const std::vector<std::string>& names, const std::string& name, bool ignoreCase) {
  for (size_t i = 0; i < names.size(); ++i) {
    if (SameByRule(names[i], name, ignoreCase)) return static_cast<int32_t>(i);
  }
  return -1;
}

// Units whose low byte is an ASCII letter or separator, the ends of the
// ASCII and two-byte ranges, surrogates, and the ASCII they must not pass as.
const char16_t kUnits[] = {u'a',   u'A',   u'z',   u'Z',   u'/',   u'\\',  u'.',   u'@',   u'[',   u'`',
                           u'{',   0x7F,   0x80,   0xC1,   0xDA,   0xE1,   0xFA,   0xAF,   0xDC,   0x12F,
                           0x141,  0x15C,  0x17F,  0x7FF,  0x800,  0x4E2D, 0xD800, 0xDBFF, 0xDC00, 0xDFFF,
                           0xE000, 0xFFFD, 0xFFFF, 0xFF41, 0x2F2F, 0x5C00};
const size_t kLengths[] = {0, 1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 31, 33, 255, 256, 257, 300};

std::u16string RandomName(std::mt19937& random) {
  std::u16string name(kLengths[random() % (sizeof kLengths / sizeof kLengths[0])], u'a');
  // Mostly ASCII with one odd unit, the way the fast paths meet them.
  const bool mostlyAscii = random() % 2 == 0;
  for (char16_t& unit : name) {
    unit = mostlyAscii ? kUnits[random() % 11] : kUnits[random() % (sizeof kUnits / sizeof kUnits[0])];
  }
  if (mostlyAscii && !name.empty() && random() % 2 == 0) {
    name[random() % name.size()] = kUnits[11 + random() % (sizeof kUnits / sizeof kUnits[0] - 11)];
  }
  return name;
}

// The same name with its letters' case and its separators flipped here and there.
std::string Twin(std::string name, std::mt19937& random) {
  for (char& c : name) {
    if (random() % 3 != 0) continue;
    if (c == '/') c = '\\';
    else if (c == '\\') c = '/';
    else if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    else if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    else if (static_cast<unsigned char>(c) >= 0x80 && random() % 2 == 0) c = static_cast<char>(c ^ 0x80);
  }
  return name;
}

TEST(PakNameOracle, NamesAndLookupsAgreeWithALoopOverEveryEntry) {
  std::mt19937 random(20240611);
  int found = 0, missed = 0;
  for (int round = 0; round < 120; ++round) {
    std::vector<test::BuiltRecord> records;
    std::vector<std::string> names;
    const size_t count = 1 + random() % 40;
    for (size_t i = 0; i < count; ++i) {
      // Often a name met before, as it is or as a twin.
      std::u16string name = RandomName(random);
      if (!records.empty() && random() % 3 == 0) {
        name = records[random() % records.size()].name;
        for (char16_t& unit : name) {
          if (random() % 3 != 0) continue;
          if (unit == u'/') unit = u'\\';
          else if (unit == u'\\') unit = u'/';
          else if (unit >= u'a' && unit <= u'z') unit = static_cast<char16_t>(unit - 32);
          else if (unit >= u'A' && unit <= u'Z') unit = static_cast<char16_t>(unit + 32);
        }
      }
      records.push_back({name, std::string(i % 3, 'x')});
      names.push_back(Utf8(name));
    }
    const std::vector<uint8_t> bytes = BuildPackage(records, static_cast<int32_t>(round));
    pak::MemorySource source(bytes.data(), bytes.size());
    pak::Package package;
    ASSERT_FALSE(package.Open(source));
    ASSERT_EQ(package.Count(), static_cast<int32_t>(count));
    for (size_t i = 0; i < count; ++i) {
      CASE_TRACE("round " + std::to_string(round) + " entry " + std::to_string(i));
      ASSERT_EQ(package.Name(static_cast<int32_t>(i)), names[i]);
    }
    std::vector<std::string> queries;
    for (const std::string& name : names) {
      queries.push_back(name);
      queries.push_back(Twin(name, random));
      queries.push_back(name + '\0');
      if (!name.empty()) queries.push_back(name.substr(0, name.size() - 1));
    }
    for (int k = 0; k < 20; ++k) queries.push_back(Twin(Utf8(RandomName(random)), random));
    for (const std::string& query : queries) {
      for (bool ignoreCase : {false, true}) {
        CASE_TRACE("round " + std::to_string(round) + " " + ::testing::PrintToString(query) +
                   (ignoreCase ? " ignoring case" : ""));
        const int32_t expected = FindByLoop(names, query, ignoreCase);
        ASSERT_EQ(package.Find(query, ignoreCase), expected);
        (expected >= 0 ? found : missed) += 1;
      }
    }
  }
  EXPECT_GT(found, 500);
  EXPECT_GT(missed, 500);
}


// The directory is read through a window: a second name that starts, ends,
// holds a NUL or turns non-ASCII on either side of the window's end, the
// first name's length moving it a unit at a time.
TEST(PakNameOracle, NamesAcrossTheReadWindowsEnd) {
  const std::u16string second = u"abcdefghijklmnopqrstuvwx";
  int checked = 0;
  for (size_t filler = 32730; filler < pak::kMaxNameUnits; ++filler) {
    // The first name's length moves every unit of the second across the
    // window's end; a few places for the odd unit are enough.
    for (size_t at : {size_t{0}, size_t{3}, size_t{8}, size_t{23}, second.size()}) {
      for (char16_t odd : {u'\0', char16_t{0x00C1}, char16_t{0xD800}}) {
        if (at == second.size() && odd != u'\0') continue;
        std::u16string name = second;
        if (at < name.size()) name[at] = odd;
        else name += u"z";  // the unit just before the terminator
        const std::vector<uint8_t> bytes =
            BuildPackage({{std::u16string(filler, u'f'), "1"}, {name, "22"}, {u"c", ""}}, 0x5A);
        CASE_TRACE("filler " + std::to_string(filler) + ", unit " + std::to_string(at) + " is " +
                   std::to_string(int{odd}));
        pak::MemorySource source(bytes.data(), bytes.size());
        pak::Package package;
        const pak::Problem problem = package.Open(source);
        if (odd == u'\0' && at < second.size()) {
          EXPECT_EQ(problem.defect, pak::Defect::NameHasNul);
          EXPECT_EQ(problem.record, 2);
          EXPECT_EQ(problem.found, static_cast<int64_t>(at + 1));
          continue;
        }
        ASSERT_FALSE(problem) << pak::Describe(problem);
        EXPECT_EQ(package.Name(1), Utf8(name));
        EXPECT_EQ(package.Find(Utf8(name)), 1);
        EXPECT_EQ(package.Find("C", true), 2);
        EXPECT_EQ(package.Size(1), 2);
        ++checked;
      }
    }
  }
  EXPECT_GT(checked, 200);
}

}  // namespace
}  // namespace tarnwick
