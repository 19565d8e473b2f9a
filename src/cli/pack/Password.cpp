/*
 * Gets the packing password by one of two routes, a line of standard input or two matching hidden
 * prompts, then cuts it to the length that counts. A refusal returns false with error set;
 * password may already hold text by then, so use it only after true.
 */
#include "cli/pack/Password.h"

#include "platform/Text.h"

namespace tarnwick {

bool ObtainPassword(Console& console, bool fromInput, bool allowEmpty, std::u16string& password, std::string& error) {
  if (fromInput) {
    std::string line;
    if (!console.ReadInputLine(line)) {
      error = "--password-stdin: standard input holds no line";
      return false;
    }
    // Decoded with substitutes, different passwords would give one key.
    if (!Utf8ToUtf16Strict(line, password)) {
      error = "--password-stdin: the password is not valid UTF-8";
      return false;
    }
    if (password.empty() && !allowEmpty) {
      error = "--password-stdin: the password is an empty line (an unset variable?); "
              "give --allow-empty-password to pack unscrambled on purpose";
      return false;
    }
  } else {
    std::u16string again;
    if (!console.AskHidden("Password: ", password) || !console.AskHidden("Password again: ", again)) {
      error = "no terminal to ask for the password on; use --password-stdin";
      return false;
    }
    // Compared before the cut, so entries that differ only past unit 31 are refused. Two empty
    // entries match and pass: allowEmpty is not consulted here.
    if (password != again) {
      error = "the two passwords differ";
      return false;
    }
  }
  if (password.size() > kPasswordUnits) {
    password.resize(kPasswordUnits);
    console.Err("tarnwick-cli: warning: only the first 31 UTF-16 units of the password count, as in the dialog\n");
  }
  return true;
}

}  // namespace tarnwick
