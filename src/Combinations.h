// Combinations: hands out every non-empty subset of the positions 0..n-1,
// one at a time, and skips every subset that contains a discarded one.
//
// Order: all 1-element subsets, then all 2-element subsets, and so on; within
// one size, lexicographic over the ascending lists of positions. A subset is
// held in combination form: its positions in strictly decreasing order, then
// -1 in the remaining entries.
//
// Owns: the current array, every discarded array, the discarded list. The
// array nextComb() returns is the current one: callers copy what they need
// before the next call on the same generator. Discarding the same subset
// again right after itself changes nothing, so repeated discards keep the
// list short. Running out of memory ends the program with
// "Nedostatek pameti" and status 0.
#ifndef VIDLO_COMBINATIONS_H
#define VIDLO_COMBINATIONS_H

#include <cstdint>
#include <cstdlib>

#include "Vector.h"

class Combinations {
 public:
  // n >= 1 positions; starts before the first subset, nothing discarded.
  explicit Combinations(int n);
  ~Combinations() { releaseDiscarded(); std::free(comb); std::free(masks); }

  // Steps to the next subset that is not discarded: 1 when there is one (now
  // in comb), 0 when the enumeration is exhausted.
  int makeComb();
  int* nextComb() { return makeComb() ? comb : nullptr; }
  // Marks the current subset as discarded: later subsets containing it are
  // skipped until reset().
  void vyrad();
  // 1 when c contains some discarded subset.
  int jeVyrazena(int* c);
  // Back to the start, with nothing discarded.
  void reset();

 private:
  int n;
  int* comb;
  Vector discarded;
  // With n <= 64 each discarded subset is also kept as a bit mask, which
  // makes the containment test one operation.
  std::uint64_t* masks;
  int maskCapacity;

  std::uint64_t maskOf(const int* c) const;
  void releaseDiscarded();

  Combinations(const Combinations&) = delete;
  Combinations& operator=(const Combinations&) = delete;
};

#endif
