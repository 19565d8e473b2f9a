// Time per file of gathering a folder tree into an empty table, at 1000 and
// at 9999 files, from the in-memory enumeration. With the duplicate test
// backed by a set, the cost per file should not grow with the table.
#include <chrono>
#include <cstdio>
#include <string>

#include "entries/FolderGathering.h"
#include "platform/Text.h"
#include "platform/headless/MemoryFileTree.h"
#include "platform/headless/ScriptedMessageBoxes.h"

namespace {

using namespace tarnwick;

// Folders of 100 files, two levels deep, the way game assets tend to lie.
void BuildTree(MemoryFileTree& tree, int files) {
  for (int i = 0; i < files; ++i) {
    const std::string path = "C:\\Game\\Data\\set" + std::to_string(i / 1000) + "\\group" +
                             std::to_string(i / 100 % 10) + "\\asset_" + std::to_string(i) + ".png";
    tree.AddFile(Utf8ToUtf16(path));
  }
}

struct Run {
  double nsPerFile = 1e30;
  int32_t gathered = 0;
  size_t messages = 0;
};

// One scan into a fresh table; keeps the fastest seen.
void Measure(MemoryFileTree& tree, int files, Run& best) {
  const std::u16string root = u"C:\\Game\\";
  NullLineSink list;
  EntryTable table{root, list};
  ScriptedMessageBoxes boxes;
  FolderGathering gathering{table, tree, boxes};
  const auto start = std::chrono::steady_clock::now();
  gathering.ScanFolder(u"C:\\Game\\Data");
  const auto stop = std::chrono::steady_clock::now();
  const double ns = std::chrono::duration<double, std::nano>(stop - start).count() / files;
  if (ns < best.nsPerFile) best = {ns, table.m_entryCount, boxes.Shown().size()};
}

}  // namespace

int main() {
  MemoryFileTree smallTree;
  MemoryFileTree largeTree;
  BuildTree(smallTree, 1000);
  BuildTree(largeTree, 9999);
  // Interleaved, so that other load on the machine falls on both sizes alike.
  Run small;
  Run large;
  for (int round = 0; round < 40; ++round) {
    for (int i = 0; i < 5; ++i) Measure(smallTree, 1000, small);
    Measure(largeTree, 9999, large);
  }
  std::printf("gathering  1000 files: %8.1f ns per file (%d gathered, %zu limit messages)\n", small.nsPerFile,
              small.gathered, small.messages);
  std::printf("gathering  9999 files: %8.1f ns per file (%d gathered, %zu limit messages)\n", large.nsPerFile,
              large.gathered, large.messages);
  const double ratio = large.nsPerFile / small.nsPerFile;
  std::printf("cost per file at 9999 / at 1000: %.2f (goal: at most 1.50) %s\n", ratio,
              ratio <= 1.5 ? "met" : "NOT MET");
  return 0;
}
