#pragma once
// Reads at an offset named in each call, so that threads share no file
// position; ReadFile takes at most a DWORD at a time.
#include <windows.h>

#include <cstddef>
#include <cstdint>

namespace tarnwick::pak {

inline bool ReadFullyAt(HANDLE handle, uint64_t offset, uint8_t* out, size_t size) {
  while (size > 0) {
    OVERLAPPED at = {};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    const DWORD take = size > 0x40000000u ? 0x40000000u : static_cast<DWORD>(size);
    DWORD got = 0;
    if (!ReadFile(handle, out, take, &got, &at) || got == 0) return false;
    out += got;
    offset += got;
    size -= got;
  }
  return true;
}

}  // namespace tarnwick::pak
