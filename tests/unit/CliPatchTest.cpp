// pack --patch-of, cat and list --mounted: a patch mounted over its base
// gives the tree packed, and the CLI looks names up as an engine's mounts do.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cli/Commands.h"
#include "cli/common/JsonText.h"
#include "platform/Text.h"
#include "reader/Mounts.h"
#include "support/CaseTrace.h"
#include "support/Contains.h"
#include "support/FakeConsole.h"
#include "support/PackReader.h"
#include "support/TempDir.h"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;
using test::FromPath;
using test::Has;
using test::ReadAll;

// Gives the names in the order the package holds them and as stored, with backslashes between the
// parts, so a comparison checks order as well as content.
std::vector<std::u16string> NamesIn(const fs::path& pak) {
  std::vector<std::u16string> names;
  for (const test::ReadRecord& record : test::ParsePackage(ReadAll(pak)).records) names.push_back(record.name);
  return names;
}

struct CliPatch : ::testing::Test {
  test::TempDir dir;
  test::FakeConsole console;

  std::u16string At(const char* relative) { return FromPath(dir.Path() / relative); }

  // Each run starts with a new console, so out and err hold the text of the last command only.
  // Without a password neither the input nor --password-stdin is given, which suits list, cat and
  // a dry run.
  int Run(std::vector<std::u16string> args, const char* password = nullptr) {
    console = test::FakeConsole();
    if (password) {
      console.hasInput = true;
      console.inputLine = password;
      args.push_back(u"--password-stdin");
    }
    return RunCli(args, console);
  }
  // Returns the exit code of packing root as it stands at that moment. Options in more follow the
  // output path, and the password flag comes last.
  int Pack(const char* out, std::vector<std::u16string> more = {}, const char* password = "pw") {
    std::vector<std::u16string> args = {u"pack", At("root"), u"-o", At(out)};
    args.insert(args.end(), more.begin(), more.end());
    return Run(args, password);
  }

  // base.pak of a.txt, sub/b.txt, c.txt and gone.txt; then the tree changed:
  // b.txt in one byte, c.txt in size, gone.txt removed, new.txt added.
  void MakeBaseThenChange() {
    dir.Write(u"root/a.txt", "alpha");
    dir.Write(u"root/sub/b.txt", "beta");
    dir.Write(u"root/c.txt", "gamma");
    dir.Write(u"root/gone.txt", "old");
    // Being inside a helper, a failed ASSERT leaves only this function; the calling test goes on.
    ASSERT_EQ(Pack("base.pak", {}, "ab"), 0) << console.err;
    // Both versions of b.txt have four bytes, so a comparison by size alone would miss the change.
    dir.Write(u"root/sub/b.txt", "bEta");
    dir.Write(u"root/c.txt", "gamma ray");
    fs::remove(dir.Path() / "root/gone.txt");
    dir.Write(u"root/new.txt", "new");
  }
};

TEST_F(CliPatch, APatchHoldsOnlyWhatChangedAndMountedOverItsBaseGivesTheTree) {
  MakeBaseThenChange();
  // Another password: the bytes are compared unscrambled.
  ASSERT_EQ(Pack("patch.pak", {u"--patch-of", At("base.pak")}, "xyz"), 0) << console.err;
  // a.txt is unchanged and must be missing. The rest stand in name order, with a backslash in the
  // stored path.
  EXPECT_EQ(NamesIn(dir.Path() / "patch.pak"), (std::vector<std::u16string>{u"c.txt", u"new.txt", u"sub\\b.txt"}));
  EXPECT_TRUE(Has(console.out, "packed 3 files")) << console.out;
  // The four files are those of the tree as it is now: a.txt, c.txt, new.txt and sub/b.txt.
  // gone.txt is not among them and is reported on its own.
  EXPECT_TRUE(Has(console.err, "1 of 4 files is the same in the base")) << console.err;
  EXPECT_TRUE(Has(console.err, "1 name of the base not in the tree; a patch cannot remove them:\n  gone.txt\n"))
      << console.err;

  pak::Mounts mounts;
  // The order matters: the mount added last wins, so the patch has to come after its base. a.txt
  // is then read from base.pak and the other three names from patch.pak, and together they must
  // equal the files on disk.
  ASSERT_TRUE(mounts.Mount(dir.Path().u8string() + "/base.pak"));
  ASSERT_TRUE(mounts.Mount(dir.Path().u8string() + "/patch.pak"));
  for (const char* name : {"a.txt", "sub/b.txt", "c.txt", "new.txt"}) {
    CASE_TRACE(name);
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(mounts.ReadAll(name, bytes));
    EXPECT_EQ(bytes, ReadAll(dir.Path() / "root" / name));
  }
  EXPECT_TRUE(mounts.Find("gone.txt"));  // still there, as the note warned
}

TEST_F(CliPatch, DryRunListsWhatThePatchWouldHoldAndTheNamesItCannotRemove) {
  MakeBaseThenChange();
  // No password is passed: a dry run writes no data, so it needs no key.
  ASSERT_EQ(Run({u"pack", At("root"), u"-o", At("patch.pak"), u"--patch-of", At("base.pak"), u"--dry-run"}), 0)
      << console.err;
  // The text is cut before " files, ", which leaves the byte total out of the comparison. The
  // sizes are those of the changed tree: "gamma ray" 9, "new" 3 and "bEta" 4.
  EXPECT_EQ(console.out.substr(0, console.out.find(" files, ")),
            "9\tc.txt\n3\tnew.txt\n4\tsub\\b.txt\nwould pack 3");
  EXPECT_TRUE(Has(console.err, "  gone.txt\n")) << console.err;
  EXPECT_FALSE(fs::exists(dir.Path() / "patch.pak"));
}

TEST_F(CliPatch, NothingChangedWritesAnEmptyPatchAndIfChangedKeepsIt) {
  dir.Write(u"root/a.txt", "alpha");
  ASSERT_EQ(Pack("base.pak"), 0) << console.err;
  // The same options serve three runs: the first writes the patch, the second finds nothing to do,
  // and the third sees a changed file.
  const std::vector<std::u16string> patchOf = {u"--patch-of", At("base.pak"), u"--if-changed", u"--depfile",
                                               At("patch.d")};
  ASSERT_EQ(Pack("patch.pak", patchOf), 0) << console.err;
  EXPECT_TRUE(Has(console.err, "the patch is empty")) << console.err;
  const test::ReadPackage empty = test::ParsePackage(ReadAll(dir.Path() / "patch.pak"));
  // A patch without entries must still parse as a sound package, so that it can be mounted like
  // one with entries.
  EXPECT_EQ(empty.defect, "");
  EXPECT_EQ(empty.entryCount, 0);
  // The base is a prerequisite: a new base may make another patch.
  const std::vector<uint8_t> depBytes = ReadAll(dir.Path() / "patch.d");
  const std::string deps(depBytes.begin(), depBytes.end());
  EXPECT_TRUE(Has(deps, "base.pak")) << deps;

  // An empty patch already in place counts as up to date, so having no entries must not be taken
  // for having no package.
  ASSERT_EQ(Pack("patch.pak", patchOf), 0) << console.err;
  EXPECT_TRUE(Has(console.out, "up to date")) << console.out;
  // The length stays at five bytes, so only the content shows that the patch is out of date.
  dir.Write(u"root/a.txt", "alphA");
  ASSERT_EQ(Pack("patch.pak", patchOf), 0) << console.err;
  EXPECT_TRUE(Has(console.out, "packed 1 file,")) << console.out;
}

TEST_F(CliPatch, APatchOfAPatchComparesWithBothBasesTheLastOnTop) {
  MakeBaseThenChange();
  ASSERT_EQ(Pack("patch1.pak", {u"--patch-of", At("base.pak")}), 0) << console.err;
  dir.Write(u"root/a.txt", "alphA");
  // Seen together, the bases give a.txt from base.pak and c.txt, new.txt and sub/b.txt from
  // patch1.pak. Only a.txt, edited just before, differs from that view. Were base.pak on top, the
  // older sub/b.txt and c.txt would count as changed too.
  ASSERT_EQ(Pack("patch2.pak", {u"--patch-of", At("base.pak"), u"--patch-of", At("patch1.pak")}), 0) << console.err;
  EXPECT_EQ(NamesIn(dir.Path() / "patch2.pak"), std::vector<std::u16string>{u"a.txt"});
  // Against patch1 alone, what only the base holds counts as gone.
  ASSERT_EQ(Pack("patch3.pak", {u"--patch-of", At("patch1.pak")}), 0) << console.err;
  EXPECT_EQ(NamesIn(dir.Path() / "patch3.pak"), std::vector<std::u16string>{u"a.txt"});
  // gone.txt is in base.pak only, and that package was not named in this run, so there is nothing
  // to report about it.
  EXPECT_EQ(console.err.find("gone.txt"), std::string::npos) << console.err;
}

TEST_F(CliPatch, ABaseThatIsNoPackageOrIsTheDestinationIsRefusedAndNothingWritten) {
  dir.Write(u"root/a.txt", "alpha");
  dir.Write(u"text.txt", "not a package at all");
  ASSERT_EQ(Pack("good.pak"), 0) << console.err;
  // Losing its last byte leaves the package with its beginning intact but its data one byte short,
  // so a look at the start of the file alone would accept it.
  std::vector<uint8_t> cut = ReadAll(dir.Path() / "good.pak");
  cut.pop_back();
  dir.Write(u"cut.pak", cut);
  fs::create_directory(dir.Path() / "folder");
  // The last row reaches good.pak by a roundabout path, so the base and the destination have to be
  // compared as files, not as text.
  const struct {
    const char* base;
    const char* out;
    const char* says;
  } cases[] = {
      {"missing.pak", "out.pak", "does not exist"},
      {"folder", "out.pak", "is a folder, not a package"},
      {"text.txt", "out.pak", "is not a sound package"},
      {"cut.pak", "out.pak", "is not a sound package"},
      {"good.pak", "good.pak", "is the destination itself"},
      {"root/../good.pak", "good.pak", "is the destination itself"},
  };
  for (const auto& c : cases) {
    CASE_TRACE(c.base);
    // An empty vector stands for a destination that does not exist. good.pak is never empty, so
    // the two cases cannot be confused below.
    const std::vector<uint8_t> before = fs::exists(dir.Path() / c.out) ? ReadAll(dir.Path() / c.out) : std::vector<uint8_t>();
    EXPECT_EQ(Pack(c.out, {u"--patch-of", At(c.base)}), 1);
    EXPECT_TRUE(Has(console.err, c.says)) << console.err;
    EXPECT_TRUE(Has(console.err, c.base)) << console.err;
    if (before.empty()) {
      EXPECT_FALSE(fs::exists(dir.Path() / c.out));
    } else {
      EXPECT_EQ(ReadAll(dir.Path() / c.out), before);
    }
  }
  // A dependency file written to this path would overwrite the base, so the run has to be refused.
  EXPECT_EQ(Pack("out.pak", {u"--patch-of", At("good.pak"), u"--depfile", At("good.pak")}), 1);
  EXPECT_TRUE(Has(console.err, "is the base package")) << console.err;
}

// Each text names the place it comes from, so the bytes read tell which mount answered. The patch
// holds sub/b.txt alone, because a.txt has not changed when it is packed.
struct CliMounted : CliPatch {
  // base.pak: a.txt, sub/b.txt; patch.pak: sub/b.txt again; loose/: a.txt.
  void SetUp() override {
    dir.Write(u"root/a.txt", "base a");
    dir.Write(u"root/sub/b.txt", "base b");
    ASSERT_EQ(Pack("base.pak"), 0) << console.err;
    dir.Write(u"root/sub/b.txt", "patch b");
    ASSERT_EQ(Pack("patch.pak", {u"--patch-of", At("base.pak")}), 0) << console.err;
    dir.Write(u"loose/a.txt", "loose a");
  }
};

TEST_F(CliMounted, CatWritesTheEntryOfTheLastMountHoldingIt) {
  const struct {
    std::vector<const char*> mounts;
    std::u16string name;
    const char* bytes;
  } cases[] = {
      {{"base.pak"}, u"sub/b.txt", "base b"},
      {{"base.pak", "patch.pak"}, u"sub\\b.txt", "patch b"},
      {{"patch.pak", "base.pak"}, u"sub/b.txt", "base b"},
      {{"base.pak", "loose"}, u"a.txt", "loose a"},
      {{"loose", "base.pak"}, u"a.txt", "base a"},
      // Given again, a mount counts where it was given last.
      {{"base.pak", "patch.pak", "base.pak"}, u"sub/b.txt", "base b"},
  };
  // The arguments are cat, the mounts in the order given and the entry name last. Output must
  // equal the entry's bytes exactly, with no line end added.
  for (const auto& c : cases) {
    std::vector<std::u16string> args = {u"cat"};
    for (const char* mount : c.mounts) args.push_back(At(mount));
    args.push_back(c.name);
    CASE_TRACE(c.bytes);
    ASSERT_EQ(Run(args), 0) << console.err;
    EXPECT_EQ(console.out, c.bytes);
  }
  // The stored name is in lower case; without the flag the same spelling is refused, as the next
  // test checks.
  ASSERT_EQ(Run({u"cat", At("base.pak"), u"SUB/B.TXT", u"--ignore-case"}), 0) << console.err;
  EXPECT_EQ(console.out, "base b");
}

TEST_F(CliMounted, CatRefusesAMissingNameAMissingMountAndATerminal) {
  // The name with '..' would reach base.pak, a real file beside the loose folder, so it must be
  // refused by its form and not for want of a file.
  const struct {
    std::vector<std::u16string> args;
    const char* says;
  } cases[] = {
      {{u"cat", At("base.pak"), u"nope.txt"}, "holds the entry 'nope.txt'"},
      {{u"cat", At("base.pak"), u"SUB/B.TXT"}, "holds the entry"},
      {{u"cat", At("loose"), u"../base.pak"}, "'..' part"},
      {{u"cat", At("nothere.pak"), u"a.txt"}, "does not exist"},
      {{u"cat", At("root/a.txt"), u"a.txt"}, "is not a sound package"},
      {{u"cat", At("base.pak")}, "cat needs a package or folder, then the NAME"},
  };
  for (const auto& c : cases) {
    CASE_TRACE(c.says);
    EXPECT_EQ(Run(c.args), 1);
    EXPECT_TRUE(Has(console.err, c.says)) << console.err;
    // Standard output has to stay empty on failure, so that whatever reads it does not take an
    // error text for file content.
    EXPECT_EQ(console.out, "");
  }
  // The console is set up by hand because Run would replace it with a new one and lose
  // outTerminal.
  console = test::FakeConsole();
  console.outTerminal = true;
  EXPECT_EQ(RunCli({u"cat", At("base.pak"), u"a.txt"}, console), 1);
  EXPECT_TRUE(Has(console.err, "standard output is a terminal")) << console.err;
  EXPECT_EQ(console.out, "");
}

TEST_F(CliMounted, ListMountedShowsEachNameOnceWithItsProvider) {
  const std::u16string base = At("base.pak"), patch = At("patch.pak"), loose = At("loose");
  // The loose folder comes last and provides a.txt, "loose a" with 7 bytes. It has no sub/b.txt,
  // so that name falls to the patch, "patch b", also 7.
  ASSERT_EQ(Run({u"list", u"--mounted", base, patch, loose}), 0) << console.err;
  EXPECT_EQ(console.out, "count 2\n"
                         "a.txt\t7\t" + Utf16ToUtf8(loose) + "\n"
                         "sub\\b.txt\t7\t" + Utf16ToUtf8(patch) + "\n");
  // With the order turned round, base.pak is last and holds both names, so it provides both, at 6
  // bytes each. In JSON the backslash of the stored name is doubled.
  ASSERT_EQ(Run({u"list", u"--mounted", loose, patch, base, u"--json"}), 0) << console.err;
  EXPECT_EQ(console.out, "{\"count\": 2, \"records\": [\n"
                         "  {\"name\": \"a.txt\", \"size\": 6, \"mount\": " + JsonString(base) + "},\n"
                         "  {\"name\": \"sub\\\\b.txt\", \"size\": 6, \"mount\": " + JsonString(base) + "}\n"
                         "]}\n");
  // Two packages without --mounted are refused, and the message points to the option that takes
  // several.
  EXPECT_EQ(Run({u"list", base, patch}), 1);
  EXPECT_TRUE(Has(console.err, "list --mounted takes several")) << console.err;
}

}  // namespace
}  // namespace tarnwick
