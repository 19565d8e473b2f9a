/*
 * Turns the argument words into a filled CliArgs, reaching each field through member pointers in
 * the command's table entry rather than by name. One pass takes options as they come and sets the
 * other words aside; these are dealt out to their fields only after the last word, when their
 * number is known. The first refusal sets the error and ends the parse with false, so out may then
 * be partly filled.
 */
#include "cli/ParseArgs.h"

#include "cli/CommandTable.h"
#include "cli/common/PathText.h"
#include "platform/Text.h"

namespace tarnwick {

namespace {

struct Parser {
  const std::vector<std::u16string>& args;
  CliArgs& out;
  std::string& error;
  size_t next = 1;

  bool Fail(const std::string& message) {
    error = message;
    return false;
  }

  // A name decoded with substitutes would be another name: refuse it.
  bool WellFormed(const char* what, const std::u16string& value) {
    if (IsWellFormedText(value)) return true;
    return Fail(std::string(what) + " " + Quoted(value) + " is not valid " + kArgumentEncoding);
  }

  // "-x VALUE", "--name VALUE" or "--name=VALUE".
  bool TakeValue(const std::u16string& arg, const CliOption& option, std::u16string& value, bool& matched) {
    // False means a refusal with the error set; true with matched left false means the word is not
    // this option and the next one may be tried.
    const std::u16string longName = option.longName;
    const std::u16string shortName = option.shortName;
    matched = true;
    // The split is at the '=' right after the name, so "--name=a=b" gives "a=b".
    if (arg.compare(0, longName.size() + 1, longName + u"=") == 0) {
      value = arg.substr(longName.size() + 1);
    } else if (arg == longName || (!shortName.empty() && arg == shortName)) {
      if (next >= args.size()) return Fail(Utf16ToUtf8(arg) + " needs a value");
      // The next word is taken whatever it looks like, even one starting with '-', and Run's loop
      // goes on after it.
      value = args[next++];
    } else {
      matched = false;
      return true;
    }
    // A value was given, an empty one: say that, not that it is missing.
    if (value.empty()) return Fail(Utf16ToUtf8(longName) + " was given an empty value" + option.emptyNote);
    return true;
  }

  bool Run() {
    if (args.empty()) return Fail("no command given");
    const std::u16string& name = args[0];
    if (name == u"help" || name == u"-h" || name == u"--help") {
      out.command = u"help";
      return true;
    }
    const CliCommandSpec* command = FindCliCommand(name);
    if (!command) return Fail("unknown command " + ShowText(name));
    out.command = name;

    std::vector<std::u16string> positional;
    bool optionsEnded = false;
    while (next < args.size()) {
      const std::u16string arg = args[next++];
      // An empty word and a lone "-" are arguments, not options. After "--" every word is, so "--
      // -x" passes "-x".
      if (optionsEnded || arg.empty() || arg[0] != u'-' || arg == u"-") {
        positional.push_back(arg);
        continue;
      }
      if (arg == u"--") {
        optionsEnded = true;
        continue;
      }
      if (!Option(*command, arg)) return false;
    }
    return Positional(*command, positional);
  }

  bool Option(const CliCommandSpec& command, const std::u16string& arg) {
    for (const CliOption& option : command.options) {
      if (option.flag) {
        if (arg != option.longName) continue;
        out.*option.flag = true;
        return true;
      }
      std::u16string value;
      bool matched = false;
      if (!TakeValue(arg, option, value, matched)) return false;
      if (!matched) continue;
      if (option.values) {
        (out.*option.values).push_back(value);
        return true;
      }
      // A repeated option overwrites the field, so the last one wins.
      out.*option.value = value;
      if (option.checkedAs && !WellFormed(option.checkedAs, value)) return false;
      if (option.refuse) {
        const std::string refusal = option.refuse(value);
        if (!refusal.empty()) return Fail(refusal);
      }
      return true;
    }
    return Fail("unknown option " + ShowText(arg) + " for " + ShowText(args[0]));
  }

  bool Positional(const CliCommandSpec& command, const std::vector<std::u16string>& positional) {
    size_t ones = 0;
    bool hasRest = false;
    for (const CliArgument& argument : command.arguments) {
      if (argument.one) ++ones;
      if (argument.rest) hasRest = true;
    }
    if (positional.size() < ones || (!hasRest && positional.size() > ones)) return Fail(command.countRefusal);
    // TakeValue refuses empty values, so an empty field here means the option was not given.
    for (const CliOption& option : command.options) {
      if (option.missing && (out.*option.value).empty()) return Fail(option.missing);
    }
    // k runs on into the rest: with two single arguments and five words, words 0 and 1 fill the
    // fields and words 2 to 4 go to Rest.
    size_t k = 0;
    for (const CliArgument& argument : command.arguments) {
      if (!argument.one) continue;
      out.*argument.one = positional[k++];
      if (!WellFormed(argument.checkedAs, out.*argument.one)) return false;
    }
    for (; k < positional.size(); ++k) {
      if (!Rest(command, positional[k])) return false;
    }
    if (command.refuse) {
      const std::string refusal = command.refuse(out);
      if (!refusal.empty()) return Fail(refusal);
    }
    return true;
  }

  // A word past the single arguments: to the rest whose prefix it starts
  // with, or else to the rest without one.
  bool Rest(const CliCommandSpec& command, const std::u16string& item) {
    // A word equal to a prefix does not count as having it: with prefix "x=", "x=a" is stored as
    // "a", but "x=" goes whole to the plain rest.
    const CliArgument* plain = nullptr;
    for (const CliArgument& argument : command.arguments) {
      if (!argument.rest) continue;
      const std::u16string prefix = argument.prefix;
      if (prefix.empty()) {
        plain = &argument;
      } else if (item.size() > prefix.size() && item.compare(0, prefix.size(), prefix) == 0) {
        return Take(argument, item.substr(prefix.size()));
      }
    }
    // A command that takes a rest needs one with an empty prefix in its table, since a word
    // matching no prefix ends up here.
    return Take(*plain, item);
  }

  bool Take(const CliArgument& argument, const std::u16string& item) {
    if (!WellFormed(argument.checkedAs, item)) return false;
    (out.*argument.rest).push_back(item);
    return true;
  }
};

}  // namespace

bool ParseCliArgs(const std::vector<std::u16string>& args, CliArgs& out, std::string& error) {
  out = CliArgs();
  error.clear();
  return Parser{args, out, error}.Run();
}

}  // namespace tarnwick
