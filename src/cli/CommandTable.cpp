/*
 * Describes every command of the tool in one table: its arguments, options, help, bad-argument
 * exit code and the function that runs it. Small builders fill the option and argument records,
 * and MakeCommands assembles them into specs. The general usage and each command's help are
 * generated from those specs, so a change to the table shows in both. Table and usage are built on
 * first use and then kept unchanged, which lets callers hold references and pointers into them.
 */
#include "cli/CommandTable.h"

#include "cli/Commands.h"
#include "cli/common/PathText.h"
#include "platform/Text.h"

namespace tarnwick {

namespace {

// The flag is a pointer to a member of CliArgs, not to a particular object, so the one constant
// table can serve any CliArgs.
CliOption Switch(const char16_t* longName, bool CliArgs::*flag, const char* help) {
  CliOption option;
  option.longName = longName;
  option.flag = flag;
  option.help = help;
  return option;
}

// An option with a value that goes into a single string field. A long-only option passes u"" as
// shortName, as --depfile does, and the help then leaves out the short form.
CliOption Value(const char16_t* shortName, const char16_t* longName, const char* valueName,
                std::u16string CliArgs::*value, const char* checkedAs, const char* help) {
  CliOption option;
  option.shortName = shortName;
  option.longName = longName;
  option.valueName = valueName;
  option.value = value;
  option.checkedAs = checkedAs;
  option.help = help;
  return option;
}

// Works on its own copy and returns it, so it can wrap another builder's result in place, as
// PackOutput and extract's -C do. The message is the whole sentence for the case that the option
// is absent.
CliOption Required(CliOption option, const char* missing) {
  option.missing = missing;
  return option;
}

// Uses values, a list field, where Value uses the single-string field. Shared by pack and diff,
// which differ only in the help text.
CliOption Exclude(const char* help) {
  CliOption option;
  option.longName = u"--exclude";
  option.valueName = "GLOB";
  option.values = &CliArgs::excludes;
  option.emptyNote = "; an empty pattern matches nothing";
  option.help = help;
  return option;
}

// One argument stored in a string field. Without help it still belongs to the command but gets no
// row in the help, as with PAK of verify.
CliArgument One(const char* name, const char* checkedAs, std::u16string CliArgs::*field,
                const char* help = nullptr) {
  CliArgument argument;
  argument.name = name;
  argument.checkedAs = checkedAs;
  argument.one = field;
  argument.help = help;
  return argument;
}

// Arguments collected in a list field. The prefix marks a special kind: pack keeps plain paths in
// one list and those starting with "@" in another.
CliArgument Rest(const char* name, const char* checkedAs, std::vector<std::u16string> CliArgs::*field,
                 const char* help, const char16_t* prefix = u"") {
  CliArgument argument;
  argument.name = name;
  argument.checkedAs = checkedAs;
  argument.rest = field;
  argument.help = help;
  argument.prefix = prefix;
  return argument;
}

// "newout/" names a folder; packing into a file "newout" is a guess.
std::string RefuseFolderOutput(const std::u16string& output) {
  // The output must not be empty, as back() has no last character to return then.
  const char16_t last = output.back();
  if (output != u"-" && (last == u'/' || (kFoldCaseInPaths && last == u'\\'))) {
    return "the output -o " + Quoted(output) + " ends with a separator, so it names a folder; name the package file";
  }
  return {};
}

// The refusing functions share one convention: an empty string means accepted, any other is the
// message to show. This one sees the whole CliArgs because the conflict lies between options; with
// both conflicting options given, it names --if-changed.
std::string RefusePackCombination(const CliArgs& args) {
  if (args.dryRun && (args.ifChanged || !args.depfile.empty())) {
    return std::string(args.ifChanged ? "--if-changed" : "--depfile") + " and --dry-run do not go together";
  }
  return {};
}

CliOption PatchOf() {
  CliOption option;
  option.longName = u"--patch-of";
  option.valueName = "BASE.pak";
  option.values = &CliArgs::patchOf;
  option.help =
      "pack only what is new or differs from BASE.pak (bytes compared\n"
      "unscrambled); given again, each base goes over the ones before";
  return option;
}

// A row of the help alone: the parser takes nothing into it.
CliArgument HelpRow(const char* name, const char* help) {
  CliArgument argument;
  argument.name = name;
  argument.help = help;
  return argument;
}

// The first argument is held in package and further ones in paths. So "list a.pak b.pak" leaves
// b.pak in paths and is refused, while the same line with --mounted passes.
std::string RefuseListCombination(const CliArgs& args) {
  if (!args.mounted && !args.paths.empty()) return "list takes one package; list --mounted takes several";
  return {};
}

// All of cat's arguments share one list, sources first and the entry's name last, so two is the
// least that works: "cat base.pak" has one and is refused.
std::string RefuseCatCombination(const CliArgs& args) {
  if (args.paths.size() < 2) return "cat needs a package or folder, then the NAME of an entry";
  return {};
}

// Adds the folder check to an otherwise ordinary required option; the check belongs to this option
// alone, unlike the combination checks, which belong to a command.
CliOption PackOutput() {
  CliOption option = Required(
      Value(u"-o", u"--output", "OUT.pak", &CliArgs::output, "the output -o",
            "the package, written beside and moved over it once complete;\n"
            "- (or /dev/stdout) streams it to standard output"),
      "pack needs -o OUT.pak");
  option.refuse = RefuseFolderOutput;
  return option;
}

const char kJsonHelp[] = "the same as one JSON object";

// Each spec is filled by position: name, synopsis lines, description, arguments, message for
// missing arguments, options, combination check, closing help text, exit code for bad arguments,
// function to run. A new item must keep that order. The commands appear in the usage in the order
// they are added here.
std::vector<CliCommandSpec> MakeCommands() {
  std::vector<CliCommandSpec> commands;
  commands.push_back({
      u"pack",
      {"pack ROOT -o OUT.pak [PATH...] [@LISTFILE] [--exclude GLOB]... [--dry-run]",
        "[--password-stdin [--allow-empty-password]] [--if-changed] [--depfile FILE]",
        "[--patch-of BASE.pak]..."},
      "Packs files below ROOT into OUT.pak; stored names are their paths below ROOT.\n",
      {One("ROOT", "the root", &CliArgs::root, "the game's root folder"),
       Rest("PATH...", "the path", &CliArgs::paths,
            "files and folders to pack, relative to ROOT or absolute below it\n"
            "(all of ROOT when none is named)"),
       Rest("@LISTFILE", "the list file", &CliArgs::listFiles,
            "a UTF-8 file naming one path a line; blank and # lines are skipped", u"@")},
      "pack needs a ROOT folder",
      {PackOutput(),
       Exclude("leave out matching files and folders: * and ? within a part,\n"
               "** across parts; without a / it is tried on every name;\n"
               "a trailing / takes folders only; [c] is the character c"),
       Switch(u"--dry-run", &CliArgs::dryRun, "print what would be packed and the problems seen; write nothing"),
       Switch(u"--password-stdin", &CliArgs::passwordStdin,
              "the password is the first line of standard input\n"
              "(otherwise it is typed twice at a prompt that does not echo)"),
       Switch(u"--allow-empty-password", &CliArgs::allowEmptyPassword,
              "take an empty line from --password-stdin as the password\n"
              "(key 0: the data is stored unscrambled); refused without it"),
       Switch(u"--if-changed", &CliArgs::ifChanged,
              "when OUT.pak already holds byte for byte what this pack would\n"
              "write, leave it untouched (same file, same time) and say so"),
       Value(u"", u"--depfile", "FILE", &CliArgs::depfile, "the --depfile",
             "write a Make/Ninja dependency file: OUT.pak, then every file\n"
             "packed, folder walked and list file read; also when\n"
             "--if-changed finds nothing to do"),
       PatchOf()},
      RefusePackCombination,
      "",
      kExitBadInput,
      RunPack,
  });
  // PAK is the single package and any further sources go to paths; RefuseListCombination allows
  // those only with --mounted.
  commands.push_back({
      u"list",
      {"list PAK [--json]", "[--mounted PAK_OR_FOLDER...]"},
      "Prints the package's key and entry count, then name, size and offset of each entry.\n"
      "With --mounted, the tree the packages and folders make mounted in the order given\n"
      "(the last wins): name, size and the mount providing it, by name.\n",
      {One("PAK", "the package", &CliArgs::package),
       Rest("PAK_OR_FOLDER...", "the package or folder", &CliArgs::paths,
            "with --mounted, more packages and folders, each over the ones before")},
      "list takes one package",
      {Switch(u"--json", &CliArgs::json, kJsonHelp),
       Switch(u"--mounted", &CliArgs::mounted, "list the merged tree, with the mount providing each name")},
      RefuseListCombination,
      "",
      kExitBadInput,
      RunList,
  });
  // The null pointer stands where other commands have a combination check: verify has no options
  // that could conflict.
  commands.push_back({
      u"verify",
      {"verify PAK"},
      "Checks every rule of the package format and names the first defect.\n",
      {One("PAK", "the package", &CliArgs::package)},
      "verify takes one package",
      {},
      nullptr,
      "",
      kExitBadInput,
      RunVerify,
  });
  commands.push_back({
      u"extract",
      {"extract PAK -C DIR [NAME...] [--force]"},
      "Checks the whole package, then writes its entries (or the named ones) below DIR.\n",
      {One("PAK", "the package", &CliArgs::package),
       Rest("NAME...", "the name", &CliArgs::paths, "entries to extract, with \\ or /")},
      "extract needs a package",
      {Required(Value(u"-C", u"--directory", "DIR", &CliArgs::directory, "the folder -C", "where to write them"),
                "extract needs -C DIR"),
       Switch(u"--force", &CliArgs::force, "replace files that are already there")},
      nullptr,
      "",
      kExitBadInput,
      RunExtract,
  });
  commands.push_back({
      u"diff",
      {"diff OLD NEW [--exclude GLOB]... [--json]"},
      "Compares two sides, each a package or a folder (what pack FOLDER would store),\n"
      "entry by entry on their unscrambled bytes. One line per difference, by stored name:\n"
      "added NAME, removed NAME, changed NAME (sizes when they differ), duplicate NAME;\n"
      "between two packages also a line when the keys differ or the order of names does.\n",
      {One("OLD", "the old side", &CliArgs::package), One("NEW", "the new side", &CliArgs::newSide)},
      "diff takes two sides, OLD and NEW, each a package or a folder",
      {Exclude("leave matching files out of a folder side, as pack does"), Switch(u"--json", &CliArgs::json, kJsonHelp)},
      nullptr,
      "exit codes: 0 same, 1 different, 2 trouble (a side missing or broken, a bad argument)\n",
      // diff answers as cmp does: 1 says the sides differ, so trouble is 2.
      kExitDiffTrouble,
      RunDiff,
  });
  commands.push_back({
      u"cat",
      {"cat PAK_OR_FOLDER... NAME [--ignore-case]"},
      "Writes one entry's bytes to standard output, looked up through the packages and\n"
      "folders mounted in the order given: the last that holds NAME provides it.\n",
      {Rest("PAK_OR_FOLDER...", "the argument", &CliArgs::paths, "packages and folders, each over the ones before"),
       HelpRow("NAME", "the entry, with \\ or /")},
      "cat needs a package or folder, then the NAME of an entry",
      {Switch(u"--ignore-case", &CliArgs::ignoreCase, "match ASCII letters of either case")},
      RefuseCatCombination,
      "",
      kExitBadInput,
      RunCat,
  });
  return commands;
}

// Two columns: the name from the third, its help from the twenty-fifth.
void AddHelpRow(std::string& text, const std::string& name, const std::string& help) {
  // With the two leading spaces, 22 puts the help in the twenty-fifth column: "-h, --help" has 10
  // characters and gets 12 spaces. A name of 22 or more, such as "--allow-empty-password", gets a
  // single space so that it never touches its help.
  constexpr size_t kNameWidth = 22;
  text += "  " + name + std::string(name.size() < kNameWidth ? kNameWidth - name.size() : 1, ' ');
  size_t start = 0;
  // Each turn writes one line of help. Only the first, with start at 0, follows the name; the
  // later ones are indented by 24 spaces. The help must not be empty, since the row's line end is
  // written in here.
  while (start < help.size()) {
    size_t end = help.find('\n', start);
    if (end == std::string::npos) end = help.size();
    if (start) text += std::string(2 + kNameWidth, ' ');
    text += help.substr(start, end - start) + "\n";
    start = end + 1;
  }
}

// The synopsis after prefix, its later lines below the first argument.
void AddSynopsis(std::string& text, const std::string& prefix, const CliCommandSpec& command) {
  // For "  tarnwick-cli " and pack this is 15 + 4 + 1 = 20 spaces, which puts later synopsis lines
  // right below ROOT. The synopsis text itself repeats the command's name, so prefix must not
  // contain it.
  const std::string indent(prefix.size() + Utf16ToUtf8(command.name).size() + 1, ' ');
  for (size_t i = 0; i < command.synopsis.size(); ++i) text += (i ? indent : prefix) + command.synopsis[i] + "\n";
}

std::string MakeUsage() {
  std::string text = "usage:\n";
  // Calls CliCommands, which builds the table if nothing has yet, so no set-up call is needed
  // before asking for the usage.
  for (const CliCommandSpec& command : CliCommands()) AddSynopsis(text, "  tarnwick-cli ", command);
  text +=
      "  tarnwick-cli COMMAND --help    that command's options\n"
      "  tarnwick-cli --version\n"
      "exit codes: 0 done, 1 bad input, 2 I/O failure, 3 a source changed while packing;\n"
      "  diff: 0 same, 1 different, 2 trouble\n";
  return text;
}

}  // namespace

// The local static is built once, on the first call, even when threads race for it. The vector
// never changes afterwards, which keeps the pointers from FindCliCommand valid; making it
// modifiable would break that.
const std::vector<CliCommandSpec>& CliCommands() {
  static const std::vector<CliCommandSpec> commands = MakeCommands();
  return commands;
}

// Exact, case-sensitive match. Null covers words that are not in the table, "help" and "--version"
// among them, so callers must test the result before using it.
const CliCommandSpec* FindCliCommand(const std::u16string& name) {
  for (const CliCommandSpec& command : CliCommands()) {
    if (name == command.name) return &command;
  }
  return nullptr;
}

const std::string& CliUsage() {
  static const std::string usage = MakeUsage();
  return usage;
}

// Puts the parts in a fixed order: synopsis, description, arguments, options, the -h row, then any
// closing text such as diff's exit codes.
std::string CommandHelp(const CliCommandSpec& command) {
  std::string text;
  AddSynopsis(text, "usage: tarnwick-cli ", command);
  text += command.about;
  for (const CliArgument& argument : command.arguments) {
    // Skips arguments without help, which the synopsis already shows; AddHelpRow takes a
    // std::string, and making one from a null pointer is not allowed.
    if (argument.help) AddHelpRow(text, argument.name, argument.help);
  }
  for (const CliOption& option : command.options) {
    // Builds names such as "-o, --output OUT.pak"; the comma appears only when there is a short
    // name, and the value's name only when the option takes one.
    std::string name = Utf16ToUtf8(option.shortName);
    if (!name.empty()) name += ", ";
    name += Utf16ToUtf8(option.longName);
    if (option.valueName) name += std::string(" ") + option.valueName;
    AddHelpRow(text, name, option.help);
  }
  // Added to every command here because no spec lists -h; RunCommand answers it before the
  // arguments are parsed.
  AddHelpRow(text, "-h, --help", "print this help");
  return text + command.helpEnd;
}

}  // namespace tarnwick
