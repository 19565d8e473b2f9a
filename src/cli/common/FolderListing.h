#pragma once
// The entries of one folder for the pack's walk, with what each one is
// (links followed, as the dialog follows them), asked of the system as
// cheaply as it allows.
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace tarnwick {

struct ListedEntry {
  std::filesystem::path::string_type native;  // the name as the system spells it
  std::u16string name;                        // as FromFsPath gives it
  bool decodable = true;
  bool directory = false;
  bool regular = false;
  std::error_code kindError;  // what it is could not be told
};

// False with error set when the folder cannot be read.
bool ListFolder(const std::filesystem::path& folder, std::vector<ListedEntry>& entries, std::error_code& error);

}  // namespace tarnwick
