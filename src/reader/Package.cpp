#include "Package.h"

namespace tarnwick::pak {

namespace {

// The byte the index and case-blind comparisons see: one separator, and
// with ignoreCase one case of the ASCII letters. UTF-8 bytes of other
// characters are never in these ranges, so they pass as they are.
inline unsigned char Fold(unsigned char c, bool ignoreCase) {
  if (c == '/') return '\\';
  if (ignoreCase && c >= 'A' && c <= 'Z') return static_cast<unsigned char>(c + ('a' - 'A'));
  return c;
}

// The index is built on the case-blind form, so one table serves both
// kinds of lookup: an exact match is always a case-blind match too.
uint32_t HashFolded(std::string_view name) {
  uint32_t hash = 2166136261u;  // FNV-1a
  for (char c : name) {
    hash ^= Fold(static_cast<unsigned char>(c), true);
    hash *= 16777619u;
  }
  // FNV's low bits see only the inputs' low bits, and the table is indexed
  // by the low bits: mix the high ones down (MurmurHash3's finaliser).
  hash ^= hash >> 16;
  hash *= 0x85EBCA6Bu;
  hash ^= hash >> 13;
  hash *= 0xC2B2AE35u;
  hash ^= hash >> 16;
  return hash;
}

bool SameName(std::string_view a, std::string_view b, bool ignoreCase) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (Fold(static_cast<unsigned char>(a[i]), ignoreCase) != Fold(static_cast<unsigned char>(b[i]), ignoreCase)) {
      return false;
    }
  }
  return true;
}

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

void AppendName(std::string& out, const std::u16string& name) {
  for (size_t i = 0; i < name.size(); ++i) {
    const char32_t unit = name[i];
    if (unit >= 0xD800 && unit < 0xDC00 && i + 1 < name.size() && name[i + 1] >= 0xDC00 && name[i + 1] < 0xE000) {
      AppendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (name[++i] - 0xDC00));
    } else if (unit >= 0xD800 && unit < 0xE000) {
      AppendUtf8(out, 0xFFFD);
    } else {
      AppendUtf8(out, unit);
    }
  }
}

}  // namespace

std::string NameToUtf8(const std::u16string& name) {
  std::string out;
  AppendName(out, name);
  return out;
}

void Package::Close() {
  m_source = nullptr;
  m_directory = Directory();
  m_names.clear();
  m_names.shrink_to_fit();
  m_nameAt.clear();
  m_nameAt.shrink_to_fit();
  m_slots.clear();
  m_slots.shrink_to_fit();
}

Problem Package::Open(ByteSource& source) {
  Close();
  Directory directory;
  if (Problem problem = ReadAndVerify(source, directory)) return problem;
  m_directory = std::move(directory);
  const size_t count = m_directory.entries.size();

  size_t bytes = 0;
  for (const Entry& entry : m_directory.entries) bytes += 3 * entry.name.size() + 1;
  m_names.reserve(bytes);
  m_nameAt.reserve(count + 1);
  for (const Entry& entry : m_directory.entries) {
    m_nameAt.push_back(static_cast<uint32_t>(m_names.size()));
    AppendName(m_names, entry.name);
    m_names += '\0';
  }
  m_nameAt.push_back(static_cast<uint32_t>(m_names.size()));
  m_names.shrink_to_fit();

  // At most half full, so a probe ends soon on average. Entries go in in
  // directory order, so along any probe the first of equal names comes first.
  size_t slots = 16;
  while (slots < 2 * count) slots *= 2;
  m_slots.assign(slots, Slot{-1, 0});
  const size_t mask = slots - 1;
  for (size_t i = 0; i < count; ++i) {
    const uint32_t hash = HashFolded(Name(static_cast<int32_t>(i)));
    size_t at = hash & mask;
    while (m_slots[at].index >= 0) at = (at + 1) & mask;
    m_slots[at] = Slot{static_cast<int32_t>(i), hash};
  }
  m_source = &source;
  return {};
}

int32_t Package::Find(std::string_view nameUtf8, bool ignoreCase) const {
  if (m_slots.empty()) return -1;
  const size_t mask = m_slots.size() - 1;
  const uint32_t hash = HashFolded(nameUtf8);
  for (size_t at = hash & mask; m_slots[at].index >= 0; at = (at + 1) & mask) {
    const Slot& slot = m_slots[at];
    if (slot.hash == hash && SameName(Name(slot.index), nameUtf8, ignoreCase)) return slot.index;
  }
  return -1;
}

std::string_view Package::Name(int32_t index) const {
  if (!Valid(index)) return std::string_view();
  const uint32_t at = m_nameAt[static_cast<size_t>(index)];
  return std::string_view(m_names.data() + at, m_nameAt[static_cast<size_t>(index) + 1] - at - 1);
}

int64_t Package::Size(int32_t index) const {
  return Valid(index) ? m_directory.entries[static_cast<size_t>(index)].size : -1;
}

bool Package::Read(int32_t index, uint64_t from, uint8_t* out, size_t size) const {
  if (!Valid(index) || !m_source) return false;
  return ReadEntry(*m_source, m_directory, m_directory.entries[static_cast<size_t>(index)], from, out, size);
}

bool Package::ReadAll(int32_t index, std::vector<uint8_t>& out) const {
  if (!Valid(index)) return false;
  out.resize(static_cast<size_t>(m_directory.entries[static_cast<size_t>(index)].size));
  return Read(index, 0, out.data(), out.size());
}

size_t Package::MemoryUsed() const {
  size_t bytes = sizeof *this + m_directory.entries.capacity() * sizeof(Entry) + m_names.capacity() +
                 m_nameAt.capacity() * sizeof(uint32_t) + m_slots.capacity() * sizeof(Slot);
  for (const Entry& entry : m_directory.entries) {
    // Short names live inside the string object itself.
    if (entry.name.capacity() > 7) bytes += (entry.name.capacity() + 1) * sizeof(char16_t);
  }
  return bytes;
}

}  // namespace tarnwick::pak
