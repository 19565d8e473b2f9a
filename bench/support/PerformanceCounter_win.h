#pragma once
// For the Windows benchmarks: the performance counter, read and turned into
// seconds.
#include <windows.h>

#include <cstdint>

namespace bench {

inline int64_t Now() {
  LARGE_INTEGER counter;
  QueryPerformanceCounter(&counter);
  return counter.QuadPart;
}

inline double Seconds(int64_t ticks) {
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  return static_cast<double>(ticks) / static_cast<double>(frequency.QuadPart);
}

}  // namespace bench
