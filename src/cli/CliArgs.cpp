/*
 * Turns the argument list into a CliArgs, or into one message about the first thing wrong.
 * ParseCliArgs makes a Parser for a single run: it settles the command, walks the remaining
 * arguments handing options to Option, and gives the collected plain arguments to Positional. A
 * shared cursor, next, lets an option take the following argument as its value. Checks that need
 * the whole line, such as a missing output, wait until the walk has ended.
 */
#include "cli/CliArgs.h"

#include "cli/PathText.h"
#include "platform/Text.h"

namespace tarnwick {

const char* const kUsage =
    "usage:\n"
    "  tarnwick-cli pack ROOT -o OUT.pak [PATH...] [@LISTFILE] [--exclude GLOB]... [--dry-run]\n"
    "                    [--password-stdin] [--if-changed] [--depfile FILE]\n"
    "  tarnwick-cli list PAK [--json]\n"
    "  tarnwick-cli verify PAK\n"
    "  tarnwick-cli extract PAK -C DIR [NAME...] [--force]\n"
    "  tarnwick-cli diff OLD NEW [--exclude GLOB]... [--json]\n"
    "  tarnwick-cli COMMAND --help    that command's options\n"
    "  tarnwick-cli --version\n"
    "exit codes: 0 done, 1 bad input, 2 I/O failure, 3 a source changed while packing;\n"
    "  diff: 0 same, 1 different, 2 trouble\n";

namespace {

// Lives for one call and only refers to the caller's arguments and results. The cursor starts at 1
// because args[0] is the command.
struct Parser {
  const std::vector<std::u16string>& args;
  CliArgs& out;
  std::string& error;
  size_t next = 1;

  // Returns false so that a check can report and stop in one statement, as in "return Fail(...)".
  bool Fail(const std::string& message) {
    error = message;
    return false;
  }

  // A name decoded with substitutes would be another name: refuse it.
  bool WellFormed(const char* what, const std::u16string& value) {
    if (IsWellFormedText(value)) return true;
    return Fail(std::string(what) + " " + ShowText(value) + " is not valid " + kArgumentEncoding);
  }

  // "-x VALUE", "--name VALUE" or "--name=VALUE".
  bool TakeValue(const std::u16string& arg, const std::u16string& shortName, const std::u16string& longName,
                 std::u16string& value, bool& matched) {
    // Two answers: the return value is false only on an error, while matched tells whether arg was
    // this option. Callers must test the return value first, since matched is also true when the
    // value is missing or empty.
    matched = true;
    // For "--exclude=*.tmp" the first 10 characters equal "--exclude=", and the value is the rest,
    // "*.tmp". The short form has no "=" spelling.
    if (arg.compare(0, longName.size() + 1, longName + u"=") == 0) {
      value = arg.substr(longName.size() + 1);
    } else if (arg == longName || (!shortName.empty() && arg == shortName)) {
      if (next >= args.size()) return Fail(Utf16ToUtf8(arg) + " needs a value");
      // The next argument is taken whatever it looks like, so "-o --dry-run" names an output
      // called "--dry-run".
      value = args[next++];
    } else {
      matched = false;
      return true;
    }
    if (value.empty()) {
      // A value was given, an empty one: say that, not that it is missing.
      return Fail(Utf16ToUtf8(longName) + " was given an empty value" +
                  (longName == u"--exclude" ? "; an empty pattern matches nothing" : ""));
    }
    return true;
  }

  // The command must be known before the loop, because Option decides by it which options exist.
  // Plain arguments are only gathered here, so options may stand before, between or after them.
  bool Run() {
    if (args.empty()) return Fail("no command given");
    const std::u16string& command = args[0];
    if (command == u"help" || command == u"-h" || command == u"--help") {
      out.command = CliCommand::Help;
      return true;
    }
    if (command == u"pack") {
      out.command = CliCommand::Pack;
    } else if (command == u"list") {
      out.command = CliCommand::List;
    } else if (command == u"verify") {
      out.command = CliCommand::Verify;
    } else if (command == u"extract") {
      out.command = CliCommand::Extract;
    } else if (command == u"diff") {
      out.command = CliCommand::Diff;
    } else {
      return Fail("unknown command " + ShowText(command));
    }

    std::vector<std::u16string> positional;
    bool optionsEnded = false;
    while (next < args.size()) {
      const std::u16string arg = args[next++];
      // A lone "-" is a plain argument, and so is an empty one; testing for empty first keeps
      // arg[0] from being read as an option's dash. After "--" everything is plain.
      if (optionsEnded || arg.empty() || arg[0] != u'-' || arg == u"-") {
        positional.push_back(arg);
        continue;
      }
      if (arg == u"--") {
        optionsEnded = true;
        continue;
      }
      if (!Option(arg)) return false;
    }
    return Positional(positional);
  }

  bool Option(const std::u16string& arg) {
    const CliCommand c = out.command;
    bool matched = false;
    std::u16string value;
    if (c == CliCommand::Pack) {
      if (!TakeValue(arg, u"-o", u"--output", out.output, matched)) return false;
      if (matched) {
        if (!WellFormed("the output -o", out.output)) return false;
        // "newout/" names a folder; packing into a file "newout" is a guess.
        const char16_t last = out.output.back();
        if (out.output != u"-" && (last == u'/' || (kFoldCaseInPaths && last == u'\\'))) {
          return Fail("the output -o " + Quoted(out.output) +
                      " ends with a separator, so it names a folder; name the package file");
        }
        return true;
      }
      if (!TakeValue(arg, u"", u"--exclude", value, matched)) return false;
      if (matched) {
        out.excludes.push_back(value);
        return true;
      }
      // The assignment's value is true, which is also the answer for success; the switches below
      // work the same way.
      if (arg == u"--dry-run") return out.dryRun = true;
      if (arg == u"--password-stdin") return out.passwordStdin = true;
      if (arg == u"--if-changed") return out.ifChanged = true;
      if (!TakeValue(arg, u"", u"--depfile", out.depfile, matched)) return false;
      if (matched) return WellFormed("the --depfile", out.depfile);
    }
    if (c == CliCommand::Diff) {
      if (!TakeValue(arg, u"", u"--exclude", value, matched)) return false;
      if (matched) {
        out.excludes.push_back(value);
        return true;
      }
      if (arg == u"--json") return out.json = true;
    }
    if (c == CliCommand::List && arg == u"--json") return out.json = true;
    if (c == CliCommand::Extract) {
      if (!TakeValue(arg, u"-C", u"--directory", out.directory, matched)) return false;
      if (matched) return WellFormed("the folder -C", out.directory);
      if (arg == u"--force") return out.force = true;
    }
    // Also reached by an option that belongs to another command: "verify --json" ends here.
    return Fail("unknown option " + ShowText(arg) + " for " + ShowText(args[0]));
  }

  // Runs after all options are read, so it can tell that a required one never came: an empty
  // output or directory means not given, as TakeValue refuses empty values.
  bool Positional(const std::vector<std::u16string>& positional) {
    switch (out.command) {
      case CliCommand::Pack:
        if (positional.empty()) return Fail("pack needs a ROOT folder");
        if (out.output.empty()) return Fail("pack needs -o OUT.pak");
        out.root = positional[0];
        if (!WellFormed("the root", out.root)) return false;
        for (size_t k = 1; k < positional.size(); ++k) {
          const std::u16string& item = positional[k];
          // "@files.txt" becomes the list file "files.txt"; a bare "@" is too short for that and
          // stays a path.
          if (item.size() > 1 && item[0] == u'@') {
            if (!WellFormed("the list file", item.substr(1))) return false;
            out.listFiles.push_back(item.substr(1));
          } else {
            if (!WellFormed("the path", item)) return false;
            out.paths.push_back(item);
          }
        }
        // When both options accompany --dry-run, the message names --if-changed alone.
        if (out.dryRun && (out.ifChanged || !out.depfile.empty())) {
          return Fail(std::string(out.ifChanged ? "--if-changed" : "--depfile") + " and --dry-run do not go together");
        }
        return true;
      case CliCommand::List:
      case CliCommand::Verify:
        if (positional.size() != 1) return Fail(Utf16ToUtf8(args[0]) + " takes one package");
        out.package = positional[0];
        return WellFormed("the package", out.package);
      case CliCommand::Extract:
        if (positional.empty()) return Fail("extract needs a package");
        if (out.directory.empty()) return Fail("extract needs -C DIR");
        out.package = positional[0];
        if (!WellFormed("the package", out.package)) return false;
        for (size_t k = 1; k < positional.size(); ++k) {
          if (!WellFormed("the name", positional[k])) return false;
        }
        // The first argument is the package, the others are entry names; with no others, paths
        // stays empty.
        out.paths.assign(positional.begin() + 1, positional.end());
        return true;
      case CliCommand::Diff:
        if (positional.size() != 2) return Fail("diff takes two sides, OLD and NEW, each a package or a folder");
        out.package = positional[0];
        out.newSide = positional[1];
        return WellFormed("the old side", out.package) && WellFormed("the new side", out.newSide);
      case CliCommand::Help:
        return true;
    }
    return true;
  }
};

}  // namespace

// Clears out and error first, so nothing from an earlier call remains. After a failure out may be
// partly filled and only error is meaningful.
bool ParseCliArgs(const std::vector<std::u16string>& args, CliArgs& out, std::string& error) {
  out = CliArgs();
  error.clear();
  return Parser{args, out, error}.Run();
}

}  // namespace tarnwick
