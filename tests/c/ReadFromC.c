/* A C89 caller of the C interface, built with -std=c89 -pedantic-errors
   where the compiler takes it: the header must stay plain C. */
#include <string.h>

#include <tarnwick/tarnwick_reader.h>

#include "ReadFromC.h"

int tarnwick_test_read_from_c(const char* path, const char* name, char* out, size_t out_size, char* error,
                              size_t error_size) {
  tarnwick_pak* pak;
  int32_t index;
  int64_t size;
  pak = tarnwick_pak_open(path, error, error_size);
  if (pak == NULL) return -1;
  index = tarnwick_pak_find(pak, name, 0);
  size = tarnwick_pak_size(pak, index);
  /* The entry must be shorter than out_size, as the NUL takes one more byte: 10 bytes need an
     out_size of 11. size < 0 is tested before the cast, which would turn a negative size into a
     huge one, and the read runs only when all earlier tests pass. */
  if (index < 0 || size < 0 || (uint64_t)size >= out_size || tarnwick_pak_read(pak, index, 0, out, (size_t)size) != 0) {
    tarnwick_pak_close(pak);
    return -2;
  }
  out[size] = '\0';
  tarnwick_pak_close(pak);
  return (int)size;
}

int tarnwick_test_mounts_from_c(const char* base, const char* patch, const char* loose, const char* name, char* out,
                                size_t out_size, char* provider, size_t provider_size, char* error, size_t error_size) {
  tarnwick_mounts* mounts;
  int64_t size;
  int result = -2;
  mounts = tarnwick_mounts_create();
  if (mounts == NULL) return -2;
  /* The order sets the precedence, lowest first. The chain stops at the first failure, so error is
     not overwritten by a later mount. */
  if (tarnwick_mounts_add(mounts, base, NULL, 0, error, error_size) != 0 ||
      tarnwick_mounts_add(mounts, patch, NULL, 0, error, error_size) != 0 ||
      tarnwick_mounts_add(mounts, loose, NULL, 0, error, error_size) != 0) {
    tarnwick_mounts_destroy(mounts);
    return -1;
  }
  /* One byte is held back for the NUL; with out_size 0 the subtraction would wrap to a huge size,
     so nothing is read. */
  size = out_size > 0 ? tarnwick_mounts_read_all(mounts, name, 0, out, out_size - 1) : -1;
  if (size >= 0 && (uint64_t)size < out_size &&
      tarnwick_mounts_find(mounts, name, 0, provider, provider_size, NULL) == 0) {
    out[size] = '\0';
    result = (int)size;
  }
  tarnwick_mounts_destroy(mounts);
  return result;
}
