/*
 * Opens a package and sorts what can go wrong into two exit codes: kExitBadInput when the path or
 * the content is no usable package, kExitIoFailure when opening or reading failed. On success the
 * source stays open for the caller to read entries from.
 */
#include "cli/FileSource.h"

#include "cli/Commands.h"
#include "cli/PathText.h"
#include "platform/Text.h"

namespace tarnwick {

ExitCode OpenPackage(const std::u16string& path, bool verify, Console& console, FileSource& source,
                     pak::Directory& directory) {
#ifdef _WIN32
  // The path's UTF-16 units are copied one for one into wchar_t, which is as wide on Windows.
  const bool opened = source.Open(std::filesystem::path(std::wstring(path.begin(), path.end())));
#else
  const bool opened = source.Open(Utf16ToUtf8(path));
#endif
  if (!opened) {
    if (source.NotRegular()) {
      Complain(console, ShowText(path) + " is not a regular file, so not a package");
      return kExitBadInput;
    }
    const std::string& reason = source.Error();
    Complain(console, "cannot read " + ShowText(path) + (reason.empty() ? "" : ": " + reason));
    return kExitIoFailure;
  }
  const pak::Problem problem = verify ? pak::ReadAndVerify(source, directory) : pak::ReadDirectory(source, directory);
  if (problem) {
    Complain(console, ShowText(path) + ": " + pak::Describe(problem));
    return problem.defect == pak::Defect::ReadFailed ? kExitIoFailure : kExitBadInput;
  }
  return kExitOk;
}

}  // namespace tarnwick
