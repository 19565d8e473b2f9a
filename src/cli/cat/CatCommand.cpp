// cat: one entry's bytes, looked up through packages and folders mounted as
// an engine mounts them, so a patch can be checked without extracting.
#include <algorithm>
#include <vector>

#include "cli/Commands.h"
#include "cli/common/JsonText.h"
#include "cli/common/MountPaths.h"
#include "cli/common/PathText.h"
#include "pack/PackageWriter.h"
#include "platform/Text.h"

namespace tarnwick {

namespace {

// A part no lookup can match, which "not found" alone would leave a puzzle.
bool HasEmptyOrDotPart(const std::u16string& name) {
  size_t start = 0;
  for (;;) {
    size_t end = name.find_first_of(u"/\\", start);
    if (end == std::u16string::npos) end = name.size();
    const std::u16string part = name.substr(start, end - start);
    if (part.empty() || part == u"." || part == u"..") return true;
    if (end == name.size()) return false;
    start = end + 1;
  }
}

}  // namespace

ExitCode RunCat(const CliArgs& args, Console& console) {
  const std::u16string& name = args.paths.back();
  const std::vector<std::u16string> paths(args.paths.begin(), args.paths.end() - 1);
  // Checked first, so that nothing is read for bytes that would not be shown.
  if (console.OutIsTerminal()) {
    Complain(console, "standard output is a terminal; redirect it to a file or pipe");
    return kExitBadInput;
  }
  pak::Mounts mounts;
  std::vector<std::string> mountedAs;
  if (const ExitCode code = MountPaths(paths, mounts, mountedAs, console)) return code;

  const pak::Mounts::Found found = mounts.Find(Utf16ToUtf8(name), args.ignoreCase);
  if (!found) {
    Complain(console, "no package or folder given holds the entry " + QuotedName(name) +
                          (HasEmptyOrDotPart(name) ? " (a name with an empty, '.' or '..' part is none)" : ""));
    return kExitBadInput;
  }
  std::vector<uint8_t> chunk(kCopyChunkSize);
  const uint64_t size = static_cast<uint64_t>(found.size);
  for (uint64_t done = 0; done < size;) {
    const size_t n = static_cast<size_t>(std::min<uint64_t>(size - done, chunk.size()));
    if (!mounts.Read(found, done, chunk.data(), n)) {
      Complain(console, "reading " + QuotedName(name) + " from " + Quoted(GivenPath(paths, mountedAs, found)) +
                            " failed" + (found.entry < 0 ? " (the file changed, or went)" : ""));
      return kExitIoFailure;
    }
    console.Out(std::string(reinterpret_cast<const char*>(chunk.data()), n));
    done += n;
  }
  return kExitOk;
}

}  // namespace tarnwick
