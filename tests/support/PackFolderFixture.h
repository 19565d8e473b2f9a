#pragma once
// A fresh folder as the package root, an empty entry table over it, and a
// package to write there with a key.
#include <gtest/gtest.h>

#include <string>

#include "entries/EntryTable.h"
#include "pack/PackFormat.h"
#include "support/TempDir.h"

namespace tarnwick::test {

struct PackFolderFixture : ::testing::Test {
  TempDir dir;
  std::u16string root = dir.Text() + u"\\";
  NullLineSink list;
  EntryTable table{root, list};
  std::u16string destination = root + u"data.pak";
  int32_t key = MakePackKey(u"key");
};

}  // namespace tarnwick::test
