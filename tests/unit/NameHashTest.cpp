// The index folds, compares and hashes names eight bytes at a time; these
// hold it to the one-byte rule on every byte that sits next to a range's
// edge, at every place in a word and across word ends.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "reader/NameHash.h"
#include "support/CaseTrace.h"

using namespace tarnwick::pak;

namespace {

// What the word-at-a-time code must agree with.
bool SameByBytes(const std::string& a, const std::string& b, bool ignoreCase) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (Fold(static_cast<unsigned char>(a[i]), ignoreCase) != Fold(static_cast<unsigned char>(b[i]), ignoreCase)) {
      return false;
    }
  }
  return true;
}

// Bytes beside the edges of '/' and A-Z, and the same low seven bits with
// the high bit set (0xC1 is 'A' | 0x80, a UTF-8 lead byte).
const unsigned char kEdges[] = {'/', '\\', '.',  '0',  '@',  'A',  'B',  'Y',  'Z',  '[',  '`',  'a',
                                'z', '{',  0x7F, 0x80, 0xAF, 0xC0, 0xC1, 0xDA, 0xDB, 0xE1, 0xFA, 0xFF};

std::string Twin(const std::string& name, std::mt19937& random) {
  std::string twin = name;
  for (char& c : twin) {
    const unsigned char u = static_cast<unsigned char>(c);
    switch (random() % 4) {
      case 0:
        c = u == '/' ? '\\' : u == '\\' ? '/' : c;
        break;
      case 1:
        c = u >= 'a' && u <= 'z' ? static_cast<char>(u - 32) : u >= 'A' && u <= 'Z' ? static_cast<char>(u + 32) : c;
        break;
      case 2:
        c = static_cast<char>(kEdges[random() % sizeof kEdges]);
        break;
      default:
        break;
    }
  }
  return twin;
}

}  // namespace

TEST(NameHash, WordsAgreeWithTheByteRule) {
  std::mt19937 random(7);
  int same = 0, sameIgnoringCase = 0, different = 0;
  for (int round = 0; round < 20000; ++round) {
    std::string name(random() % 21, '\0');
    for (char& c : name) c = static_cast<char>(kEdges[random() % sizeof kEdges]);
    const std::string twin = Twin(name, random);
    const bool exact = SameByBytes(name, twin, false), blind = SameByBytes(name, twin, true);
    CASE_TRACE(::testing::PrintToString(name) + " / " + ::testing::PrintToString(twin));
    EXPECT_EQ(SameName(name, twin, false), exact);
    EXPECT_EQ(SameName(name, twin, true), blind);
    EXPECT_EQ(Likeness(name, twin), exact ? 2 : blind ? 1 : 0);
    if (exact) {
      EXPECT_EQ(HashName(name, false), HashName(twin, false));
    }
    if (blind) {
      EXPECT_EQ(HashName(name, true), HashName(twin, true));
    }
    (exact ? same : blind ? sameIgnoringCase : different) += 1;
  }
  // Each outcome must have been met often, or the table proves little.
  EXPECT_GT(same, 500);
  EXPECT_GT(sameIgnoringCase, 500);
  EXPECT_GT(different, 500);
}

TEST(NameHash, NamesThatDifferHashApart) {
  // One byte changed anywhere in a long name, or one more byte, moves the hash.
  const std::string base = "textures/set12/asset_1234.dds";
  for (size_t i = 0; i < base.size(); ++i) {
    std::string changed = base;
    changed[i] = static_cast<char>(changed[i] ^ 0x01);
    CASE_TRACE(changed);
    EXPECT_NE(HashName(changed, false), HashName(base, false));
  }
  EXPECT_NE(HashName(base + "a", false), HashName(base, false));
  EXPECT_NE(HashName(std::string(8, '\0'), false), HashName(std::string(), false));
}

// A package's author picks its names; names that share a hash make every
// open and every lookup among them walk them all.
TEST(NameHash, NamesChosenToShareAHashHashApart) {
  // Pairs of words that differ in bit 6 of the first's top byte and of the
  // second's bytes 3 and 7 (ASCII either way): with one multiply a step the
  // second undoes the first half the time, whatever the start, and ten such
  // pairs made some hundred hashes of 1024 names.
  std::set<uint32_t> paired;
  for (int pick = 0; pick < 1024; ++pick) {
    std::string name;
    for (int pair = 0; pair < 10; ++pair) {
      const bool other = (pick >> pair) & 1;
      name += "pair" + std::to_string(10 + pair) + "x" + (other ? "!" : "a");
      name += std::string("abc") + (other ? "1" : "q") + "def" + (other ? "1" : "q");
    }
    paired.insert(HashName(name, true));
  }
  EXPECT_GE(paired.size(), 1020u);

  // Second words chosen, from the published start, to bring every name to
  // one state: they do share a hash from that start, and not from this
  // process's own.
  const uint64_t published = 1;
  const uint64_t target = 0x3131313131313131u;  // any ASCII
  std::vector<std::string> chosen;
  for (uint64_t n = 0; chosen.size() < 64; ++n) {
    char first[8];
    for (int i = 0; i < 8; ++i) first[i] = "abcdefghijklmnopqrstuvwxyz012345"[(n >> (5 * i)) & 31];
    uint64_t word = 0;
    std::memcpy(&word, first, 8);
    const uint64_t second = target ^ words::Step(0x9E3779B97F4A7C15u ^ published ^ 16u, word);
    char bytes[8];
    std::memcpy(bytes, &second, 8);
    bool ascii = true;
    for (char c : bytes) ascii = ascii && c > 0 && c != '/' && !(c >= 'A' && c <= 'Z');
    if (ascii) chosen.push_back(std::string(first, 8) + std::string(bytes, 8));
  }
  std::set<uint32_t> fromPublished, fromOwn;
  for (const std::string& name : chosen) {
    fromPublished.insert(HashName(name, true, published));
    fromOwn.insert(HashName(name, true));
  }
  EXPECT_EQ(fromPublished.size(), 1u);
  EXPECT_NE(HashSeed(), published);
  EXPECT_GE(fromOwn.size(), chosen.size() - 1);
}
