/*
 * Holds folders and files as nodes and enumerates them by wildcard pattern. Add walks a full path
 * from its root, making the nodes that are lacking; FindFolder walks the same way but only looks.
 * MemoryFind splits a pattern into folder and mask, collects the matching items when it starts,
 * and FindNextFile then steps through them. It holds a reference to the tree and pointers to node
 * names, so the tree must outlive each find.
 */
#include "platform/headless/MemoryFileTree.h"

#include <utility>

#include "platform/FullPath.h"

namespace tarnwick {

struct MemoryFileTree::Node {
  std::u16string name;
  bool directory = false;
  bool root = false;
  bool fails = false;
  // Set for a folder link: lookups below it use that node's children instead. Not owned, since
  // m_nodes owns the nodes.
  Node* link = nullptr;
  std::vector<Node*> children;
  std::unordered_map<std::u16string, Node*> byName;  // folded name

  Node* Resolved() { return link ? link : this; }
  const Node* Resolved() const { return link ? link : this; }
};

namespace {

constexpr size_t kMaxPattern = 260;

char16_t FoldChar(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; }

std::u16string Fold(std::u16string text) {
  for (char16_t& c : text) c = FoldChar(c);
  return text;
}

bool Matches(const std::u16string& mask, size_t m, const std::u16string& name, size_t n) {
  while (m < mask.size()) {
    const char16_t c = mask[m];
    if (c == u'*') {
      // Tries the star against ever longer runs, starting with none: for "*.txt" and "a.txt" the
      // rest of the mask fails at 0 and fits at 1.
      for (size_t rest = n; rest <= name.size(); ++rest) {
        if (Matches(mask, m + 1, name, rest)) return true;
      }
      return false;
    }
    // A ? needs a character to stand for, so "a?" does not match "a".
    if (n == name.size()) return false;
    if (c != u'?' && FoldChar(c) != FoldChar(name[n])) return false;
    ++m;
    ++n;
  }
  return n == name.size();
}

// "*.*" matches names without a dot too, as it always has on Windows.
bool MaskMatches(const std::u16string& mask, const std::u16string& name) {
  if (mask == u"*.*") return true;
  return Matches(mask, 0, name, 0);
}

// The parts of a full path after its root.
std::vector<std::u16string> PartsAfterRoot(const std::u16string& full) {
  std::vector<std::u16string> parts;
  size_t pos = RootLength(full);
  while (pos < full.size()) {
    size_t end = full.find(u'\\', pos);
    if (end == std::u16string::npos) end = full.size();
    // Empty parts are dropped, so doubled or trailing backslashes add nothing: "C:\a\\b\" gives
    // "a" and "b".
    if (end > pos) parts.push_back(full.substr(pos, end - pos));
    pos = end + 1;
  }
  return parts;
}

}  // namespace

class MemoryFind : public FileFind {
 public:
  explicit MemoryFind(MemoryFileTree& tree) : m_tree(tree) {}
  ~MemoryFind() override { Close(); }

  bool FindFile(const std::u16string& pattern) override {
    Close();
    m_foundNoItem = false;
    // 259 units is the longest pattern taken. This failure, like a missing or failing folder,
    // leaves FoundNoItem false.
    if (pattern.size() >= kMaxPattern) return false;
    const std::u16string full = FullPath(pattern, m_tree.m_currentDir);
    const std::u16string folder = FolderPart(full);
    // For "C:\Work\*.txt" the folder is "C:\Work\" and the mask "*.txt"; the folder keeps its
    // backslash, because GetFilePath joins it to a name directly.
    const std::u16string mask = full.substr(folder.size());
    const MemoryFileTree::Node* node = m_tree.FindFolder(folder);
    if (node == nullptr) return false;

    m_items.clear();
    if (!node->root) {
      m_items.push_back({&kDot, true});
      m_items.push_back({&kDotDot, true});
    }
    for (const MemoryFileTree::Node* child : node->children) m_items.push_back({&child->name, child->directory});
    std::vector<Item> matching;
    for (const Item& item : m_items) {
      // The dot entries face the mask too: in an empty folder below the root "*" finds both, while
      // "*.txt" finds nothing.
      if (MaskMatches(mask, *item.name)) matching.push_back(item);
    }
    if (matching.empty()) {
      m_foundNoItem = true;
      return false;
    }
    m_items = std::move(matching);
    m_folder = folder;
    m_fetched = 0;
    m_current = kNone;
    m_open = true;
    m_tree.Opened();
    return true;
  }

  bool FindNextFile() override {
    if (!m_open || m_fetched >= m_items.size()) return false;
    m_current = m_fetched++;
    // The result tells whether another item follows, not whether this call got one: with two items
    // the calls return true, then false, and the second item is current after that false.
    return m_fetched < m_items.size();
  }

  bool IsDots() const override {
    return m_current != kNone && (*m_items[m_current].name == kDot || *m_items[m_current].name == kDotDot);
  }
  bool IsDirectory() const override { return m_current != kNone && m_items[m_current].directory; }
  std::u16string GetFilePath() const override {
    return m_current == kNone ? std::u16string() : m_folder + *m_items[m_current].name;
  }

  bool FoundNoItem() const override { return m_foundNoItem; }

 private:
  struct Item {
    const std::u16string* name;
    bool directory;
  };
  static constexpr size_t kNone = static_cast<size_t>(-1);
  static const std::u16string kDot;
  static const std::u16string kDotDot;

  void Close() {
    // The guard pairs each Closed with one Opened, even when FindFile or the destructor closes a
    // find that never opened.
    if (!m_open) return;
    m_open = false;
    m_current = kNone;
    m_tree.Closed();
  }

  MemoryFileTree& m_tree;
  std::vector<Item> m_items;
  bool m_foundNoItem = false;
  std::u16string m_folder;
  size_t m_fetched = 0;
  size_t m_current = kNone;
  bool m_open = false;
};

const std::u16string MemoryFind::kDot = u".";
const std::u16string MemoryFind::kDotDot = u"..";

MemoryFileTree::MemoryFileTree(std::u16string currentDir) : m_currentDir(std::move(currentDir)) {}

// Defined here because Node is incomplete in the header, and destroying m_nodes needs the whole
// type.
MemoryFileTree::~MemoryFileTree() = default;

MemoryFileTree::Node* MemoryFileTree::Add(const std::u16string& path, bool directory) {
  const std::u16string full = FullPath(path, m_currentDir);
  const size_t rootLength = RootLength(full);
  if (rootLength == 0) return nullptr;
  const std::u16string rootKey = Fold(full.substr(0, rootLength));
  Node*& root = m_roots[rootKey];
  if (root == nullptr) {
    m_nodes.push_back(std::make_unique<Node>());
    root = m_nodes.back().get();
    root->name = full.substr(0, rootLength);
    root->directory = true;
    root->root = true;
  }

  const std::vector<std::u16string> parts = PartsAfterRoot(full);
  Node* folder = root;
  for (size_t i = 0; i < parts.size(); ++i) {
    const bool last = i + 1 == parts.size();
    const std::u16string key = Fold(parts[i]);
    auto found = folder->byName.find(key);
    Node* node = nullptr;
    if (found != folder->byName.end()) {
      node = found->second;
      // An existing item is returned as it stands, a link unresolved; a file where a folder is
      // asked for, or the reverse, gives null.
      if (last) return node->directory == directory ? node : nullptr;
      if (!node->directory) return nullptr;
    } else {
      m_nodes.push_back(std::make_unique<Node>());
      node = m_nodes.back().get();
      node->name = parts[i];
      node->directory = last ? directory : true;
      folder->children.push_back(node);
      folder->byName.emplace(key, node);
      if (last) return node;
    }
    // Items added below a link land in its target.
    folder = node->Resolved();
  }
  return folder;
}

void MemoryFileTree::AddFile(const std::u16string& path) { Add(path, false); }

void MemoryFileTree::AddFolder(const std::u16string& path) { Add(path, true); }

void MemoryFileTree::AddFolderLink(const std::u16string& path, const std::u16string& target) {
  Node* folder = FindFolder(FullPath(target, m_currentDir) + u'\\');
  if (folder == nullptr) return;
  Node* link = Add(path, true);
  // A folder that already has items of its own is not turned into a link.
  if (link != nullptr && link->children.empty()) link->link = folder;
}

void MemoryFileTree::FailFolder(const std::u16string& path) {
  Node* folder = Add(path, true);
  if (folder != nullptr) folder->fails = true;
}

MemoryFileTree::Node* MemoryFileTree::FindFolder(const std::u16string& folderPath) {
  const size_t rootLength = RootLength(folderPath);
  if (rootLength == 0) return nullptr;
  auto root = m_roots.find(Fold(folderPath.substr(0, rootLength)));
  if (root == m_roots.end()) return nullptr;
  Node* node = root->second;
  for (const std::u16string& part : PartsAfterRoot(folderPath)) {
    auto found = node->Resolved()->byName.find(Fold(part));
    if (found == node->Resolved()->byName.end()) return nullptr;
    node = found->second;
  }
  // Only the folder at the end is tested for failure; a failing folder on the way does not stop
  // the walk. A link fails if either it or its target does.
  if (!node->directory || node->fails || node->Resolved()->fails) return nullptr;
  return node->Resolved();
}

std::unique_ptr<FileFind> MemoryFileTree::NewFind() { return std::make_unique<MemoryFind>(*this); }

void MemoryFileTree::Opened() {
  if (++m_open > m_mostOpen) m_mostOpen = m_open;
}

}  // namespace tarnwick
