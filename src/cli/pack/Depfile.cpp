#include "cli/pack/Depfile.h"

#include "cli/common/PathText.h"
#include "pack/PackageFile.h"
#include "platform/Text.h"

namespace tarnwick {

namespace {

// What Ninja 1.11's reader cuts a name at (it takes no escape for these), and
// what GNU Make reads as a recipe, an order-only list or a grouped target.
constexpr char kUncarried[] = "\"&'*;<>?^`|";

std::string Refusal(const std::u16string& name, const std::string& what) {
  return "the name " + Quoted(name) + " holds " + what +
         ", which Make or Ninja would read as something other than this name; exclude it (--exclude) "
         "or pack without --depfile";
}

// Why no escaping carries the name through both tools, or empty.
std::string WhyNotCarried(const std::u16string& name, const std::string& bytes) {
  if (name.find_first_of(u"\r\n") != std::u16string::npos) {
    return "the name " + Quoted(name) + " holds a line break, which a dependency file cannot hold";
  }
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) return Refusal(name, "a control character (a tab or such)");
    if (std::string(kUncarried).find(c) != std::string::npos) return Refusal(name, std::string("'") + c + "'");
    // Make takes "a=b" for a variable and '%' for a pattern.
    if (c == '=' || c == '%') return Refusal(name, std::string("'") + c + "'");
  }
  const size_t open = bytes.find('[');
  if (open != std::string::npos && bytes.find(']', open) != std::string::npos) {
    return Refusal(name, "'[' and ']', a pattern Make expands to other files,");
  }
  if (!bytes.empty() && bytes.back() == ')' && bytes.find('(') != std::string::npos) {
    return Refusal(name, "'(' and a closing ')' at its end, Make's form for a library member,");
  }
  if (!bytes.empty() && bytes.back() == ' ') return Refusal(name, "a space at its end");
  return {};
}

bool IsDriveColon(const std::string& bytes, size_t at) {
  return kFoldCaseInPaths && at == 1 && ((bytes[0] | 0x20) >= 'a' && (bytes[0] | 0x20) <= 'z');
}

}  // namespace

bool EscapeDepName(const std::u16string& name, std::string& escaped, std::string& refusal, bool prerequisite) {
  escaped.clear();
  std::string bytes = Utf16ToUtf8(name);
  refusal = WhyNotCarried(name, bytes);
  if (!refusal.empty()) return false;
  // Make and Ninja read backslashes before '#' and ':' differently; Windows
  // takes '/' as well, so its separators never meet them.
  if (kFoldCaseInPaths && prerequisite) {
    for (char& c : bytes) c = c == '\\' ? '/' : c;
  }
  size_t backslashes = 0;  // a run not yet written: what follows decides its count
  for (size_t i = 0; i < bytes.size(); ++i) {
    const char c = bytes[i];
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    const bool colon = c == ':' && !IsDriveColon(bytes, i);
    if (backslashes > 0 && (c == '#' || colon)) {
      refusal = Refusal(name, std::string("a backslash before '") + c + "'");
      return false;
    }
    if (c == ' ') {
      // 2N+1 backslashes and a space read back as N and a space.
      escaped.append(2 * backslashes + 1, '\\');
    } else if (c == '#' || colon) {
      escaped += '\\';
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
  if (!EscapeDepName(target, name, refusal, false)) return false;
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
