#pragma once
// How Package's index and Mounts' merged index see a name: '/' and '\' as
// one separator, optionally one case of the ASCII letters, and one hash of
// that. Mounts hashes a name that may come in two pieces (mount point and
// stored name), so the hash is fed piece by piece.
#include <cstdint>
#include <string_view>

namespace tarnwick::pak {

// UTF-8 bytes of other characters are never in these ranges, so they pass
// as they are.
inline unsigned char Fold(unsigned char c, bool ignoreCase) {
  if (c == '/') return '\\';
  if (ignoreCase && c >= 'A' && c <= 'Z') return static_cast<unsigned char>(c + ('a' - 'A'));
  return c;
}

constexpr uint32_t kHashStart = 2166136261u;  // FNV-1a

inline uint32_t FeedHash(uint32_t hash, std::string_view text, bool ignoreCase) {
  for (char c : text) {
    hash ^= Fold(static_cast<unsigned char>(c), ignoreCase);
    hash *= 16777619u;
  }
  return hash;
}

// FNV's low bits see only the inputs' low bits, and the tables are indexed
// by the low bits: mix the high ones down (MurmurHash3's finaliser).
inline uint32_t FinishHash(uint32_t hash) {
  hash ^= hash >> 16;
  hash *= 0x85EBCA6Bu;
  hash ^= hash >> 13;
  hash *= 0xC2B2AE35u;
  hash ^= hash >> 16;
  return hash;
}

inline uint32_t HashName(std::string_view name, bool ignoreCase) {
  return FinishHash(FeedHash(kHashStart, name, ignoreCase));
}

inline bool SameName(std::string_view a, std::string_view b, bool ignoreCase) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (Fold(static_cast<unsigned char>(a[i]), ignoreCase) != Fold(static_cast<unsigned char>(b[i]), ignoreCase)) {
      return false;
    }
  }
  return true;
}

}  // namespace tarnwick::pak
