#include "cli/FileSource.h"

#include "cli/Commands.h"
#include "cli/PathText.h"
#include "platform/Files.h"
#include "platform/Text.h"

namespace tarnwick {

FileSource::~FileSource() {
  if (m_stream) std::fclose(m_stream);
}

bool FileSource::Open(const std::u16string& path, bool& notRegular) {
  m_stream = OpenRegularFileForReading(path, notRegular);
  if (!m_stream || !SeekTo(m_stream, 0, SEEK_END)) return false;
  const int64_t size = TellOf(m_stream);
  if (size < 0) return false;
  m_size = static_cast<uint64_t>(size);
  m_position = size;
  return true;
}

bool FileSource::ReadAt(uint64_t offset, uint8_t* out, size_t size) {
  if (!m_stream || offset > m_size || size > m_size - offset) return false;
  if (static_cast<int64_t>(offset) != m_position) {
    if (!SeekTo(m_stream, static_cast<int64_t>(offset), SEEK_SET)) {
      m_position = -1;
      return false;
    }
  }
  const size_t got = size == 0 ? 0 : std::fread(out, 1, size, m_stream);
  m_position = got == size ? static_cast<int64_t>(offset + size) : -1;
  return got == size;
}

ExitCode OpenPackage(const std::u16string& path, bool verify, Console& console, FileSource& source,
                     pak::Directory& directory) {
  bool notRegular = false;
  if (!source.Open(path, notRegular)) {
    if (notRegular) {
      Complain(console, ShowText(path) + " is not a regular file, so not a package");
      return kExitBadInput;
    }
    const std::string reason = LastFileError();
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
