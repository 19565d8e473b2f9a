/*
 * Holds the help text of each command as a fixed string and decides whether the arguments ask for
 * one. CommandHelp maps a command's name to its text, and AsksForCommandHelp uses the same lookup
 * to tell a command from anything else. A caller can therefore pass args[0] to CommandHelp after a
 * true answer and get a text, not null. The version line is built separately from the version
 * macro.
 */
#include "cli/CommandHelp.h"

#include "TarnwickVersion.h"

namespace tarnwick {

namespace {

// Laid out by hand: names start in the third column and their help in the twenty-fifth, with
// continuation lines indented by 24 spaces. A changed option needs its line edited here as well as
// in the parser and the usage text.
const char kPackHelp[] =
    "usage: tarnwick-cli pack ROOT -o OUT.pak [PATH...] [@LISTFILE] [--exclude GLOB]... [--dry-run]\n"
    "                         [--password-stdin] [--if-changed] [--depfile FILE]\n"
    "Packs files below ROOT into OUT.pak; stored names are their paths below ROOT.\n"
    "  ROOT                  the game's root folder\n"
    "  PATH...               files and folders to pack, relative to ROOT or absolute below it\n"
    "                        (all of ROOT when none is named)\n"
    "  @LISTFILE             a UTF-8 file naming one path a line; blank and # lines are skipped\n"
    "  -o, --output OUT.pak  the package, written beside and moved over it once complete;\n"
    "                        - (or /dev/stdout) streams it to standard output\n"
    "  --exclude GLOB        leave out matching files and folders: * and ? within a part,\n"
    "                        ** across parts; without a / it is tried on every name;\n"
    "                        a trailing / takes folders only; [c] is the character c\n"
    "  --dry-run             print what would be packed and the problems seen; write nothing\n"
    "  --password-stdin      the password is the first line of standard input\n"
    "                        (otherwise it is typed twice at a prompt that does not echo)\n"
    "  --if-changed          when OUT.pak already holds byte for byte what this pack would\n"
    "                        write, leave it untouched (same file, same time) and say so\n"
    "  --depfile FILE        write a Make/Ninja dependency file: OUT.pak, then every file\n"
    "                        packed, folder walked and list file read; also when\n"
    "                        --if-changed finds nothing to do\n"
    "  -h, --help            print this help\n";

const char kListHelp[] =
    "usage: tarnwick-cli list PAK [--json]\n"
    "Prints the package's key and entry count, then name, size and offset of each entry.\n"
    "  --json                the same as one JSON object\n"
    "  -h, --help            print this help\n";

const char kVerifyHelp[] =
    "usage: tarnwick-cli verify PAK\n"
    "Checks every rule of the package format and names the first defect.\n"
    "  -h, --help            print this help\n";

const char kExtractHelp[] =
    "usage: tarnwick-cli extract PAK -C DIR [NAME...] [--force]\n"
    "Checks the whole package, then writes its entries (or the named ones) below DIR.\n"
    "  NAME...               entries to extract, with \\ or /\n"
    "  -C, --directory DIR   where to write them\n"
    "  --force               replace files that are already there\n"
    "  -h, --help            print this help\n";

// Ends with its own exit codes because 1 is an answer here, that the sides differ, where the other
// commands use 1 for bad input.
const char kDiffHelp[] =
    "usage: tarnwick-cli diff OLD NEW [--exclude GLOB]... [--json]\n"
    "Compares two sides, each a package or a folder (what pack FOLDER would store),\n"
    "entry by entry on their unscrambled bytes. One line per difference, by stored name:\n"
    "added NAME, removed NAME, changed NAME (sizes when they differ), duplicate NAME;\n"
    "between two packages also a line when the keys differ or the order of names does.\n"
    "  --exclude GLOB        leave matching files out of a folder side, as pack does\n"
    "  --json                the same as one JSON object\n"
    "  -h, --help            print this help\n"
    "exit codes: 0 same, 1 different, 2 trouble (a side missing or broken, a bad argument)\n";

}  // namespace

// The match is exact and case-sensitive. A new command needs a line here too: without it, "COMMAND
// --help" is not recognized as a request for help.
const char* CommandHelp(const std::u16string& command) {
  if (command == u"pack") return kPackHelp;
  if (command == u"list") return kListHelp;
  if (command == u"verify") return kVerifyHelp;
  if (command == u"extract") return kExtractHelp;
  if (command == u"diff") return kDiffHelp;
  return nullptr;
}

bool AsksForCommandHelp(const std::vector<std::u16string>& args) {
  if (args.empty() || !CommandHelp(args[0])) return false;
  // The scan starts after the command and knows nothing of options that take values, so "pack ROOT
  // -o --help" counts as asking for help. "pack ROOT -- --help" does not, because the loop stops
  // at "--".
  for (size_t i = 1; i < args.size() && args[i] != u"--"; ++i) {
    if (args[i] == u"-h" || args[i] == u"--help") return true;
  }
  return false;
}

// Starting from a std::string makes each + a string concatenation; two bare literals could not be
// added.
std::string VersionLine() { return std::string("tarnwick-cli ") + TARNWICK_VERSION + "\n"; }

}  // namespace tarnwick
