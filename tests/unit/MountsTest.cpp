// Several packages and folders as one tree: which mount wins a name, what a
// folder mount refuses to serve, and mounting while other threads read.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <thread>

#include <tarnwick/tarnwick_reader.h>

#include "c/ReadFromC.h"
#include "reader/Mounts.h"
#include "support/CaseTrace.h"
#include "support/PackBuilder.h"
#include "support/TempDir.h"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;
using pak::Mounts;

// Relies on u8string() giving a std::string, which holds up to C++17; from C++20 it gives
// std::u8string and this return no longer compiles.
std::string U8(const fs::path& path) { return path.u8string(); }

// Builds a package from the records, writes it into the temporary folder and hands back its path
// as UTF-8, the form in which the tests pass paths to Mount and compare them with MountPath.
std::string WritePackage(test::TempDir& dir, const std::u16string& name, const std::vector<test::BuiltRecord>& records) {
  return U8(test::ToPath(dir.Write(name, test::BuildPackage(records, 0x5A))));
}

// Turns a failed read into the text "(none)", so a name that is not served stays distinct from a
// file of zero bytes and both can be compared as plain strings.
std::string Content(const Mounts& mounts, const std::string& name, bool ignoreCase = false) {
  std::vector<uint8_t> bytes;
  if (!mounts.ReadAll(name, bytes, ignoreCase)) return "(none)";
  return std::string(bytes.begin(), bytes.end());
}

// The files shared by most tests below. ui/button.png exists in base, patch, low and loose with
// different bytes in each, so the content read back tells which mount served it. Base and patch
// also hold one name in two spellings, Data\X.txt and data\x.txt, to tell exact lookups from those
// that ignore case.
struct Layers {
  test::TempDir dir;
  std::string base, patch, mod, low, loose;
  Layers() {
    base = WritePackage(dir, u"base.pak",
                        {{u"ui\\button.png", "base button"},
                         {u"ui\\Logo.png", "base logo"},
                         {u"Data\\X.txt", "base X"},
                         {u"snd\\a.wav", "base a"}});
    patch = WritePackage(dir, u"patch.pak",
                         {{u"ui\\button.png", "patch button"}, {u"data\\x.txt", "patch x"}, {u"only\\patch.txt", "p"}});
    mod = WritePackage(dir, u"mod.pak", {{u"hat.png", "hat"}});
    low = WritePackage(dir, u"low.pak", {{u"ui\\button.png", "low button"}, {u"extra.txt", "low extra"}});
    dir.Write(u"loose/ui/button.png", std::string("loose button"));
    dir.Write(u"loose/snd/new.wav", std::string("loose new"));
    loose = U8(dir.Path() / "loose");
  }
};

TEST(MountsOrder, LaterMountsWinAndUnmountingRestoresTheOneBelow) {
  Layers layers;
  Mounts mounts;
  ASSERT_TRUE(mounts.Mount(layers.base));
  ASSERT_TRUE(mounts.Mount(layers.patch));
  ASSERT_TRUE(mounts.Mount(layers.mod, "mods/hats"));
  ASSERT_TRUE(mounts.Mount(layers.loose));
  // Mounted last but placed at the bottom: the order of calls alone does not decide who wins. The
  // {} is an empty mount point, so its names start at the root.
  ASSERT_TRUE(mounts.Mount(layers.low, {}, Mounts::Place::Lowest));
  // Paths runs from the highest mount to the lowest, so loose, the last one put on top, comes
  // first and low comes after base.
  EXPECT_EQ(mounts.Paths(), (std::vector<std::string>{layers.loose, layers.mod, layers.patch, layers.base, layers.low}));

  struct Row {
    const char* name;
    bool ignoreCase;
    const char* content;
    const std::string* provider;  // nullptr: found nowhere
  };
  const Row rows[] = {
      {"ui/button.png", false, "loose button", &layers.loose},  // folder over packages
      {"ui\\button.png", false, "loose button", &layers.loose},
      {"snd/new.wav", false, "loose new", &layers.loose},
      {"snd/a.wav", false, "base a", &layers.base},  // the folder lacks it
      {"only/patch.txt", false, "p", &layers.patch},
      {"ui/Logo.png", false, "base logo", &layers.base},
      {"ui/logo.png", false, "(none)", nullptr},
      {"UI/LOGO.PNG", true, "base logo", &layers.base},
      {"Data/X.txt", false, "base X", &layers.base},  // exact case: the patch's spelling differs
      {"data\\x.txt", false, "patch x", &layers.patch},
      {"DATA/x.TXT", true, "patch x", &layers.patch},  // either case: the higher mount
      {"mods/hats/hat.png", false, "hat", &layers.mod},
      {"mods\\hats\\hat.png", false, "hat", &layers.mod},
      {"Mods/HATS/hat.png", true, "hat", &layers.mod},
      {"Mods/HATS/hat.png", false, "(none)", nullptr},
      {"hat.png", false, "(none)", nullptr},
      {"extra.txt", false, "low extra", &layers.low},  // the lowest still provides what others lack
  };
  for (const Row& row : rows) {
    CASE_TRACE(row.name);
    const Mounts::Found found = mounts.Find(row.name, row.ignoreCase);
    // A lookup that found nothing has an empty MountPath, which lets one comparison serve both
    // kinds of row.
    EXPECT_EQ(found.MountPath(), row.provider ? *row.provider : std::string());
    EXPECT_EQ(Content(mounts, row.name, row.ignoreCase), row.content);
    if (found) {
      EXPECT_EQ(mounts.Size(row.name, row.ignoreCase), static_cast<int64_t>(std::strlen(row.content)));
      // A file from a folder mount carries a negative entry, while one from a package carries its
      // index there; loose is the only folder mounted, so the two conditions must agree.
      EXPECT_EQ(found.entry < 0, found.MountPath() == layers.loose);
    }
  }

  // Each pair removes the mount that now provides the button and names the content that must show
  // through next: loose gives way to patch, patch to base, base to low.
  const std::pair<const std::string*, const char*> unmounts[] = {
      {&layers.loose, "patch button"}, {&layers.patch, "base button"}, {&layers.base, "low button"}};
  for (const auto& [path, button] : unmounts) {
    CASE_TRACE(*path);
    EXPECT_TRUE(mounts.Unmount(*path));
    // The path is no longer mounted, so a second Unmount must report failure and take nothing else
    // away.
    EXPECT_FALSE(mounts.Unmount(*path));
    EXPECT_EQ(Content(mounts, "ui/button.png"), button);
  }
  // Only base held snd/a.wav, so it went with base, while the hat is still there because mod was
  // never unmounted.
  EXPECT_EQ(Content(mounts, "snd/a.wav"), "(none)");
  EXPECT_EQ(Content(mounts, "mods/hats/hat.png"), "hat");
}

TEST(MountsOrder, AFolderAtAMountPointAndListingMergesEveryMount) {
  Layers layers;
  Mounts mounts;
  ASSERT_TRUE(mounts.Mount(layers.base));
  ASSERT_TRUE(mounts.Mount(layers.mod, "mods/hats"));
  ASSERT_TRUE(mounts.Mount(layers.loose, "dev"));
  EXPECT_EQ(Content(mounts, "dev/ui/button.png"), "loose button");
  EXPECT_EQ(Content(mounts, "ui/button.png"), "base button");
  // Find answers for files alone. "dev" is a folder made by the mount point, so it is not found
  // here although IsFolder accepts it further down.
  EXPECT_FALSE(mounts.Find("dev"));

  // Writes a listing as one line, with a slash after folders. A missing folder gives "(no
  // folder)", not the empty text an existing but empty folder would give.
  auto list = [&](const char* folder) {
    std::vector<Mounts::Listed> listed;
    if (!mounts.List(folder, listed)) return std::string("(no folder)");
    std::string text;
    for (const Mounts::Listed& item : listed) text += item.name + (item.folder ? "/ " : " ");
    return text;
  };
  // Mounted only now, after the lookups above, which therefore still saw base's button. It adds
  // the folders data and only to the listings that follow.
  ASSERT_TRUE(mounts.Mount(layers.patch));
  // Names come in byte order, capitals before small letters, hence Data before data. dev and mods
  // are stored in no package or folder; they exist because something is mounted at or below them.
  EXPECT_EQ(list(""), "Data/ data/ dev/ mods/ only/ snd/ ui/ ");
  // Both base and patch hold button.png here, yet it is listed once. The loose copy does not
  // count, being under dev.
  EXPECT_EQ(list("ui"), "Logo.png button.png ");
  EXPECT_EQ(list("dev"), "snd/ ui/ ");
  EXPECT_EQ(list("dev/snd"), "new.wav ");
  EXPECT_EQ(list("mods"), "hats/ ");
  EXPECT_EQ(list("mods/hats"), "hat.png ");
  EXPECT_EQ(list("nowhere"), "(no folder)");
  EXPECT_EQ(list("../"), "(no folder)");
  std::vector<Mounts::Listed> folded;
  ASSERT_TRUE(mounts.List("", folded, true));
  // The exact listing has seven folders; merging Data with data leaves Data, dev, mods, only, snd
  // and ui in one spelling or another, which is six.
  EXPECT_EQ(folded.size(), 6u) << "Data and data are one folder when case is ignored";

  for (const char* folder : {"", "ui", "dev", "dev/snd", "mods", "mods/hats", "Data"}) {
    CASE_TRACE(folder);
    EXPECT_TRUE(mounts.IsFolder(folder));
    EXPECT_TRUE(mounts.Exists(folder));
  }
  EXPECT_TRUE(mounts.IsFolder("MODS/Hats", true));
  EXPECT_FALSE(mounts.IsFolder("MODS/Hats"));
  EXPECT_FALSE(mounts.IsFolder("ui/button.png"));
  EXPECT_TRUE(mounts.Exists("ui/button.png"));
  EXPECT_FALSE(mounts.Exists("ui/missing.png"));
}

TEST(MountsFolder, ServesNothingOutsideTheFolder) {
  test::TempDir dir;
  // A real file just beside the mounted folder: a name that climbed out would find something, so
  // the refusals below cannot pass merely because there is nothing to open.
  dir.Write(u"outside.txt", std::string("secret"));
  dir.Write(u"game/inside.txt", std::string("inside"));
  dir.Write(u"game/sub/deep.txt", std::string("deep"));
#ifndef _WIN32
  // Here nul is an ordinary file that could be opened, so its refusal has to come from the name
  // itself and not from the system.
  dir.Write(u"game/nul", std::string("a device name elsewhere"));
  // Three ways out through links: a relative link to a file, a link to the parent folder, and an
  // absolute one. The fourth link, alias, stays inside and must keep working, so links as such are
  // not refused.
  fs::create_symlink("../outside.txt", dir.Path() / "game" / "escape");
  fs::create_directory_symlink("..", dir.Path() / "game" / "up");
  fs::create_symlink(dir.Path() / "outside.txt", dir.Path() / "game" / "absolute");
  fs::create_symlink("inside.txt", dir.Path() / "game" / "alias");
#endif
  Mounts mounts;
  ASSERT_TRUE(mounts.Mount(U8(dir.Path() / "game")));
  const std::string outside = U8(dir.Path() / "outside.txt");
  // Names are judged by their parts and not by where they would lead: sub/../inside.txt ends
  // inside the folder and is refused all the same. The last name needs its explicit length of 12,
  // ten letters plus the zero byte and the x; built from a plain literal it would stop at the
  // zero, become inside.txt and be found.
  const std::string refused[] = {"../outside.txt",   "..\\outside.txt", "sub/../../outside.txt", "sub/../inside.txt",
                                 "./inside.txt",     "/inside.txt",     "\\inside.txt",          outside,
                                 "C:/inside.txt",    "c:inside.txt",    "sub//deep.txt",         "sub/deep.txt/",
                                 "escape",           "up/outside.txt",  "absolute",              "nul",
                                 "NUL.txt",          "con",             std::string("inside.txt\0x", 12)};
  for (const std::string& name : refused) {
    CASE_TRACE(name);
    // Find, Size, reading and IsFolder must all turn the name down, so that none of them offers a
    // way round the others.
    EXPECT_FALSE(mounts.Find(name));
    EXPECT_EQ(mounts.Size(name), -1);
    EXPECT_EQ(Content(mounts, name), "(none)");
    EXPECT_FALSE(mounts.IsFolder(name));
  }
  EXPECT_EQ(Content(mounts, "inside.txt"), "inside");
  EXPECT_EQ(Content(mounts, "sub\\deep.txt"), "deep");
  std::vector<Mounts::Listed> listed;
  ASSERT_TRUE(mounts.List("", listed));
  std::string names;
  for (const Mounts::Listed& item : listed) names += item.name + " ";
#ifndef _WIN32
  EXPECT_EQ(Content(mounts, "alias"), "inside") << "a link that stays inside is served";
  // The listing agrees with the lookups: escape, up, absolute and nul are on the disk but do not
  // appear.
  EXPECT_EQ(names, "alias inside.txt sub ");
#else
  EXPECT_EQ(names, "inside.txt sub ");
#endif
}

// The merged index leaves such entries out, so that a lookup need not check
// the name it is asked for before probing.
TEST(MountsOrder, PackageEntriesWithBadPartsAreFoundNowhere) {
  test::TempDir dir;
  const std::u16string bad[] = {u"..\\up.txt", u"a\\.\\b.txt", u"\\lead.txt", u"C:\\drive.txt", u"a\\\\b.txt"};
  // One good record travels with the bad ones, which shows that a bad name drops only its own
  // entry and does not make the whole package fail to mount.
  std::vector<test::BuiltRecord> records = {{u"good.txt", "good"}};
  for (const std::u16string& name : bad) records.push_back({name, "bad"});
  Mounts mounts;
  ASSERT_TRUE(mounts.Mount(WritePackage(dir, u"hostile.pak", records), "mods"));
  ASSERT_TRUE(mounts.Mount(WritePackage(dir, u"top.pak", records)));
  EXPECT_EQ(Content(mounts, "good.txt"), "good");
  EXPECT_EQ(Content(mounts, "MODS/GOOD.TXT", true), "good");
  for (const char* name : {"../up.txt", "a/./b.txt", "/lead.txt", "C:/drive.txt", "a//b.txt", "mods/../up.txt",
                                  "mods/a/./b.txt", "mods//lead.txt", "mods/a//b.txt"}) {
    CASE_TRACE(name);
    EXPECT_FALSE(mounts.Find(name));
    EXPECT_FALSE(mounts.Find(name, true));
  }
  // Nor listed, nor making folders: a listing that shows ".." or "C:" sends
  // a caller walking the tree to names that are not there.
  std::vector<Mounts::Listed> listed;
  ASSERT_TRUE(mounts.List("", listed));
  std::string text;
  for (const Mounts::Listed& item : listed) text += item.name + (item.folder ? "/ " : " ");
  EXPECT_EQ(text, "good.txt mods/ ");
  // Two bad entries begin with the part a. Had either been kept, a would show up as a folder, at
  // the root or below mods.
  for (const char* folder : {"a", "mods/a", "A"}) {
    CASE_TRACE(folder);
    EXPECT_FALSE(mounts.IsFolder(folder, true));
    EXPECT_FALSE(mounts.List(folder, listed));
  }
}

// A folder is one whichever separator its package stores between parts, and
// a mount point is one even with nothing below it: what IsFolder calls a
// folder, List lists.
TEST(MountsOrder, FoldersWhateverTheStoredSeparatorAndAtAnEmptyMountPoint) {
  test::TempDir dir;
  Mounts mounts;
  // One entry is stored with slashes and the other with backslashes, and their folders differ only
  // in case. Exact lookups must see two folders with one file each, and lookups ignoring case a
  // single one with both.
  ASSERT_TRUE(
      mounts.Mount(WritePackage(dir, u"slashed.pak", {{u"ui/icons/a.png", "a"}, {u"Ui\\Icons\\B.png", "b"}})));
  // This package has no entries at all, so mods and mods/hats can exist only through the mount
  // point.
  ASSERT_TRUE(mounts.Mount(WritePackage(dir, u"empty.pak", {}), "mods/hats"));
  struct Row {
    const char* folder;
    bool ignoreCase;
    // An empty string is not the same as nullptr: it stands for a folder that exists and lists
    // nothing, as mods/hats does.
    const char* listing;  // nullptr: no such folder
  };
  const Row rows[] = {
      {"ui", false, "icons/ "},      {"ui/icons", false, "a.png "},      {"ui\\icons", false, "a.png "},
      {"Ui/Icons", false, "B.png "}, {"UI/ICONS", true, "B.png a.png "}, {"ui/Icons", false, nullptr},
      {"mods", false, "hats/ "},     {"mods/hats", false, ""},           {"MODS\\Hats", true, ""},
      {"mods/Hats", false, nullptr},
  };
  for (const Row& row : rows) {
    CASE_TRACE(std::string(row.folder) + (row.ignoreCase ? " ignoring case" : ""));
    EXPECT_EQ(mounts.IsFolder(row.folder, row.ignoreCase), row.listing != nullptr);
    EXPECT_EQ(mounts.Exists(row.folder, row.ignoreCase), row.listing != nullptr);
    std::vector<Mounts::Listed> listed;
    EXPECT_EQ(mounts.List(row.folder, listed, row.ignoreCase), row.listing != nullptr);
    std::string text;
    for (const Mounts::Listed& item : listed) text += item.name + (item.folder ? "/ " : " ");
    // When List refuses a folder the fresh vector must still be empty, so the expected text is ""
    // for missing and for empty folders alike; the return value checked above tells them apart.
    EXPECT_EQ(text, row.listing ? row.listing : "");
  }
}

// A mount point is a name in the tree, never on disk: one Windows could not
// hold as a file name still serves the folder's files below it.
TEST(MountsFolder, ServesItsFilesBelowAMountPointNoDiskCouldHold) {
  test::TempDir dir;
  dir.Write(u"loose/sub/f.txt", std::string("F"));
#ifndef _WIN32
  dir.Write(u"loose/sub/nul", std::string("a device's name on Windows"));
#endif
  // The loop variable is a std::string and not a const char*, so that the names below can be put
  // together with +.
  for (const std::string point : {"mods/con", "aux", "what?", "name.", "x/nul.txt"}) {
    CASE_TRACE(point);
    Mounts mounts;
    ASSERT_TRUE(mounts.Mount(U8(dir.Path() / "loose"), point));
    EXPECT_EQ(Content(mounts, point + "/sub/f.txt"), "F");
    EXPECT_EQ(Content(mounts, point + "\\sub\\f.txt", true), "F");
    EXPECT_TRUE(mounts.IsFolder(point + "/sub"));
    // Only the mount point is free of the rules for disk names. What follows it is still checked,
    // so a ".." part and the name nul are refused below it even where such a file exists.
    EXPECT_FALSE(mounts.Find(point + "/sub/../sub/f.txt"));
    EXPECT_FALSE(mounts.Find(point + "/sub/nul"));
  }
}

TEST(MountsFolder, SeesFilesAddedChangedAndRemovedAfterMounting) {
  test::TempDir dir;
  const std::string base = WritePackage(dir, u"base.pak", {{u"cfg\\game.ini", "packed"}});
  // The folder is empty when it is mounted, so whatever is served from it below was noticed
  // afterwards, without mounting again.
  fs::create_directory(dir.Path() / "loose");
  Mounts mounts;
  ASSERT_TRUE(mounts.Mount(base));
  ASSERT_TRUE(mounts.Mount(U8(dir.Path() / "loose")));
  EXPECT_EQ(Content(mounts, "cfg/game.ini"), "packed");

  dir.Write(u"loose/cfg/game.ini", std::string("edited"));
  EXPECT_EQ(Content(mounts, "cfg/game.ini"), "edited");
  EXPECT_TRUE(mounts.IsFolder("cfg"));
  dir.Write(u"loose/cfg/game.ini", std::string("edited again, longer"));
  // The new text is 20 bytes against 6 for "edited", so a size remembered from the earlier read
  // would show up here.
  EXPECT_EQ(mounts.Size("cfg/game.ini"), 20);
  EXPECT_EQ(Content(mounts, "cfg/game.ini"), "edited again, longer");
  dir.Write(u"loose/new/added.txt", std::string("added"));
  EXPECT_EQ(Content(mounts, "new/added.txt"), "added");
  EXPECT_TRUE(mounts.IsFolder("new"));

  // Looked up while the file exists and used once it is gone. A result from a folder does not keep
  // the file's bytes, so the read has to report failure through its return value.
  const Mounts::Found found = mounts.Find("cfg/game.ini");
  fs::remove(dir.Path() / "loose" / "cfg" / "game.ini");
  uint8_t byte;
  EXPECT_FALSE(mounts.Read(found, 0, &byte, 1)) << "a file removed since the lookup fails cleanly";
  // A new lookup no longer meets the loose file and falls through to the packed one below.
  EXPECT_EQ(Content(mounts, "cfg/game.ini"), "packed");
}

TEST(MountsErrors, BadMountsSayWhyAndLeaveTheOthersAlone) {
  Layers layers;
  std::vector<uint8_t> damaged = test::BuildPackage({{u"a.txt", "abc"}}, 1);
  // One byte short at the end, which is enough for the whole package to be rejected.
  damaged.pop_back();
  const std::string bad = U8(test::ToPath(layers.dir.Write(u"damaged.pak", damaged)));
  const std::string missing = U8(layers.dir.Path() / "missing.pak");
  Mounts mounts;
  ASSERT_TRUE(mounts.Mount(layers.base));
  struct Row {
    std::string path;
    std::string point;
    const char* says;
  };
  // The first two rows fail because of the path, the last two because of the mount point; patch
  // itself is a good package, so nothing else can be to blame there.
  const Row rows[] = {{missing, "", "cannot read"},
                      {bad, "", "not a sound package"},
                      {layers.patch, "a/../b", "mount point"},
                      {layers.patch, "/top", "mount point"}};
  for (const Row& row : rows) {
    CASE_TRACE(row.path + " at " + row.point);
    const Mounts::Result result = mounts.Mount(row.path, row.point);
    EXPECT_EQ(result.outcome, Mounts::Result::Failed);
    EXPECT_NE(result.message.find(row.path), std::string::npos) << result.message;
    EXPECT_NE(result.message.find(row.says), std::string::npos) << result.message;
  }
  // The same file by another spelling of its path is the same mount.
  const std::string again = U8(layers.dir.Path() / "." / "base.pak");
  for (const std::string& path : {layers.base, again}) {
    // Another mount point does not make it another mount: a file can be mounted once, and the
    // second try reports AlreadyMounted and names the path first used.
    const Mounts::Result result = mounts.Mount(path, "elsewhere");
    EXPECT_EQ(result.outcome, Mounts::Result::AlreadyMounted);
    EXPECT_NE(result.message.find("as " + layers.base), std::string::npos) << result.message;
  }
  ASSERT_TRUE(mounts.Mount(layers.loose));
  // Folders follow the same rule: a trailing "/." still names the loose folder already mounted.
  EXPECT_EQ(mounts.Mount(layers.loose + "/.", "x").outcome, Mounts::Result::AlreadyMounted);
  // After six refused mounts and one repeated folder the order holds just the two that succeeded,
  // so a failed Mount leaves no trace.
  EXPECT_EQ(mounts.Paths(), (std::vector<std::string>{layers.loose, layers.base}));
  EXPECT_EQ(Content(mounts, "snd/a.wav"), "base a");
}

// Named so that a ThreadSanitizer build can run it alone: --gtest_filter='MountsRace*'.
TEST(MountsRace, MountingAndUnmountingWhileFourThreadsRead) {
  test::TempDir dir;
  std::vector<test::BuiltRecord> baseRecords, patchRecords;
  // Makes 64 distinct names, the middle letter running through A to Z and the last one moving on
  // after each 26: 0 is f\A\a, 25 is f\Z\a, 26 is f\A\b and 63 is f\L\c. They stay distinct when
  // case is ignored.
  for (int i = 0; i < 64; ++i) {
    baseRecords.push_back({u"f\\" + std::u16string(1, static_cast<char16_t>(u'A' + i % 26)) + u"\\" +
                               std::u16string(1, static_cast<char16_t>(u'a' + i / 26)),
                           "base " + std::to_string(i)});
  }
  // The patch holds the same names with the same numbers, so a reader can check the number in the
  // text whichever mount happens to win at that moment.
  patchRecords = baseRecords;
  for (int i = 0; i < 64; ++i) patchRecords[static_cast<size_t>(i)].data = "patch " + std::to_string(i);
  const std::string base = WritePackage(dir, u"base.pak", baseRecords);
  const std::string patch = WritePackage(dir, u"patch.pak", patchRecords);
  dir.Write(u"loose/f/A/a", std::string("loose 0"));
  const std::string loose = U8(dir.Path() / "loose");
  std::vector<std::string> names;
  // Copies each UTF-16 unit into a char, which loses nothing because these names are plain ASCII.
  for (const test::BuiltRecord& record : baseRecords) names.emplace_back(record.name.begin(), record.name.end());

  Mounts mounts;
  ASSERT_TRUE(mounts.Mount(base));
  std::atomic<bool> done{false};
  std::atomic<int> bad{0}, reads{0};
  std::vector<std::thread> readers;
  for (int t = 0; t < 4; ++t) {
    readers.emplace_back([&, t] {
      std::vector<uint8_t> bytes;
      // Each thread starts at its own offset, and goes on until the mounting is done and k has
      // reached 1000, so a quick main thread cannot end the reading almost at once.
      for (size_t k = static_cast<size_t>(t); !done.load() || k < 1000; ++k) {
        const size_t i = k % names.size();
        const std::string& name = names[i];
        // There are 64 names, an even number, so the parity of k is that of i: even records are
        // looked up ignoring case, odd ones exactly.
        const Mounts::Found found = mounts.Find(name, k % 2 == 0);
        const std::string number = std::to_string(i);
        // The mount may be removed between the lookup and the read. The read must succeed
        // regardless, since what was found has to stay readable after Unmount.
        if (!found || !mounts.ReadAll(found, bytes)) {
          ++bad;  // base is never unmounted
          continue;
        }
        const std::string text(bytes.begin(), bytes.end());
        // The text must be one provider's content, whole and for this very record. "loose 0" is
        // allowed for record 0 alone, the only name the loose folder has.
        if (text != "base " + number && text != "patch " + number && !(i == 0 && text == "loose 0")) ++bad;
        ++reads;
      }
    });
  }
  Mounts::Found held;
  for (int round = 0; round < 200; ++round) {
    // From the start of the threads to their join the checks are EXPECT and not ASSERT: an early
    // return would destroy threads still joinable, which ends the whole program.
    EXPECT_TRUE(mounts.Mount(patch));
    if (round % 3 == 0) {
      // The loose folder comes and goes in each third round, at the bottom in even rounds and on
      // top in odd ones: round 0 lowest, round 3 top, round 6 lowest. On top it hides record 0 of
      // the patch; at the bottom it is hidden itself.
      EXPECT_TRUE(mounts.Mount(loose, {}, round % 2 ? Mounts::Place::Top : Mounts::Place::Lowest));
    }
    // f/B/a is record 1. In round 0 the loose folder lies lowest and lacks this name, so the patch
    // provides it, and held outlives that mount through all the later rounds.
    if (round == 0) held = mounts.Find("f/B/a");
    EXPECT_TRUE(mounts.Unmount(patch));
    if (round % 3 == 0) {
      EXPECT_TRUE(mounts.Unmount(loose));
    }
  }
  done = true;
  // The counters are final only once the readers have been joined, so they are checked after this.
  for (std::thread& reader : readers) reader.join();
  EXPECT_EQ(bad.load(), 0);
  EXPECT_GE(reads.load(), 4000);
  // The patch was unmounted long ago; a read through what was found then still works.
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(held);
  ASSERT_TRUE(mounts.ReadAll(held, bytes));
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "patch 1");
  EXPECT_EQ(mounts.Paths(), std::vector<std::string>{base});
}

struct Listing {
  std::string text;
};

// The callback for tarnwick_mounts_list: context must be the Listing passed along with it, and the
// text grows in the same form the C++ listings above use, with a slash after folders.
void TARNWICK_CALL Collect(void* context, const char* name, int is_folder) {
  static_cast<Listing*>(context)->text += std::string(name) + (is_folder ? "/ " : " ");
}

TEST(MountsCInterface, MountsFindsReadsListsAndTakesNull) {
  Layers layers;
  // Filled beforehand so that the empty string expected after a successful add proves the call
  // cleared it.
  char error[300] = "untouched";
  tarnwick_mounts* mounts = tarnwick_mounts_create();
  ASSERT_NE(mounts, nullptr);
  // A null mount point means the root, as "" does. The result is 0 for mounted, 1 for already
  // mounted and -1 for failed.
  EXPECT_EQ(tarnwick_mounts_add(mounts, layers.base.c_str(), nullptr, 0, error, sizeof error), 0);
  EXPECT_STREQ(error, "");
  EXPECT_EQ(tarnwick_mounts_add(mounts, layers.mod.c_str(), "mods/hats", 0, error, sizeof error), 0);
  // The 1 asks for the lowest place, which is why base still provides the button in the lookup
  // below although low came later.
  EXPECT_EQ(tarnwick_mounts_add(mounts, layers.low.c_str(), "", 1, error, sizeof error), 0);
  EXPECT_EQ(tarnwick_mounts_add(mounts, layers.base.c_str(), nullptr, 0, error, sizeof error), 1);
  EXPECT_NE(std::strstr(error, "already mounted"), nullptr) << error;
  // The buffer is given as 12 bytes, so the message is cut to 11 characters and its closing zero.
  EXPECT_EQ(tarnwick_mounts_add(mounts, (layers.base + ".missing").c_str(), nullptr, 0, error, 12), -1);
  EXPECT_EQ(std::strlen(error), 11u);
  EXPECT_EQ(tarnwick_mounts_count(mounts), 3);

  char provider[300];
  // Starts at a value the lookup is not expected to give, so the 0 below, the button being base's
  // first record, must have been written by the call.
  int32_t entry = -2;
  EXPECT_EQ(tarnwick_mounts_find(mounts, "UI/BUTTON.PNG", 1, provider, sizeof provider, &entry), 0);
  EXPECT_EQ(provider, layers.base);
  EXPECT_EQ(entry, 0);
  EXPECT_EQ(tarnwick_mounts_find(mounts, "../base.pak", 0, provider, sizeof provider, &entry), -1);
  // A failed lookup empties the provider, so the path from the call before cannot be taken for an
  // answer.
  EXPECT_STREQ(provider, "");
  EXPECT_EQ(tarnwick_mounts_size(mounts, "mods/hats/hat.png", 0), 3);
  char out[16] = {};
  // Two bytes from offset 1 of "hat" give "at"; the closing zero comes from the zeroed array, not
  // from the call.
  EXPECT_EQ(tarnwick_mounts_read(mounts, "mods/hats/hat.png", 0, 1, out, 2), 0);
  EXPECT_STREQ(out, "at");
  // Offset 2 plus 2 bytes passes the end of a 3-byte file. That is an error and not a short read
  // of one byte.
  EXPECT_EQ(tarnwick_mounts_read(mounts, "mods/hats/hat.png", 0, 2, out, 2), -1);
  EXPECT_EQ(tarnwick_mounts_read(mounts, "mods/hats/hat.png", 0, 0, nullptr, 1), -1);
  // Tells three cases apart: 1 for a file, 2 for a folder, 0 for nothing.
  EXPECT_EQ(tarnwick_mounts_exists(mounts, "extra.txt", 0), 1);
  EXPECT_EQ(tarnwick_mounts_exists(mounts, "mods", 0), 2);
  EXPECT_EQ(tarnwick_mounts_exists(mounts, "nothing", 0), 0);
  Listing listing;
  // A null folder lists the root, and the return value is the number of items handed to the
  // callback.
  EXPECT_EQ(tarnwick_mounts_list(mounts, nullptr, 0, Collect, &listing), 5);
  EXPECT_EQ(listing.text, "Data/ extra.txt mods/ snd/ ui/ ");
  EXPECT_EQ(tarnwick_mounts_list(mounts, "nowhere", 0, Collect, &listing), -1);
  EXPECT_EQ(tarnwick_mounts_remove(mounts, layers.low.c_str()), 0);
  EXPECT_EQ(tarnwick_mounts_remove(mounts, layers.low.c_str()), -1);
  EXPECT_EQ(tarnwick_mounts_exists(mounts, "extra.txt", 0), 0);
  tarnwick_mounts_destroy(mounts);

  tarnwick_mounts_destroy(nullptr);
  // With a null handle each call gives its usual answer for failure or nothing: -1 from most, 0
  // from count and exists.
  EXPECT_EQ(tarnwick_mounts_add(nullptr, "a", nullptr, 0, error, sizeof error), -1);
  EXPECT_EQ(tarnwick_mounts_remove(nullptr, "a"), -1);
  EXPECT_EQ(tarnwick_mounts_count(nullptr), 0);
  EXPECT_EQ(tarnwick_mounts_find(nullptr, "a", 0, nullptr, 0, nullptr), -1);
  EXPECT_EQ(tarnwick_mounts_size(nullptr, "a", 0), -1);
  EXPECT_EQ(tarnwick_mounts_read(nullptr, "a", 0, 0, out, 1), -1);
  EXPECT_EQ(tarnwick_mounts_exists(nullptr, "a", 0), 0);
  EXPECT_EQ(tarnwick_mounts_list(nullptr, "", 0, Collect, &listing), -1);
}

// One lookup for the size and the bytes: the caller learns the size from a
// buffer too small and gets nothing written, then reads with the right one.
TEST(MountsCInterface, ReadAllGivesTheSizeAndReadsWhatFits) {
  Layers layers;
  char error[300];
  tarnwick_mounts* mounts = tarnwick_mounts_create();
  ASSERT_EQ(tarnwick_mounts_add(mounts, layers.base.c_str(), nullptr, 0, error, sizeof error), 0);
  ASSERT_EQ(tarnwick_mounts_add(mounts, layers.loose.c_str(), nullptr, 0, error, sizeof error), 0);
  struct Row {
    const char* name;
    const char* bytes;  // nullptr: no file
  };
  for (const Row& row : {Row{"ui/Logo.png", "base logo"}, Row{"ui/button.png", "loose button"},
                         Row{"snd/new.wav", "loose new"}, Row{"ui/none.png", nullptr}, Row{"../base.pak", nullptr}}) {
    CASE_TRACE(row.name);
    char out[32];
    // The filler shows which bytes a call wrote, since '#' occurs in none of the contents.
    std::memset(out, '#', sizeof out);
    if (!row.bytes) {
      EXPECT_EQ(tarnwick_mounts_read_all(mounts, row.name, 0, out, sizeof out), -1);
      continue;
    }
    const int64_t size = static_cast<int64_t>(std::strlen(row.bytes));
    EXPECT_EQ(tarnwick_mounts_read_all(mounts, row.name, 0, nullptr, 0), size);
    // One byte too small: the full size comes back as it does on success, so a caller has to
    // compare it with its buffer to know whether the bytes were delivered.
    EXPECT_EQ(tarnwick_mounts_read_all(mounts, row.name, 0, out, static_cast<size_t>(size - 1)), size);
    EXPECT_EQ(out[0], '#');
    EXPECT_EQ(tarnwick_mounts_read_all(mounts, row.name, 0, out, static_cast<size_t>(size)), size);
    // Compares one byte more than the file has: the '#' after the content must survive, so no
    // closing zero is added and nothing is written past the size.
    EXPECT_EQ(std::string(out, static_cast<size_t>(size) + 1), std::string(row.bytes) + "#");
  }
  // A loose file is read as it is now, not at the size it had when found.
  layers.dir.Write(u"loose/snd/new.wav", std::string("loose new, longer"));
  char out[32] = {};
  // The file was 9 bytes in the loop above and is 17 now, and both the size and the bytes are the
  // new ones.
  EXPECT_EQ(tarnwick_mounts_read_all(mounts, "snd/new.wav", 0, out, sizeof out), 17);
  EXPECT_STREQ(out, "loose new, longer");
  // The name is found when case is ignored, so the failure is due to the buffer: null is accepted
  // with size 0 only.
  EXPECT_EQ(tarnwick_mounts_read_all(mounts, "SND/NEW.WAV", 1, nullptr, 1), -1);
  EXPECT_EQ(tarnwick_mounts_read_all(nullptr, "snd/new.wav", 0, out, sizeof out), -1);
  EXPECT_EQ(tarnwick_mounts_read_all(mounts, nullptr, 0, out, sizeof out), -1);
  tarnwick_mounts_destroy(mounts);
}

// Learning the size of a loose file too big for the buffer must not read
// it: a sparse file far larger than memory gives its size, not -1.
TEST(MountsCInterface, ReadAllGivesTheSizeOfALooseFileTooBigToHold) {
  Layers layers;
  const fs::path huge = layers.dir.Path() / "loose" / "huge.bin";
  const uint64_t size = uint64_t{1} << 41;  // above what any allocator here hands out
  std::error_code error;
  { std::ofstream(huge, std::ios::binary); }
  // Needs a file that exists, which the short-lived stream above created and closed. With the
  // error argument a refusal is reported instead of thrown, and the test can be skipped.
  fs::resize_file(huge, size, error);
  if (error) GTEST_SKIP() << "this file system holds no sparse file that large: " << error.message();
  tarnwick_mounts* mounts = tarnwick_mounts_create();
  ASSERT_EQ(tarnwick_mounts_add(mounts, layers.loose.c_str(), nullptr, 0, nullptr, 0), 0);
  char out[16];
  std::memset(out, '#', sizeof out);
  EXPECT_EQ(tarnwick_mounts_read_all(mounts, "huge.bin", 0, nullptr, 0), static_cast<int64_t>(size));
  EXPECT_EQ(tarnwick_mounts_read_all(mounts, "huge.bin", 0, out, sizeof out), static_cast<int64_t>(size));
  // A buffer too small stays untouched, not even filled with the first 16 bytes.
  EXPECT_EQ(std::string(out, sizeof out), std::string(sizeof out, '#'));
  tarnwick_mounts_destroy(mounts);
  fs::remove(huge, error);
}

// The provider's path is one to unmount by: given back byte for byte, not
// escaped like an error line, and cut only between characters.
TEST(MountsCInterface, FindGivesTheMountPathAsItWasGiven) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows names no file with a line break or a tab";
#else
  test::TempDir dir;
  const std::string path = WritePackage(dir, u"line\nbreak\tand \u00e9t\u00e9", {{u"a.txt", "a"}});
  tarnwick_mounts* mounts = tarnwick_mounts_create();
  ASSERT_EQ(tarnwick_mounts_add(mounts, path.c_str(), nullptr, 0, nullptr, 0), 0);
  char provider[600] = {};
  ASSERT_EQ(tarnwick_mounts_find(mounts, "a.txt", 0, provider, sizeof provider, nullptr), 0);
  EXPECT_EQ(provider, path);
  // The next lookup overwrites provider with a shortened path, which could not be unmounted by, so
  // the full one is kept for the remove at the end.
  char whole[600];
  std::memcpy(whole, provider, sizeof whole);
  const size_t cut = path.size() - 1;  // inside the last '\u00e9'
  ASSERT_EQ(tarnwick_mounts_find(mounts, "a.txt", 0, provider, cut + 1, nullptr), 0);
  EXPECT_EQ(provider, path.substr(0, cut - 1));
  EXPECT_EQ(tarnwick_mounts_remove(mounts, whole), 0);
  tarnwick_mounts_destroy(mounts);
#endif
}

TEST(MountsCInterface, AC89CallerReadsThroughBaseAndPatch) {
  Layers layers;
  char out[64], provider[300], error[300];
  // The result is the content's length, 12 for "loose button", with the folder on top of both
  // packages; the next call falls through to the patch and gives 7.
  EXPECT_EQ(tarnwick_test_mounts_from_c(layers.base.c_str(), layers.patch.c_str(), layers.loose.c_str(), "ui/button.png",
                                        out, sizeof out, provider, sizeof provider, error, sizeof error),
            12)
      << error;
  EXPECT_STREQ(out, "loose button");
  EXPECT_EQ(provider, layers.loose);
  EXPECT_EQ(tarnwick_test_mounts_from_c(layers.base.c_str(), layers.patch.c_str(), layers.loose.c_str(), "data/x.txt",
                                        out, sizeof out, provider, sizeof provider, error, sizeof error),
            7);
  EXPECT_STREQ(out, "patch x");
  // The patch's path does not exist here, so the C caller must fail with -1 and pass on a message
  // that names that path.
  EXPECT_EQ(tarnwick_test_mounts_from_c(layers.base.c_str(), (layers.base + "x").c_str(), layers.loose.c_str(), "a",
                                        out, sizeof out, provider, sizeof provider, error, sizeof error),
            -1);
  EXPECT_NE(std::strstr(error, "base.pakx"), nullptr) << error;
}

}  // namespace
}  // namespace tarnwick
