#pragma once
// Extraction, first half: which entries, under which names, and every check
// that can refuse one, all before anything is written. The disk is seen only
// through ExtractDiskView, which makes and changes nothing.
#include <filesystem>
#include <string>
#include <vector>

#include "cli/common/Console.h"
#include "platform/Files.h"
#include "platform/HeldFolder.h"
#include "reader/PakReader.h"

namespace tarnwick {

// An entry that passed every check, and where it goes.
struct ExtractTarget {
  const pak::Entry* entry;
  std::vector<std::u16string> parts;  // the folders below the extraction folder, then the name
  // With --force, what stood at the name before the run: only that is replaced.
  bool replaces = false;
  FileIdentity before;
};

enum class FolderState { There, ToBeMade, NotAFolder, Unreadable };

// What stands at a path of parts below the extraction folder.
struct OnDisk {
  // Opened: every folder above the name is there, and name says what stands
  // at it. Missing: a folder above it is still to be made. Link, NotFolder,
  // Failed: the folder of the first `depth` parts is in the way.
  FolderOutcome folders = FolderOutcome::Missing;
  size_t depth = 0;
  Child name;
  std::string error;  // the system's reason for Failed or an Unreadable name
};

// The questions planning asks of the disk.
class ExtractDiskView {
 public:
  virtual ~ExtractDiskView() = default;
  // The extraction folder itself; error says why when Unreadable.
  virtual FolderState Folder(std::string& error) = 0;
  // What the file system holding the folder takes.
  virtual NameLimits Limits() = 0;
  // Links below the folder are reported, never followed.
  virtual OnDisk Below(const std::vector<std::u16string>& parts) = 0;
};

// The real disk, through folders held open and never made.
class HeldDiskView : public ExtractDiskView {
 public:
  HeldDiskView(const std::filesystem::path& folder, const std::u16string& folderText)
      : m_folder(folder), m_folderText(folderText) {}
  FolderState Folder(std::string& error) override;
  NameLimits Limits() override;
  OnDisk Below(const std::vector<std::u16string>& parts) override;

 private:
  std::filesystem::path m_folder;
  std::u16string m_folderText;
  HeldFolder m_top;
  std::vector<HeldFolder> m_chain;  // the folders the entry before passed through
  std::vector<std::u16string> m_chainNames;
  std::u16string m_missing;  // the name found missing in the last of them
};

struct ExtractPlan {
  std::vector<ExtractTarget> targets;
  std::vector<std::string> refusals;  // any one refuses the whole extraction
  size_t taken = 0;                   // of them, names --force would replace
  NameLimits limits;
};

// Every entry, or those named; a '/' in a name stands for '\\'. Names not in
// the package are said on the console, and false returned.
bool ChooseEntries(const pak::Directory& directory, const std::vector<std::u16string>& names, Console& console,
                   std::vector<const pak::Entry*>& chosen);

// Names, collisions between them, and what stands on the disk. `package`
// is the package's own file, which is never overwritten.
ExtractPlan PlanExtraction(const std::vector<const pak::Entry*>& chosen, const std::filesystem::path& folder,
                           const std::u16string& folderText, bool force, const FileIdentity& package,
                           ExtractDiskView& disk);

// "refusing " + the entry's name + ": " + why.
std::string ExtractRefusal(const pak::Entry& entry, const std::string& why);
// The path of the first count parts below folder, quoted as messages show it.
std::string ShownBelow(const std::filesystem::path& folder, const std::vector<std::u16string>& parts, size_t count);
// The target's own path, as messages show it: made only for a message, as
// most entries never need one.
std::string ShownTarget(const std::filesystem::path& folder, const ExtractTarget& target);

}  // namespace tarnwick
