// SeededRng: the one seeded generator of the tests and the benchmark tables
// (splitmix64): small, fast, and the same numbers on every machine for one
// seed, so a failing case or a benchmark table is made again exactly.
#ifndef VIDLO_TESTS_SEEDEDRNG_H
#define VIDLO_TESTS_SEEDEDRNG_H

#include <cstdint>

struct SeededRng {
  std::uint64_t state;
  explicit SeededRng(std::uint64_t seed) : state(seed) {}
  std::uint64_t next() {
    std::uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
  }
  // REQUIRES: n > 0. A number in 0 .. n-1.
  int below(int n) { return static_cast<int>(next() % static_cast<std::uint64_t>(n)); }
  // REQUIRES: lo <= hi. A number in lo .. hi.
  int range(int lo, int hi) { return lo + below(hi - lo + 1); }
  // True in about percent of the calls.
  bool chance(int percent) { return below(100) < percent; }
};

#endif
