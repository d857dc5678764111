// Combinations: hands out every non-empty subset of the positions 0..n-1,
// one at a time, and skips every subset that contains a discarded one.
//
// Order: all 1-element subsets, then all 2-element subsets, and so on; within
// one size, lexicographic over the ascending lists of positions. A subset is
// held in combination form: its positions in strictly decreasing order, then
// -1 in the remaining entries.
//
// How (for n <= 64): a subset is handed out exactly when every one of its
// one-smaller subsets was handed out and not discarded, because every
// discard names the subset just handed out and every smaller size comes
// first. So each size is built from the survivors of the size below: each
// survivor S, in order, extended by each surviving single position above
// its largest one, kept when its other one-smaller subsets survived too.
// That walk gives the order above, and costs in proportion to the survivors
// (times n) instead of to all 2^n subsets: a table whose subsets are nearly
// all pruned ends at once. The survivors of one size are held as bit masks;
// when a size would need more than kLevelBudget of them (or n > 64), the
// generator steps literally instead: every subset in turn, each tested
// against the discarded list. The literal stepping is also available on its
// own (Stepping::kLiteral), as the reference the tests compare with.
//
// Owns: the current array, every discarded array, the discarded list and the
// survivor lists. The array nextComb() returns is the current one: callers
// copy what they need before the next call on the same generator.
// Discarding the same subset again right after itself changes nothing, so
// repeated discards keep the list short. Running out of memory ends the
// program with "Nedostatek pameti" and status 0. A long walk polls the
// interrupt key.
#ifndef VIDLO_COMBINATIONS_H
#define VIDLO_COMBINATIONS_H

#include <cstdint>
#include <cstdlib>

#include "Vector.h"

class Combinations {
 public:
  enum Stepping { kLevelwise, kLiteral };
  // Survivors of one size held at most (then the stepping turns literal).
  static const int kLevelBudget = 1 << 20;

  // n >= 1 positions; starts before the first subset, nothing discarded.
  explicit Combinations(int n, Stepping stepping = kLevelwise);
  ~Combinations();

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
  // Subsets handed out since the start or the last reset.
  long handedOut() const { return handed; }

 private:
  int n;
  int* comb;
  Vector discarded;
  // With n <= 64 each discarded subset is also kept as a bit mask, which
  // makes the containment test one operation.
  std::uint64_t* masks;
  int maskCapacity;
  long handed;

  // Level-wise stepping. size is the size of the subsets handed out now
  // (0 before the first). prev holds the survivors of size - 1 in order,
  // with an open-addressing set of them (0 marks a free slot); cur collects
  // the survivors of size as they are handed out. singles are the
  // surviving single positions, ascending.
  bool literal;
  bool exhausted;
  bool currentKept;  // the current subset is the last entry of cur
  int size;
  std::uint64_t* prev;
  int prevNum;
  int prevCap;
  std::uint64_t* prevSet;
  std::size_t prevSetMask;
  std::uint64_t* cur;
  int curNum;
  int curCap;
  int* singles;
  int singlesNum;
  int prevPos;    // survivor of prev being extended
  int singlePos;  // next entry of singles to extend it with; -1: not found yet
  bool forcedLiteral;
  unsigned polls;
  bool emptyDiscarded;  // discarded before the first step

  std::uint64_t maskOf(const int* c) const;
  void releaseDiscarded();
  void releaseLevels();
  int stepLiteral();
  int stepLevelwise();
  // Moves to the next size; false when no subset of it can survive.
  bool nextSize();
  bool inPrev(std::uint64_t mask) const;
  // Hands out mask: writes comb and records the survivor; false when the
  // survivor list is over budget (the caller then steps literally).
  bool handOut(std::uint64_t mask);
  void setComb(std::uint64_t mask);
  void setExhaustedComb();
  // Counts one candidate; every so often polls the interrupt key.
  void poll();

  Combinations(const Combinations&) = delete;
  Combinations& operator=(const Combinations&) = delete;
};

#endif
