/*
 * Wraps the Windows and POSIX calls for stream positions.
 */
#include "platform/Files.h"

namespace tarnwick {

bool SeekTo(FILE* stream, int64_t offset, int origin) {
#ifdef _WIN32
  return _fseeki64(stream, offset, origin) == 0;
#else
  return fseeko(stream, static_cast<off_t>(offset), origin) == 0;
#endif
}

// Gives -1 on failure, which GetFileLength hands on as its own.
int64_t TellOf(FILE* stream) {
#ifdef _WIN32
  return _ftelli64(stream);
#else
  return static_cast<int64_t>(ftello(stream));
#endif
}

}  // namespace tarnwick
