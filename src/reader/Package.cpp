#include "Package.h"

#include <algorithm>
#include <cstring>

#include "NameHash.h"

namespace tarnwick::pak {

namespace {

constexpr size_t kShortName = 256;

bool HighSurrogate(char32_t c) { return c >= 0xD800 && c < 0xDC00; }
bool LowSurrogate(char32_t c) { return c >= 0xDC00 && c < 0xE000; }

// Appends the name in UTF-8, a lone surrogate as U+FFFD. Measured first and
// then written through a pointer: this runs over every unit of every name.
void AppendName(std::string& out, std::u16string_view name) {
  // Names are mostly ASCII and short: four units a step, narrowed into a
  // buffer on the stack and appended at once (resize would fill first).
  if (name.size() <= kShortName) {
    char narrow[kShortName + 8];
    size_t done = 0;
    for (uint64_t units; done + 4 <= name.size(); done += 4) {
      std::memcpy(&units, name.data() + done, sizeof units);
      if (units & 0xFF80FF80FF80FF80u) break;
      for (int k = 0; k < 4; ++k) narrow[done + k] = static_cast<char>(name[done + k]);
    }
    while (done < name.size() && name[done] < 0x80) {
      narrow[done] = static_cast<char>(name[done]);
      ++done;
    }
    if (done == name.size()) {
      out.append(narrow, done);
      return;
    }
  }
  size_t length = 0;
  for (size_t i = 0; i < name.size(); ++i) {
    const char32_t c = name[i];
    if (HighSurrogate(c) && i + 1 < name.size() && LowSurrogate(name[i + 1])) {
      length += 4;
      ++i;
    } else {
      length += c < 0x80 ? 1 : c < 0x800 ? 2 : 3;
    }
  }
  const size_t had = out.size();
  out.resize(had + length);
  char* p = &out[had];
  for (size_t i = 0; i < name.size(); ++i) {
    char32_t c = name[i];
    if (c < 0x80) {
      *p++ = static_cast<char>(c);
      continue;
    }
    if (HighSurrogate(c) && i + 1 < name.size() && LowSurrogate(name[i + 1])) {
      c = 0x10000 + ((c - 0xD800) << 10) + (name[++i] - 0xDC00);
    } else if (HighSurrogate(c) || LowSurrogate(c)) {
      c = 0xFFFD;
    }
    if (c < 0x800) {
      *p++ = static_cast<char>(0xC0 | (c >> 6));
    } else if (c < 0x10000) {
      *p++ = static_cast<char>(0xE0 | (c >> 12));
      *p++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    } else {
      *p++ = static_cast<char>(0xF0 | (c >> 18));
      *p++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      *p++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    }
    *p++ = static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace

std::string NameToUtf8(const std::u16string& name) {
  std::string out;
  AppendName(out, std::u16string_view(name));
  return out;
}

namespace {

// A slot: the entry's index + 1 below, the hash bits that the slot's place
// does not already say above (a table has at most 16384 slots).
constexpr int kIndexBits = 14;
constexpr uint32_t kIndexMask = (1u << kIndexBits) - 1;
static_assert(kMaxEntries < static_cast<int32_t>(kIndexMask), "an index + 1 fits below the hash bits");

size_t SlotsFor(size_t count) {
  // At most two thirds full, so a probe ends soon on average.
  size_t slots = 16;
  while (2 * slots < 3 * count) slots *= 2;
  return slots;
}

}  // namespace

void Package::Close() {
  m_source = nullptr;
  m_header = Directory();
  std::string().swap(m_names);
  std::vector<Record>().swap(m_records);
  std::vector<uint32_t>().swap(m_slots);
  std::vector<uint32_t>().swap(m_variants);
  m_directory.reset();
}

int32_t Package::FindIn(const std::vector<uint32_t>& slots, std::string_view name, uint32_t hash,
                        bool ignoreCase) const {
  if (slots.empty()) return -1;
  const size_t mask = slots.size() - 1;
  for (size_t at = hash & mask; slots[at] != 0; at = (at + 1) & mask) {
    const uint32_t slot = slots[at];
    const int32_t index = static_cast<int32_t>(slot & kIndexMask) - 1;
    if ((slot & ~kIndexMask) == (hash & ~kIndexMask) && SameName(Name(index), name, ignoreCase)) return index;
  }
  return -1;
}

Problem Package::Open(ByteSource& source) {
  Close();
  // The names go straight into m_names: no Entry, no UTF-16 copy kept.
  struct Names : RecordSink {
    Package& package;
    const Directory& header;
    uint64_t sourceSize;
    std::vector<Placement> placements;
    Names(Package& p, const Directory& h, uint64_t size) : package(p), header(h), sourceSize(size) {}
    void Expect(size_t records) override {
      placements.reserve(records);
      package.m_records.reserve(records + 1);
      // A sound header says how long the names are: the directory is what
      // the data leaves, and ASCII takes a byte a unit. Capped, so a lying
      // header costs no more than a constant.
      const uint64_t total = header.totalDataSize < 0 ? 0 : static_cast<uint64_t>(header.totalDataSize);
      const uint64_t fixed = kHeaderSize + uint64_t{kRecordFixedSize + 2} * records + total;
      const uint64_t units = sourceSize > fixed ? (sourceSize - fixed) / 2 : 0;
      package.m_names.reserve(static_cast<size_t>(std::min<uint64_t>(units + records, 256 * uint64_t{records})));
    }
    void Take(std::u16string_view name, Placement placement) override {
      package.m_records.push_back(
          Record{static_cast<uint32_t>(package.m_names.size()), static_cast<uint32_t>(placement.offset)});
      AppendName(package.m_names, name);
      package.m_names += '\0';
      placements.push_back(placement);
    }
  };
  Directory directory;
  Names names(*this, directory, source.Size());
  Problem problem = ReadDirectory(source, directory, names);
  if (!problem) problem = CheckLayout(directory, names.placements, source.Size());
  if (problem) {
    Close();
    return problem;
  }
  const size_t count = names.placements.size();
  // CheckLayout has put every entry's data right after the one before.
  const uint64_t end = count == 0 ? directory.dataStart
                                  : static_cast<uint64_t>(names.placements.back().offset) +
                                        static_cast<uint64_t>(names.placements.back().size);
  m_records.push_back(Record{static_cast<uint32_t>(m_names.size()), static_cast<uint32_t>(end)});
  // Grown by doubling: give back what the last step left unused.
  if (m_names.capacity() > m_names.size() + m_names.size() / 8) m_names.shrink_to_fit();
  m_header = std::move(directory);

  // Entries go in in directory order, and a name already in a table keeps
  // its slot, so the first of equal names wins and equal names, however
  // many, cost one slot.
  m_slots.assign(SlotsFor(count), 0);
  const size_t mask = m_slots.size() - 1;
  std::vector<int32_t> hidden;  // first of their exact name, behind another case
  for (size_t i = 0; i < count; ++i) {
    const int32_t index = static_cast<int32_t>(i);
    const std::string_view name = Name(index);
    const uint32_t hash = HashName(name, true);
    size_t at = hash & mask;
    int32_t first = -1;
    for (; m_slots[at] != 0; at = (at + 1) & mask) {
      const uint32_t slot = m_slots[at];
      if ((slot & ~kIndexMask) == (hash & ~kIndexMask) &&
          SameName(Name(static_cast<int32_t>(slot & kIndexMask) - 1), name, true)) {
        first = static_cast<int32_t>(slot & kIndexMask) - 1;
        break;
      }
    }
    if (first < 0) {
      m_slots[at] = (hash & ~kIndexMask) | static_cast<uint32_t>(index + 1);
    } else if (!SameName(Name(first), name, false)) {
      hidden.push_back(index);
    }
  }
  if (!hidden.empty()) {
    m_variants.assign(SlotsFor(hidden.size()), 0);
    const size_t variantMask = m_variants.size() - 1;
    for (int32_t index : hidden) {
      const std::string_view name = Name(index);
      const uint32_t hash = HashName(name, false);
      if (FindIn(m_variants, name, hash, false) >= 0) continue;
      size_t at = hash & variantMask;
      while (m_variants[at] != 0) at = (at + 1) & variantMask;
      m_variants[at] = (hash & ~kIndexMask) | static_cast<uint32_t>(index + 1);
    }
  }
  m_source = &source;
  return {};
}

int32_t Package::Find(std::string_view nameUtf8, bool ignoreCase) const {
  if (m_slots.empty()) return -1;
  const uint32_t hash = HashName(nameUtf8, true);
  const size_t mask = m_slots.size() - 1;
  for (size_t at = hash & mask; m_slots[at] != 0; at = (at + 1) & mask) {
    const uint32_t slot = m_slots[at];
    if ((slot & ~kIndexMask) != (hash & ~kIndexMask)) continue;
    const int32_t index = static_cast<int32_t>(slot & kIndexMask) - 1;
    const int likeness = Likeness(Name(index), nameUtf8);
    if (likeness == 2 || (likeness == 1 && ignoreCase)) return index;
    // The first of the names that differ only in case is another case.
    if (likeness == 1) return FindIn(m_variants, nameUtf8, HashName(nameUtf8, false), false);
  }
  return -1;
}

const Directory& Package::GetDirectory() const {
  std::shared_ptr<const Directory> made = std::atomic_load(&m_directory);
  if (made) return *made;
  auto directory = std::make_shared<Directory>(m_header);
  const int32_t count = Count();
  directory->entries.resize(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) {
    Entry& entry = directory->entries[static_cast<size_t>(i)];
    const std::string_view name = Name(i);
    for (size_t k = 0; k < name.size();) {
      // The names were made by AppendName, so they are well formed.
      const unsigned char lead = static_cast<unsigned char>(name[k]);
      const size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
      char32_t c = length == 1 ? lead : lead & (0x7F >> length);
      for (size_t b = 1; b < length; ++b) c = (c << 6) | (static_cast<unsigned char>(name[k + b]) & 0x3F);
      if (c >= 0x10000) {
        entry.name += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
        entry.name += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
      } else {
        entry.name += static_cast<char16_t>(c);
      }
      k += length;
    }
    entry.size = static_cast<int32_t>(Size(i));
    entry.offset = static_cast<int32_t>(m_records[static_cast<size_t>(i)].offset);
  }
  std::shared_ptr<const Directory> ours = std::move(directory);
  // Another thread may have made it first: then its copy is the one kept.
  std::atomic_compare_exchange_strong(&m_directory, &made, ours);
  return *std::atomic_load(&m_directory);
}

std::string_view Package::Name(int32_t index) const {
  if (!Valid(index)) return std::string_view();
  const size_t i = static_cast<size_t>(index);
  return std::string_view(m_names.data() + m_records[i].nameAt, m_records[i + 1].nameAt - m_records[i].nameAt - 1);
}

int64_t Package::Size(int32_t index) const {
  if (!Valid(index)) return -1;
  const size_t i = static_cast<size_t>(index);
  return static_cast<int64_t>(m_records[i + 1].offset) - m_records[i].offset;
}

bool Package::Read(int32_t index, uint64_t from, uint8_t* out, size_t size) const {
  if (!Valid(index) || !m_source) return false;
  const uint64_t entrySize = static_cast<uint64_t>(Size(index));
  if (from > entrySize || size > entrySize - from) return false;
  // The source is asked for nothing beyond its size, even one that shrank.
  const uint64_t start = m_records[static_cast<size_t>(index)].offset + from;
  if (start > m_source->Size() || size > m_source->Size() - start) return false;
  if (!m_source->ReadAt(start, out, size)) return false;
  Unscramble(m_header, out, size);
  return true;
}

bool Package::ReadAll(int32_t index, std::vector<uint8_t>& out) const {
  if (!Valid(index)) return false;
  out.resize(static_cast<size_t>(Size(index)));
  return Read(index, 0, out.data(), out.size());
}

size_t Package::MemoryUsed() const {
  size_t bytes = sizeof *this + m_names.capacity() + m_records.capacity() * sizeof(Record) +
                 (m_slots.capacity() + m_variants.capacity()) * sizeof(uint32_t);
  if (const std::shared_ptr<const Directory> directory = std::atomic_load(&m_directory)) {
    bytes += sizeof *directory + directory->entries.capacity() * sizeof(Entry);
    for (const Entry& entry : directory->entries) {
      // Short names live inside the string object itself.
      if (entry.name.capacity() > 7) bytes += (entry.name.capacity() + 1) * sizeof(char16_t);
    }
  }
  return bytes;
}

}  // namespace tarnwick::pak
