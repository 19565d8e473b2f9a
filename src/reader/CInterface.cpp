// The C interface over FileSource, Package and Mounts. No exception leaves it: an
// allocation that fails is a failed open or a NULL.
#include <cstring>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include "CInterfaceShared.h"
#include "SafeName.h"

namespace tarnwick::pak::c_interface {

// One line whatever a path or the system's reason holds: control characters
// are written as escapes, and the cut to fit falls between characters.
// Written in place, so that it cannot fail.
void SetError(char* error, size_t errorSize, const std::string& text) {
  // With nowhere to write, the text is dropped, so callers may pass NULL or a size of 0 when they
  // do not want the line.
  if (!error || errorSize == 0) return;
  static const char kDigits[] = "0123456789abcdef";
  // One byte is kept back for the terminator.
  const size_t room = errorSize - 1;
  size_t used = 0;
  for (const char c : text) {
    const unsigned char byte = static_cast<unsigned char>(c);
    char piece[4] = {c};
    size_t length = 1;
    // Bytes from 0x80 up pass unchanged, since they are parts of UTF-8 characters. A newline
    // becomes the two characters \n, and byte 0x1B, which has no short form, becomes the four
    // characters \x1b.
    if (byte < 0x20 || byte == 0x7F) {
      const char named = c == '\n' ? 'n' : c == '\r' ? 'r' : c == '\t' ? 't' : '\0';
      piece[0] = '\\';
      piece[1] = named ? named : 'x';
      piece[2] = kDigits[byte >> 4];
      piece[3] = kDigits[byte & 0xF];
      length = named ? 2 : 4;
    }
    // A piece goes in whole or not at all, so an escape is never split. With errorSize 4 and the
    // text "ab" plus the bytes C3 A9, room is 3: C3 fits, A9 does not, and C3 is taken back to
    // leave "ab".
    if (used + length > room) {
      // A character cut short: drop the bytes of it already written.
      if ((byte & 0xC0) == 0x80) {
        while (used > 0 && (static_cast<unsigned char>(error[used - 1]) & 0xC0) == 0x80) --used;
        if (used > 0 && static_cast<unsigned char>(error[used - 1]) >= 0xC0) --used;
      }
      break;
    }
    std::memcpy(error + used, piece, length);
    used += length;
  }
  error[used] = '\0';
}

namespace {

// A path handed back to be used again, so as it is, not escaped as an
// error line is: cut to fit between characters and terminated.
void CopyPath(char* out, size_t outSize, const std::string& text) {
  if (!out || outSize == 0) return;
  // The whole text is taken only if the terminator fits as well; otherwise outSize - 1 bytes are
  // the starting point for the cut.
  size_t used = text.size() < outSize ? text.size() : outSize - 1;
  // text[used] is the first byte left out. If it continues a character, the cut moves back to that
  // character's lead byte: "ab" plus C3 A9 with outSize 4 starts at 3, moves to 2 and gives "ab".
  if (used < text.size()) {
    while (used > 0 && (static_cast<unsigned char>(text[used]) & 0xC0) == 0x80) --used;
  }
  std::memcpy(out, text.data(), used);
  out[used] = '\0';
}

// Path is what FileSource opens; shown, the same in UTF-8 for the error line.
template <typename Path>
tarnwick_pak* Open(const Path& path, const std::string& shown, char* error, size_t errorSize) {
  try {
    tarnwick_pak* pak = new tarnwick_pak;
    if (!pak->file.Open(path)) {
      // The reason is held by reference and may live inside pak, so the error line must be written
      // before pak is deleted.
      const std::string& reason = pak->file.Error();
      SetError(error, errorSize,
               pak->file.NotRegular() ? shown + " is not a regular file, so not a package"
                                      : "cannot read " + shown + (reason.empty() ? "" : ": " + reason));
      delete pak;
      return nullptr;
    }
    // A Problem that tests true means that the package was refused; it is described before the
    // handle goes. The file and the package share one handle, so the caller has a single thing to
    // close.
    if (const tarnwick::pak::Problem problem = pak->package.Open(pak->file)) {
      SetError(error, errorSize, shown + ": " + tarnwick::pak::Describe(problem));
      delete pak;
      return nullptr;
    }
    return pak;
  } catch (const std::bad_alloc&) {
    SetError(error, errorSize, "out of memory");
    return nullptr;
  }
}

}  // namespace

// The UTF-8 path serves both to open the file and to name it in the error line.
tarnwick_pak* OpenPackage(const std::string& pathUtf8, char* error, size_t errorSize) {
  return Open(pathUtf8, pathUtf8, error, errorSize);
}

tarnwick_pak* OpenPackage(const std::filesystem::path& path, const std::string& shown, char* error,
                          size_t errorSize) {
  return Open(path, shown, error, errorSize);
}

}  // namespace tarnwick::pak::c_interface

using tarnwick::pak::c_interface::CopyPath;
using tarnwick::pak::c_interface::OpenGuarded;
using tarnwick::pak::c_interface::SetError;

extern "C" {

tarnwick_pak* TARNWICK_CALL tarnwick_pak_open(const char* path_utf8, char* error, size_t error_size) {
  // The path becomes a std::string only inside the lambda, after OpenGuarded has turned away NULL
  // and within its catch for a failed allocation.
  return OpenGuarded(path_utf8, error, error_size,
                     [&] { return tarnwick::pak::c_interface::OpenPackage(path_utf8, error, error_size); });
}

// Deleting NULL does nothing. Pointers from tarnwick_pak_name point into the package's storage, so
// they must not be used after this.
void TARNWICK_CALL tarnwick_pak_close(tarnwick_pak* pak) { delete pak; }

int32_t TARNWICK_CALL tarnwick_pak_count(const tarnwick_pak* pak) { return pak ? pak->package.Count() : 0; }

int32_t TARNWICK_CALL tarnwick_pak_key(const tarnwick_pak* pak) { return pak ? pak->package.Key() : 0; }

int32_t TARNWICK_CALL tarnwick_pak_find(const tarnwick_pak* pak, const char* name_utf8, int ignore_case) {
  if (!pak || !name_utf8) return -1;
  return pak->package.Find(name_utf8, ignore_case != 0);
}

const char* TARNWICK_CALL tarnwick_pak_name(const tarnwick_pak* pak, int32_t index) {
  // The index is checked here, before Name is asked for it; valid values run from 0 to Count() -
  // 1.
  if (!pak || index < 0 || index >= pak->package.Count()) return nullptr;
  // Each name is followed by a NUL in the package's own storage.
  return pak->package.Name(index).data();
}

int64_t TARNWICK_CALL tarnwick_pak_size(const tarnwick_pak* pak, int32_t index) {
  return pak ? pak->package.Size(index) : -1;
}

int TARNWICK_CALL tarnwick_pak_read(tarnwick_pak* pak, int32_t index, uint64_t from, void* out, size_t size) {
  if (!pak || (!out && size != 0)) return -1;
  // A read of zero bytes may come with a NULL out. Read then gets the address of this byte
  // instead, and its answer still decides the result.
  uint8_t none = 0;
  return pak->package.Read(index, from, out ? static_cast<uint8_t*>(out) : &none, size) ? 0 : -1;
}

int TARNWICK_CALL tarnwick_pak_check_extract_name(const char* name_utf8, char* reason, size_t reason_size) {
  SetError(reason, reason_size, "");
  if (!name_utf8) {
    SetError(reason, reason_size, "no name given");
    return -1;
  }
  try {
    // An empty refusal means that the name may be used, so the reason stays empty exactly when the
    // result is 0.
    const std::string refusal = tarnwick::pak::ExtractRefusal(std::string_view(name_utf8));
    SetError(reason, reason_size, refusal);
    return refusal.empty() ? 0 : -1;
  } catch (const std::bad_alloc&) {
    SetError(reason, reason_size, "out of memory");
    return -1;
  }
}

// A failed allocation of the object gives NULL instead of an exception that would have to cross
// into C.
tarnwick_mounts* TARNWICK_CALL tarnwick_mounts_create(void) { return new (std::nothrow) tarnwick_mounts; }

void TARNWICK_CALL tarnwick_mounts_destroy(tarnwick_mounts* mounts) { delete mounts; }

// Returns 0 when mounted, 1 when the path was mounted already and -1 otherwise. A NULL mount point
// is passed on as an empty one, and any nonzero lowest puts the mount at the bottom instead of the
// top.
int TARNWICK_CALL tarnwick_mounts_add(tarnwick_mounts* mounts, const char* path_utf8, const char* mount_point_utf8,
                                      int lowest, char* error, size_t error_size) {
  SetError(error, error_size, "");
  if (!mounts || !path_utf8) {
    SetError(error, error_size, mounts ? "no path given" : "no set of mounts given");
    return -1;
  }
  try {
    using tarnwick::pak::Mounts;
    const Mounts::Result result = mounts->mounts.Mount(path_utf8, mount_point_utf8 ? mount_point_utf8 : "",
                                                       lowest ? Mounts::Place::Lowest : Mounts::Place::Top);
    // The message is copied whatever the outcome, so the return value, not the text, tells success
    // from failure.
    SetError(error, error_size, result.message);
    return result.outcome == Mounts::Result::Mounted ? 0 : result.outcome == Mounts::Result::AlreadyMounted ? 1 : -1;
  } catch (const std::bad_alloc&) {
    SetError(error, error_size, "out of memory");
    return -1;
  }
}

int TARNWICK_CALL tarnwick_mounts_remove(tarnwick_mounts* mounts, const char* path_utf8) {
  if (!mounts || !path_utf8) return -1;
  try {
    // There is no error line here: a NULL argument, an Unmount that reports false and a failed
    // allocation all give -1.
    return mounts->mounts.Unmount(path_utf8) ? 0 : -1;
  } catch (const std::bad_alloc&) {
    return -1;
  }
}

int32_t TARNWICK_CALL tarnwick_mounts_count(const tarnwick_mounts* mounts) {
  try {
    // A NULL set counts as holding no mounts.
    return mounts ? static_cast<int32_t>(mounts->mounts.Paths().size()) : 0;
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

int TARNWICK_CALL tarnwick_mounts_find(const tarnwick_mounts* mounts, const char* name_utf8, int ignore_case,
                                       char* mount_path, size_t mount_path_size, int32_t* entry) {
  // Cleared first, so mount_path is an empty string after a failure, while entry is written only
  // on success.
  SetError(mount_path, mount_path_size, "");
  if (!mounts || !name_utf8) return -1;
  try {
    const tarnwick::pak::Mounts::Found found = mounts->mounts.Find(name_utf8, ignore_case != 0);
    if (!found) return -1;
    CopyPath(mount_path, mount_path_size, found.MountPath());
    // A value of 0 or more is an entry in a package; a loose file has a negative one.
    if (entry) *entry = found.entry;
    return 0;
  } catch (const std::bad_alloc&) {
    return -1;
  }
}

int64_t TARNWICK_CALL tarnwick_mounts_size(const tarnwick_mounts* mounts, const char* name_utf8, int ignore_case) {
  if (!mounts || !name_utf8) return -1;
  try {
    return mounts->mounts.Size(name_utf8, ignore_case != 0);
  } catch (const std::bad_alloc&) {
    return -1;
  }
}

int TARNWICK_CALL tarnwick_mounts_read(const tarnwick_mounts* mounts, const char* name_utf8, int ignore_case,
                                       uint64_t from, void* out, size_t size) {
  if (!mounts || !name_utf8 || (!out && size != 0)) return -1;
  try {
    uint8_t none = 0;
    // The name is looked up on every call, so a caller reading in pieces keeps nothing between
    // calls but pays for a lookup each time.
    const tarnwick::pak::Mounts::Found found = mounts->mounts.Find(name_utf8, ignore_case != 0);
    return mounts->mounts.Read(found, from, out ? static_cast<uint8_t*>(out) : &none, size) ? 0 : -1;
  } catch (const std::bad_alloc&) {
    return -1;
  }
}

// Returns the size of the content, or -1 on failure. A result larger than out_size means that
// nothing was copied: for a 10-byte entry and an out_size of 4 it returns 10 and leaves out alone,
// so the caller can come back with a larger buffer.
int64_t TARNWICK_CALL tarnwick_mounts_read_all(const tarnwick_mounts* mounts, const char* name_utf8, int ignore_case,
                                               void* out, size_t out_size) {
  if (!mounts || !name_utf8 || (!out && out_size != 0)) return -1;
  try {
    const tarnwick::pak::Mounts::Found found = mounts->mounts.Find(name_utf8, ignore_case != 0);
    if (!found) return -1;
    if (found.entry >= 0) {  // a package's entry: its size is fixed
      const uint64_t size = static_cast<uint64_t>(found.size);
      // Past this check the size is at most out_size, so it also fits in size_t, and an empty
      // entry may be read with a NULL out.
      if (size > out_size) return found.size;
      uint8_t none = 0;
      return mounts->mounts.Read(found, 0, out ? static_cast<uint8_t*>(out) : &none, size) ? found.size : -1;
    }
    // A loose file may have changed since the lookup: its bytes as read now
    // are what counts.
    std::vector<uint8_t> bytes;
    const int64_t size = mounts->mounts.ReadAllWithin(found, out_size, bytes);
    // The size test keeps a negative result, an empty file with a NULL out, and content too large
    // for the buffer away from the copy.
    if (size > 0 && static_cast<uint64_t>(size) <= out_size) std::memcpy(out, bytes.data(), bytes.size());
    return size;
  } catch (const std::bad_alloc&) {
    return -1;
  }
}

int TARNWICK_CALL tarnwick_mounts_exists(const tarnwick_mounts* mounts, const char* name_utf8, int ignore_case) {
  if (!mounts || !name_utf8) return 0;
  try {
    // Files are tried first, so a name that is both a file and a folder gives 1; 2 means only a
    // folder, and 0 neither.
    if (mounts->mounts.Find(name_utf8, ignore_case != 0)) return 1;
    return mounts->mounts.IsFolder(name_utf8, ignore_case != 0) ? 2 : 0;
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

int32_t TARNWICK_CALL tarnwick_mounts_list(const tarnwick_mounts* mounts, const char* folder_utf8, int ignore_case,
                                           tarnwick_mounts_list_fn fn, void* context) {
  if (!mounts) return -1;
  try {
    std::vector<tarnwick::pak::Mounts::Listed> listed;
    // The list is complete before the first callback runs, so a failed listing makes no calls at
    // all. A NULL folder is passed on as an empty name.
    if (!mounts->mounts.List(folder_utf8 ? folder_utf8 : "", listed, ignore_case != 0)) return -1;
    if (fn) {
      // The name belongs to this local list, so the callback must copy it to keep it. With a NULL
      // fn the call only counts.
      for (const auto& item : listed) fn(context, item.name.c_str(), item.folder ? 1 : 0);
    }
    return static_cast<int32_t>(listed.size());
  } catch (const std::bad_alloc&) {
    return -1;
  }
}

}  // extern "C"
