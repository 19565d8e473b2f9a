#pragma once
// A verified package with lookup by name, over any ByteSource. Needs only the
// C++17 standard library and PakReader.
//
//   pak::FileSource file;
//   pak::Package package;
//   if (!file.Open("data.pak")) ...                      // file.Error() says why
//   if (pak::Problem problem = package.Open(file)) ...   // pak::Describe(problem)
//   int32_t index = package.Find("ui/button.png");       // -1 when absent
//   std::vector<uint8_t> bytes;
//   if (index >= 0 && package.ReadAll(index, bytes)) ...
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "PakReader.h"

namespace tarnwick::pak {

class Package {
 public:
  // Verifies the whole package (ReadAndVerify) and builds the index. The
  // source must outlive the package, or the next Open or Close. On a
  // Problem the package is left empty.
  Problem Open(ByteSource& source);
  void Close();

  int32_t Count() const { return static_cast<int32_t>(m_records.empty() ? 0 : m_records.size() - 1); }
  int32_t Key() const { return m_header.key; }
  // The directory as ReadAndVerify gives it, made on first call from what the
  // package keeps (the names from their UTF-8, so a lone surrogate comes back
  // as U+FFFD); valid until the next Open or Close.
  const Directory& GetDirectory() const;

  // The index of the first entry in directory order whose name is nameUtf8,
  // '/' and '\' counting as one separator and, with ignoreCase, ASCII letters
  // matching either case; -1 when none does.
  int32_t Find(std::string_view nameUtf8, bool ignoreCase = false) const;

  // The entry's name in UTF-8 with its bytes as stored (separators included);
  // a lone surrogate reads as U+FFFD. Empty for a bad index.
  std::string_view Name(int32_t index) const;
  // -1 for a bad index.
  int64_t Size(int32_t index) const;

  // Unscrambled bytes [from, from + size) of the entry; false for a bad
  // index, a range outside the entry or a failed read. Several threads may
  // read at once when the source allows it (FileSource and MemorySource do).
  bool Read(int32_t index, uint64_t from, uint8_t* out, size_t size) const;
  bool ReadAll(int32_t index, std::vector<uint8_t>& out) const;

  // Bytes held for the directory, the names and the index, for a budget.
  size_t MemoryUsed() const;

 private:
  bool Valid(int32_t index) const { return index >= 0 && index < Count(); }
  int32_t FindIn(const std::vector<uint32_t>& slots, std::string_view name, uint32_t hash, bool ignoreCase) const;

  ByteSource* m_source = nullptr;
  Directory m_header;     // without entries: the key, the counts, dataStart
  std::string m_names;    // every name in UTF-8, each followed by a NUL
  struct Record {
    uint32_t nameAt;      // in m_names
    uint32_t offset;      // of the data; the size is up to the next record's
  };
  std::vector<Record> m_records;  // one more than the entries, marking the ends
  // Open addressing; a slot holds the entry's index + 1 in its low bits and
  // the rest of the name's hash above, 0 when free. m_slots holds the first
  // entry of each case-blind name; m_variants the first of each exact name
  // that such an entry hides (another case), usually none.
  std::vector<uint32_t> m_slots;
  std::vector<uint32_t> m_variants;
  mutable std::shared_ptr<const Directory> m_directory;  // GetDirectory's, made on demand
};

// The stored name in UTF-8; a lone surrogate becomes U+FFFD.
std::string NameToUtf8(const std::u16string& name);

}  // namespace tarnwick::pak
