#pragma once
// What the C interface's files share: the handles behind its opaque types,
// the one-line error and the guarded open. Not installed.
#include <filesystem>
#include <new>
#include <string>

#include "FileSource.h"
#include "Mounts.h"
#include "Package.h"
#include <tarnwick/tarnwick_reader.h>

struct tarnwick_pak {
  tarnwick::pak::FileSource file;
  tarnwick::pak::Package package;
};

struct tarnwick_mounts {
  tarnwick::pak::Mounts mounts;
};

namespace tarnwick::pak::c_interface {

void SetError(char* error, size_t errorSize, const std::string& text);

// Opens and verifies; NULL with the error line on failure. Shown is the path
// in UTF-8 for that line.
tarnwick_pak* OpenPackage(const std::string& pathUtf8, char* error, size_t errorSize);
tarnwick_pak* OpenPackage(const std::filesystem::path& path, const std::string& shown, char* error,
                          size_t errorSize);

// What every open entry point does around open(): the error cleared, a NULL
// path refused, an allocation that fails reported instead of thrown.
template <typename Char, typename Open>
tarnwick_pak* OpenGuarded(const Char* path, char* error, size_t errorSize, Open open) {
  SetError(error, errorSize, "");
  if (!path) {
    SetError(error, errorSize, "no path given");
    return nullptr;
  }
  try {
    return open();
  } catch (const std::bad_alloc&) {
    SetError(error, errorSize, "out of memory");
    return nullptr;
  }
}

}  // namespace tarnwick::pak::c_interface
