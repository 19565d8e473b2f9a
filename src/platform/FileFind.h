#pragma once
// Directory enumeration for the folder walk. The first FindNextFile makes the
// first item current, so "more = FindFile(p); while (more) { more =
// FindNextFile(); ... }" visits every item once, the last one included.
// Destroying the object closes the enumeration.
#include <memory>
#include <string>

namespace tarnwick {

class FileFind {
 public:
  virtual ~FileFind() = default;
  // False when the pattern has 260 or more code units or the folder cannot be
  // enumerated. On success the first item is fetched but not yet current.
  virtual bool FindFile(const std::u16string& pattern) = 0;
  // After a false FindFile: true when the folder was read and simply had no
  // item (a drive root lists no "." or ".."), so nothing was left out.
  virtual bool FoundNoItem() const { return false; }
  // Makes the fetched item current; true when a further item was fetched.
  virtual bool FindNextFile() = 0;
  virtual bool IsDots() const = 0;
  virtual bool IsDirectory() const = 0;
  // The pattern's folder part made absolute, with one backslash before the name.
  virtual std::u16string GetFilePath() const = 0;
};

class FileFinder {
 public:
  virtual ~FileFinder() = default;
  virtual std::unique_ptr<FileFind> NewFind() = 0;
};

}  // namespace tarnwick
