#pragma once
// Timing for the reader benches (Linux): the thread's own CPU time, system
// time included. On a machine shared with other work, wall time mostly
// measures the others; cached reads spend all their time on the CPU, so on
// an idle machine the two agree. Each pass runs once untimed first, to warm
// the page cache and the allocator.
#include <time.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace tarnwick::bench {

inline double CpuNowMs() {
  timespec now;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

inline double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

template <typename F>
double TimeMs(F& pass) {
  const double start = CpuNowMs();
  pass();
  return CpuNowMs() - start;
}

template <typename F>
double MedianMs(int runs, F pass) {
  pass();
  std::vector<double> times;
  for (int run = 0; run < runs; ++run) times.push_back(TimeMs(pass));
  return Median(times);
}

// Two passes taken turn about in each round, so that a busy machine slows
// both alike; the medians of the rounds.
template <typename A, typename B>
std::pair<double, double> PairedMedianMs(int runs, A a, B b) {
  a();
  b();
  std::vector<double> as, bs;
  for (int run = 0; run < runs; ++run) {
    as.push_back(TimeMs(a));
    bs.push_back(TimeMs(b));
  }
  return {Median(as), Median(bs)};
}

}  // namespace tarnwick::bench
