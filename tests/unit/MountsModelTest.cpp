// The merged index against a model that knows nothing of hashes or slots:
// every lookup walks the mounts from the top and compares names a byte at a
// time. Mount sets are drawn at random from packages whose names overlap in
// case, in separators and in UTF-8 bytes that share their low seven bits
// with '/', '\' and the capitals.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "reader/Mounts.h"
#include "support/CaseTrace.h"
#include "support/PackBuilder.h"
#include "support/TempDir.h"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;
using pak::Mounts;

// One character of a name as the package stores it and as UTF-8 gives it.
struct Token {
  char16_t unit;
  const char* utf8;
};
// 0xDA 0xAF is 'Z' | 0x80 and '/' | 0x80, 0xDC is '\' | 0x80, 0xCF is
// 'O' | 0x80, 0xC3 0x81 is U+00C1 (not 'A' | 0x80, which UTF-8 never holds).
const Token kLetters[] = {{u'a', "a"},          {u'A', "A"},          {u'z', "z"},          {u'Z', "Z"},
                          {u'm', "m"},          {u'M', "M"},          {u'0', "0"},          {u'.', "."},
                          {0x06AF, "\xDA\xAF"}, {0x03CF, "\xCF\x8F"}, {0x071C, "\xDC\x9C"}, {0x00EF, "\xC3\xAF"},
                          {0x00C1, "\xC3\x81"}, {0x00E1, "\xC3\xA1"}, {0x0641, "\xD9\x81"}};
const Token kSeparators[] = {{u'/', "/"}, {u'\\', "\\"}};
// Folder files: no letter of any case, so that every file system names them alike.
const Token kCaseless[] = {{u'0', "0"}, {u'1', "1"}, {0x06AF, "\xDA\xAF"}, {0x0641, "\xD9\x81"}};

struct Name {
  std::u16string units;
  std::string utf8;
  void Add(const Token& token) {
    units += token.unit;
    utf8 += token.utf8;
  }
};

Name RandomName(std::mt19937& random, const Token* letters, size_t letterCount, bool hostile) {
  Name name;
  const size_t parts = 1 + random() % 3;
  for (size_t p = 0; p < parts; ++p) {
    if (p > 0) name.Add(kSeparators[random() % 2]);
    // Now and then a part longer than a word, or long enough to span many.
    const size_t length = random() % 8 == 0 ? 9 + random() % 40 : 1 + random() % 6;
    for (size_t k = 0; k < length; ++k) name.Add(letters[random() % letterCount]);
  }
  if (hostile && random() % 10 == 0) {
    static const Token kHostile[] = {{u'/', "/"}, {u'\\', "\\"}, {u'.', "."}, {u':', ":"}};
    name.units.insert(name.units.begin(), kHostile[random() % 4].unit);
    name.utf8.insert(name.utf8.begin(), name.units[0] == u':' ? ':' : static_cast<char>(name.units[0]));
  }
  return name;
}

// The rules, a byte at a time.
unsigned char FoldByte(unsigned char c, bool ignoreCase) {
  if (c == '/') return '\\';
  if (ignoreCase && c >= 'A' && c <= 'Z') return static_cast<unsigned char>(c - 'A' + 'a');
  return c;
}

bool Same(std::string_view a, std::string_view b, bool ignoreCase) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (FoldByte(static_cast<unsigned char>(a[i]), ignoreCase) !=
        FoldByte(static_cast<unsigned char>(b[i]), ignoreCase)) {
      return false;
    }
  }
  return true;
}

bool Begins(std::string_view text, std::string_view prefix, bool ignoreCase) {
  return text.size() >= prefix.size() && Same(text.substr(0, prefix.size()), prefix, ignoreCase);
}

std::string Folded(std::string_view text, bool ignoreCase) {
  std::string out;
  for (char c : text) out += static_cast<char>(FoldByte(static_cast<unsigned char>(c), ignoreCase));
  return out;
}

std::vector<std::string> Parts(std::string_view text) {
  std::vector<std::string> parts(1);
  for (char c : text) {
    if (c == '/' || c == '\\') {
      parts.emplace_back();
    } else {
      parts.back() += c;
    }
  }
  return parts;
}

bool Findable(std::string_view text, bool allowEmpty) {
  if (text.empty()) return allowEmpty;
  if (text.size() >= 2 && text[1] == ':') return false;
  for (const std::string& part : Parts(text)) {
    if (part.empty() || part == "." || part == ".." || part.find('\0') != std::string::npos) return false;
  }
  return true;
}

struct Source {
  std::string path;
  bool folder = false;
  std::vector<std::pair<std::string, std::string>> entries;  // stored name, data; a folder's with '/'
  // While mounted:
  std::string point;  // as given
  std::string prefix;
  std::vector<bool> reachable;  // by entry: the name below the point is one a lookup can give
  void MountAt(const std::string& at) {
    point = at;
    prefix = point.empty() ? std::string() : Folded(point, false) + "\\";
    reachable.clear();
    for (const auto& entry : entries) reachable.push_back(Findable(prefix + entry.first, false));
  }
};

struct Model {
  std::vector<const Source*> mounts;  // highest first

  // The provider and its entry (a folder's: the index of its file).
  std::pair<const Source*, size_t> Find(std::string_view name, bool ignoreCase) const {
    if (!Findable(name, false)) return {nullptr, 0};
    for (const Source* source : mounts) {
      const std::string& prefix = source->prefix;
      if (!Begins(name, prefix, ignoreCase)) continue;
      const std::string_view rest = name.substr(prefix.size());
      for (size_t i = 0; i < source->entries.size(); ++i) {
        const std::string& stored = source->entries[i].first;
        // A folder's file matches only as it is spelled on disk; none holds a letter.
        if (source->reachable[i] && Same(stored, rest, source->folder ? false : ignoreCase)) {
          return {source, i};
        }
      }
    }
    return {nullptr, 0};
  }

  bool IsFolder(std::string_view name, bool ignoreCase) const {
    if (!Findable(name, true)) return false;
    if (name.empty()) return true;
    const std::string below = std::string(name) + "\\";
    for (const Source* source : mounts) {
      const std::string& prefix = source->prefix;
      if (!prefix.empty() && Begins(prefix, below, ignoreCase)) return true;
      if (!Begins(below, prefix, ignoreCase) && !Begins(prefix, below, ignoreCase)) continue;
      for (size_t i = 0; i < source->entries.size(); ++i) {
        if (source->reachable[i] && Begins(prefix + source->entries[i].first, below, ignoreCase)) return true;
      }
    }
    return false;
  }

  bool List(std::string_view folder, std::vector<Mounts::Listed>& out, bool ignoreCase) const {
    out.clear();
    if (!Findable(folder, true)) return false;
    const std::string below = folder.empty() ? std::string() : std::string(folder) + "\\";
    bool any = folder.empty();
    std::set<std::string> seen;
    auto add = [&](const std::string& child, bool isFolder) {
      if (seen.insert(Folded(child, ignoreCase)).second) out.push_back({child, isFolder});
    };
    for (const Source* source : mounts) {
      const std::string& prefix = source->prefix;
      if (prefix.size() > below.size() && Begins(prefix, below, ignoreCase)) {
        add(Parts(prefix.substr(below.size()))[0], true);
        any = true;
        continue;
      }
      if (!Begins(below, prefix, ignoreCase)) continue;
      if (below.size() == prefix.size()) any = true;  // the mount point itself
      const std::string within = below.substr(prefix.size());
      for (size_t i = 0; i < source->entries.size(); ++i) {
        const std::string& stored = source->entries[i].first;
        if (!source->reachable[i] || stored.size() <= within.size() ||
            !Begins(stored, within, source->folder ? false : ignoreCase)) {
          continue;
        }
        const std::vector<std::string> parts = Parts(stored.substr(within.size()));
        add(parts[0], parts.size() > 1);
        any = true;
      }
    }
    std::sort(out.begin(), out.end(), [](const Mounts::Listed& a, const Mounts::Listed& b) { return a.name < b.name; });
    return any;
  }
};

std::string Show(const std::vector<Mounts::Listed>& listed) {
  std::string text;
  for (const Mounts::Listed& item : listed) text += ::testing::PrintToString(item.name) + (item.folder ? "/ " : " ");
  return text;
}

TEST(MountsModel, RandomMountSetsAgreeWithAWalkFromTheTop) {
  std::mt19937 random(20240611);
  test::TempDir dir;

  // A pool of names that the packages share, each taken in its own case
  // and separators, so that mounts overlap.
  std::vector<Name> pool;
  for (int i = 0; i < 70; ++i) pool.push_back(RandomName(random, kLetters, std::size(kLetters), true));
  std::vector<Name> caseless;
  for (int i = 0; i < 12; ++i) caseless.push_back(RandomName(random, kCaseless, std::size(kCaseless), false));
  for (const Name& name : caseless) pool.push_back(name);

  std::vector<Source> sources;
  for (int p = 0; p < 40; ++p) {
    Source source;
    std::vector<test::BuiltRecord> records;
    const size_t count = p < 2 ? 0 : random() % 24;  // two empty, seen only at their mount points
    for (size_t i = 0; i < count; ++i) {
      Name name = pool[random() % pool.size()];
      for (size_t k = 0; k < name.units.size(); ++k) {
        char16_t& unit = name.units[k];
        if (random() % 3 != 0) continue;
        if (unit == u'/' || unit == u'\\') unit = unit == u'/' ? u'\\' : u'/';
        if (unit == u'a' || unit == u'z' || unit == u'm') unit = static_cast<char16_t>(unit - 32);
      }
      // The UTF-8 again, from the changed units, token by token.
      Name spelled;
      for (char16_t unit : name.units) {
        bool known = false;
        for (const Token& token : kLetters) {
          if (!known && token.unit == unit) spelled.Add(token), known = true;
        }
        for (const Token& token : kSeparators) {
          if (!known && token.unit == unit) spelled.Add(token), known = true;
        }
        for (const Token& token : kCaseless) {
          if (!known && token.unit == unit) spelled.Add(token), known = true;
        }
        if (!known) spelled.Add(Token{unit, unit == u':' ? ":" : "?"});
      }
      const std::string data = "p" + std::to_string(p) + "e" + std::to_string(i);
      records.push_back({spelled.units, data});
      source.entries.push_back({spelled.utf8, data});
    }
    // Numbered: letters past Z would meet in case on Windows, and one is '\'.
    const std::string file = "p" + std::to_string(p) + ".pak";
    source.path = test::ToPath(dir.Write(std::u16string(file.begin(), file.end()), test::BuildPackage(records, p)))
                      .u8string();
    sources.push_back(std::move(source));
  }
  for (int f = 0; f < 3; ++f) {
    Source source;
    source.folder = true;
    const std::u16string folder = u"loose" + std::u16string(1, static_cast<char16_t>(u'0' + f));
    std::set<std::string> taken;
    for (int i = 0; i < 6; ++i) {
      const Name& name = caseless[random() % caseless.size()];
      std::u16string relative = name.units;
      std::string stored = name.utf8;
      std::replace(relative.begin(), relative.end(), u'\\', u'/');
      std::replace(stored.begin(), stored.end(), '\\', '/');
      // A file cannot also be a folder on disk.
      bool clash = false;
      for (const std::string& other : taken) {
        if (Begins(other, stored + "/", false) || Begins(stored, other + "/", false) || other == stored) clash = true;
      }
      if (clash) continue;
      taken.insert(stored);
      const std::string data = "f" + std::to_string(f) + "e" + std::to_string(i);
      dir.Write(folder + u"/" + relative, data);
      source.entries.push_back({stored, data});
    }
    fs::create_directories(dir.Path() / test::ToPath(folder));
    source.path = (dir.Path() / test::ToPath(folder)).u8string();
    sources.push_back(std::move(source));
  }

  const std::string points[] = {"", "", "", "m", "M", "m/\xDA\xAF", "M\\\xDA\xAF", "\xDA\xAF", "0"};
  // Bytes a query swaps in: the high-bit twins of '/', '\', 'A', 'Z', 'O'.
  const unsigned char twins[] = {0xAF, 0xDC, 0xC1, 0xDA, 0xCF, 0xE1, 0x81, '/', '\\', 'A', 'a'};

  Mounts mounts;
  Model model;
  std::vector<std::string> folders = {""};
  for (const Name& name : pool) {
    const std::vector<std::string> parts = Parts(name.utf8);
    std::string folder;
    for (size_t k = 0; k + 1 < parts.size(); ++k) folders.push_back(folder += (k ? "/" : "") + parts[k]);
  }
  for (const std::string& point : points) folders.push_back(point);

  int found = 0, checked = 0;
  for (int step = 0; step < 200; ++step) {
    Source& source = sources[random() % sources.size()];
    const auto at = std::find(model.mounts.begin(), model.mounts.end(), &source);
    if (at != model.mounts.end()) {
      if (random() % 4 == 0) {
        EXPECT_EQ(mounts.Mount(source.path, "elsewhere").outcome, Mounts::Result::AlreadyMounted);
      } else {
        ASSERT_TRUE(mounts.Unmount(source.path));
        model.mounts.erase(at);
      }
    } else {
      source.MountAt(points[random() % std::size(points)]);
      const bool lowest = random() % 3 == 0;
      const Mounts::Result result =
          mounts.Mount(source.path, source.point, lowest ? Mounts::Place::Lowest : Mounts::Place::Top);
      ASSERT_TRUE(result) << result.message;
      model.mounts.insert(lowest ? model.mounts.end() : model.mounts.begin(), &source);
    }
    std::vector<std::string> expectedPaths;
    for (const Source* mounted : model.mounts) expectedPaths.push_back(mounted->path);
    ASSERT_EQ(mounts.Paths(), expectedPaths);

    for (int q = 0; q < 30; ++q) {
      // A stored name under some mount point, then respelled.
      const Source& from = sources[random() % sources.size()];
      if (from.entries.empty()) continue;
      std::string query = from.entries[random() % from.entries.size()].first;
      if (random() % 2 == 0) query = points[random() % std::size(points)] + (random() % 2 ? "/" : "\\") + query;
      if (query.front() == '/' || query.front() == '\\') query.erase(0, 1);
      for (char& c : query) {
        switch (random() % 12) {
          case 0:
            c = c == '/' ? '\\' : c == '\\' ? '/' : c;
            break;
          case 1:
            c = static_cast<char>(FoldByte(static_cast<unsigned char>(c), true) ^ (random() % 2 ? 0x20 : 0));
            break;
          case 2:
            if (random() % 4 == 0) c = static_cast<char>(twins[random() % std::size(twins)]);
            break;
          default:
            break;
        }
      }
      // Or the folder it is in.
      if (random() % 3 == 0) query = query.substr(0, query.find_last_of("/\\", query.size() - 1 - random() % 3));
      for (bool ignoreCase : {false, true}) {
        CASE_TRACE("step " + std::to_string(step) + " query " + ::testing::PrintToString(query) +
                   (ignoreCase ? " ignoring case" : ""));
        const auto [provider, index] = model.Find(query, ignoreCase);
        const Mounts::Found result = mounts.Find(query, ignoreCase);
        ASSERT_EQ(result.MountPath(), provider ? provider->path : std::string());
        if (provider) {
          ++found;
          std::vector<uint8_t> bytes;
          ASSERT_TRUE(mounts.ReadAll(result, bytes));
          EXPECT_EQ(std::string(bytes.begin(), bytes.end()), provider->entries[index].second);
          EXPECT_EQ(result.entry, provider->folder ? -1 : static_cast<int32_t>(index));
        }
        const bool isFolder = model.IsFolder(query, ignoreCase);
        EXPECT_EQ(mounts.IsFolder(query, ignoreCase), isFolder);
        EXPECT_EQ(mounts.Exists(query, ignoreCase), provider != nullptr || isFolder);
        ++checked;
      }
    }
    for (int l = 0; l < 4; ++l) {
      std::string folder = folders[random() % folders.size()];
      for (char& c : folder) {
        if (random() % 4 == 0 && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
      }
      for (bool ignoreCase : {false, true}) {
        CASE_TRACE("step " + std::to_string(step) + " list " + ::testing::PrintToString(folder) +
                   (ignoreCase ? " ignoring case" : ""));
        std::vector<Mounts::Listed> expected, listed;
        const bool any = model.List(folder, expected, ignoreCase);
        EXPECT_EQ(mounts.List(folder, listed, ignoreCase), any);
        EXPECT_EQ(Show(listed), Show(expected));
      }
    }
  }
  // The draw must have reached both outcomes often, or it proves little.
  EXPECT_GT(found, checked / 10);
  EXPECT_LT(found, checked * 9 / 10);
}

}  // namespace
}  // namespace tarnwick
