#include "cli/pack/Depfile.h"

#include "cli/common/PathText.h"
#include "pack/PackageFile.h"
#include "platform/Text.h"

namespace tarnwick {

bool EscapeDepName(const std::u16string& name, std::string& escaped, std::string& refusal) {
  escaped.clear();
  if (name.find_first_of(u"\r\n") != std::u16string::npos) {
    refusal = "the name " + Quoted(name) + " holds a line break, which a dependency file cannot hold";
    return false;
  }
  const std::string bytes = Utf16ToUtf8(name);
  size_t backslashes = 0;  // a run not yet written: what follows decides its count
  for (const char c : bytes) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    if (c == ' ') {
      // 2N+1 backslashes and a space read back as N and a space.
      escaped.append(2 * backslashes + 1, '\\');
    } else if (c == '#') {
      escaped.append(backslashes + 1, '\\');
    } else {
      escaped.append(backslashes, '\\');
    }
    backslashes = 0;
    if (c == '$') escaped += '$';
    escaped += c;
  }
  if (backslashes > 0) {
    // Before the separating space a trailing backslash would escape it. Only
    // a drive's root ends so on Windows, and '/' names it as well.
    if (!kFoldCaseInPaths) {
      refusal = "the name " + Quoted(name) + " ends with a backslash, which a dependency file cannot end a name with";
      return false;
    }
    escaped.append(backslashes - 1, '\\');
    escaped += '/';
  }
  return true;
}

bool DepfileText(const std::u16string& target, const std::vector<std::u16string>& prerequisites, std::string& text,
                 std::string& refusal) {
  std::string name;
  if (!EscapeDepName(target, name, refusal)) return false;
  text = name + ":";
  std::string phony;
  for (const std::u16string& prerequisite : prerequisites) {
    if (!EscapeDepName(prerequisite, name, refusal)) return false;
    text += " \\\n  " + name;
    phony += "\n" + name + ":\n";
  }
  text += "\n" + phony;
  return true;
}

bool WriteDepfile(const std::u16string& path, const std::string& text, std::string& reason) {
  PackageFile file(path);
  if (file.Prepare() != PackResult::Success) {
    reason = file.FailureReason();
    return false;
  }
  if (!file.Sink().Write(reinterpret_cast<const uint8_t*>(text.data()), text.size())) {
    reason = LastFileError();
    return false;
  }
  if (file.Commit() != PackResult::Success) {
    reason = file.FailureReason();
    return false;
  }
  return true;
}

}  // namespace tarnwick
