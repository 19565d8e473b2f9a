#pragma once
// How Package's index and Mounts' merged index see a name: '/' and '\' as
// one separator, optionally one case of the ASCII letters, and one hash of
// that. Names are hashed and compared on every lookup and for every entry
// at open, so both go eight bytes a step.
#include <chrono>
#include <cstdint>
#include <cstring>
#include <random>
#include <string_view>

namespace tarnwick::pak {

// UTF-8 bytes of other characters are never in these ranges, so they pass
// as they are.
inline unsigned char Fold(unsigned char c, bool ignoreCase) {
  if (c == '/') return '\\';
  if (ignoreCase && c >= 'A' && c <= 'Z') return static_cast<unsigned char>(c + ('a' - 'A'));
  return c;
}

namespace words {

constexpr uint64_t kOnes = 0x0101010101010101u;
constexpr uint64_t kHighs = 0x8080808080808080u;

// Up to eight bytes of text from `at`, the missing ones zero. The tail is
// put together byte by byte: a copy of variable length is a library call.
inline uint64_t Load(std::string_view text, size_t at) {
  uint64_t word = 0;
  if (text.size() - at >= 8) {
    std::memcpy(&word, text.data() + at, 8);
    return word;
  }
  for (size_t i = at; i < text.size(); ++i) word |= uint64_t{static_cast<unsigned char>(text[i])} << (8 * (i - at));
  return word;
}

// Fold on every byte of a word at once. Each byte's sums stay below 0x100,
// so no carry crosses into the next byte; bytes of 0x80 and up stay.
inline uint64_t FoldWord(uint64_t word, bool ignoreCase) {
  const uint64_t xored = word ^ (kOnes * '/');
  const uint64_t slash = ~(((xored & ~kHighs) + ~kHighs) | xored) & kHighs;  // the high bit of each '/'
  word ^= (slash >> 7) * ('/' ^ '\\');
  if (ignoreCase) {
    const uint64_t low = word & ~kHighs;
    const uint64_t fromA = low + kOnes * (0x80 - 'A');  // high bit: at least 'A'
    const uint64_t pastZ = low + kOnes * (0x7F - 'Z');  // high bit: beyond 'Z'
    word |= (fromA & ~pastZ & ~word & kHighs) >> 2;     // 0x20 on each ASCII capital
  }
  return word;
}

// One word into the hash. A package's author picks its names, and with one
// multiply a difference in a word's top bits comes out of it unchanged half
// the time, to be cancelled by the next word: names built of such pairs
// share a hash whatever the start, and an index of them probes them all.
// The second round spreads any such difference over the word.
inline uint64_t Step(uint64_t hash, uint64_t word) {
  hash = (hash ^ word) * 0xFF51AFD7ED558CCDu;
  hash ^= hash >> 32;
  hash *= 0xC4CEB9FE1A85EC53u;
  return hash ^ (hash >> 29);
}

}  // namespace words

// Where every hash of this process starts: drawn once, so that no package
// can be made of names chosen to share one. Never 0.
inline uint64_t HashSeed() {
  static const uint64_t seed = [] {
    uint64_t drawn = 0;
    try {
      std::random_device device;
      drawn = (uint64_t{device()} << 32) ^ device();
    } catch (...) {
      // No device here: the clock and where this process was loaded still differ.
    }
    static const char here = 0;
    drawn ^= static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    drawn = words::Step(drawn, static_cast<uint64_t>(reinterpret_cast<uintptr_t>(&here)));
    return drawn | 1;
  }();
  return seed;
}

inline uint32_t HashName(std::string_view name, bool ignoreCase, uint64_t seed = HashSeed()) {
  uint64_t hash = 0x9E3779B97F4A7C15u ^ seed ^ name.size();
  for (size_t at = 0; at < name.size(); at += 8) {
    hash = words::Step(hash, words::FoldWord(words::Load(name, at), ignoreCase));
  }
  // The tables are indexed by the low bits: mix the high ones down
  // (MurmurHash3's finaliser).
  uint32_t mixed = static_cast<uint32_t>(hash ^ (hash >> 29));
  mixed ^= mixed >> 16;
  mixed *= 0x85EBCA6Bu;
  mixed ^= mixed >> 13;
  mixed *= 0xC2B2AE35u;
  mixed ^= mixed >> 16;
  return mixed;
}

// 2 when a and b are the same name, 1 when they differ only in the case of
// ASCII letters, 0 otherwise; '/' and '\' are one separator.
inline int Likeness(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return 0;
  int likeness = 2;
  for (size_t at = 0; at < a.size(); at += 8) {
    const uint64_t x = words::FoldWord(words::Load(a, at), false);
    const uint64_t y = words::FoldWord(words::Load(b, at), false);
    if (x == y) continue;
    if (words::FoldWord(x, true) != words::FoldWord(y, true)) return 0;
    likeness = 1;
  }
  return likeness;
}

inline bool SameName(std::string_view a, std::string_view b, bool ignoreCase) {
  if (a.size() != b.size()) return false;
  for (size_t at = 0; at < a.size(); at += 8) {
    if (words::FoldWord(words::Load(a, at), ignoreCase) != words::FoldWord(words::Load(b, at), ignoreCase)) {
      return false;
    }
  }
  return true;
}

}  // namespace tarnwick::pak
