/*
 * Enumerates the non-empty subsets of n positions, smaller sizes first, leaving out those that
 * contain a discarded subset. makeComb puts the next subset into comb and returns 1, or returns 0
 * at the end; vyrad discards the subset now in comb, so it must be called before the next
 * makeComb. Levelwise stepping builds each size from the survivors of the one before, kept as
 * 64-bit masks, while literal stepping counts through the array and tests each subset against the
 * discarded ones. Both visit subsets in the same order, so a walk can change from levelwise to
 * literal midway.
 */
#include "Combinations.h"

#include <cstdlib>
#include <cstring>

#include "Exit.h"
#include "Memory.h"


namespace {

// Candidates looked at between two polls of the interrupt key.
const unsigned kPollEvery = 1u << 16;

// The mask must not be 0, for which __builtin_clzll is undefined.
int highestBit(std::uint64_t mask) { return 63 - __builtin_clzll(mask); }

// setMask is the table size less one, and the size a power of two, so the mask picks a valid slot.
std::size_t slotOf(std::uint64_t mask, std::size_t setMask) {
  std::uint64_t h = mask * 0x9e3779b97f4a7c15ULL;
  return static_cast<std::size_t>(h ^ (h >> 31)) & setMask;
}

}  // namespace

// More than 64 positions do not fit a mask, so such an n forces literal stepping. The array starts
// as all -1, the empty selection, which vyrad can discard before the first step.
Combinations::Combinations(int n, Stepping stepping)
    : n(n), comb(nullptr), masks(nullptr), maskCapacity(0), handed(0),
      literal(stepping == kLiteral || n > 64), exhausted(false), currentKept(false), size(0),
      prev(nullptr), prevNum(0), prevCap(0), prevSet(nullptr), prevSetMask(0), cur(nullptr), curNum(0),
      curCap(0), singles(nullptr), singlesNum(0), prevPos(0), singlePos(-1),
      forcedLiteral(stepping == kLiteral), polls(0), emptyDiscarded(false) {
  comb = static_cast<int*>(allocMem(n * sizeof(int)));
  if (comb == nullptr) failMemoryStatusZero();
  for (int i = 0; i < n; ++i) comb[i] = -1;
}

Combinations::~Combinations() {
  releaseDiscarded();
  releaseLevels();
  std::free(comb);
  std::free(masks);
}

std::uint64_t Combinations::maskOf(const int* c) const {
  std::uint64_t mask = 0;
  for (int i = 0; i < n && c[i] != -1; ++i) mask |= std::uint64_t{1} << c[i];
  return mask;
}

void Combinations::poll() {
  if (++polls % kPollEvery == 0) checkInterrupt();
}

int Combinations::makeComb() {
  if (!literal) return stepLevelwise();
  return stepLiteral();
}

// Works like a counter whose entries fall from left to right. For n = 3 it gives 0; 1; 2; 1,0;
// 2,0; 2,1; 2,1,0, and then ends with 3,2,1 in the array.
int Combinations::stepLiteral() {
  for (;;) {
    int p = 0;
    for (;;) {
      ++comb[p];
      if (comb[p] != n - p) break;
      // This entry passed its largest value: carry into the next one.
      if (++p == n) return 0;
    }
    // After a carry the lower entries restart at their smallest values, each one above its right
    // neighbour.
    for (int q = p - 1; q >= 0; --q) comb[q] = comb[q + 1] + 1;
    if (!jeVyrazena(comb)) {
      ++handed;
      return 1;
    }
    poll();
  }
}

// Writes positions in decreasing order, as literal stepping does: with n = 4, mask 1010 in binary
// gives 3, 1, -1, -1. jeVyrazena and a later change to literal stepping rely on this form.
void Combinations::setComb(std::uint64_t mask) {
  int i = 0;
  for (int p = n - 1; p >= 0; --p)
    if (mask >> p & 1) comb[i++] = p;
  for (; i < n; ++i) comb[i] = -1;
}

// The subset counts as a survivor as soon as it is handed out; vyrad takes it back. comb is set
// before the budget test because literal stepping continues from it. Callers must not touch prev
// or singles afterwards, as they may have been released.
bool Combinations::handOut(std::uint64_t mask) {
  setComb(mask);
  ++handed;
  if (curNum == kLevelBudget) {
    // Too many survivors to hold: the rest is stepped literally, from here.
    literal = true;
    currentKept = false;
    releaseLevels();
    return false;
  }
  if (curNum == curCap) {
    int grown = curCap == 0 ? 64 : curCap * 2;
    void* bigger = reallocMem(cur, grown * sizeof(std::uint64_t));
    if (bigger == nullptr) failMemoryStatusZero();
    cur = static_cast<std::uint64_t*>(bigger);
    curCap = grown;
  }
  cur[curNum++] = mask;
  currentKept = true;
  return true;
}

// Linear probing, with 0 marking a free slot; no stored mask is 0, since survivors are non-empty.
bool Combinations::inPrev(std::uint64_t mask) const {
  for (std::size_t s = slotOf(mask, prevSetMask);; s = (s + 1) & prevSetMask) {
    if (prevSet[s] == mask) return true;
    if (prevSet[s] == 0) return false;
  }
}

bool Combinations::nextSize() {
  currentKept = false;
  // Without survivors no larger subset can qualify, and nothing is larger than size n.
  if (curNum == 0 || size == n) return false;
  // The survivors of this size become the ones the next size is built from.
  std::uint64_t* swap = prev;
  // The two buffers change places together with their capacities, so the old prev is reused for
  // the coming size.
  prev = cur;
  cur = swap;
  int swapCap = prevCap;
  prevCap = curCap;
  curCap = swapCap;
  prevNum = curNum;
  curNum = 0;
  // Only positions that survived alone can occur in larger subsets. They were handed out in rising
  // order, so singles is sorted.
  if (size == 1) {
    singles = static_cast<int*>(allocMem(prevNum * sizeof(int)));
    if (singles == nullptr) failMemoryStatusZero();
    for (int k = 0; k < prevNum; ++k) singles[k] = highestBit(prev[k]);
    singlesNum = prevNum;
  }
  // Keeps the table at most half full, so that a probe always meets a free slot: 100 survivors
  // give 256 slots.
  std::size_t slots = 16;
  while (slots < 2 * static_cast<std::size_t>(prevNum)) slots *= 2;
  std::free(prevSet);
  prevSet = static_cast<std::uint64_t*>(allocZeroed(slots, sizeof(std::uint64_t)));
  if (prevSet == nullptr) failMemoryStatusZero();
  prevSetMask = slots - 1;
  for (int k = 0; k < prevNum; ++k) {
    std::size_t s = slotOf(prev[k], prevSetMask);
    while (prevSet[s] != 0) s = (s + 1) & prevSetMask;
    prevSet[s] = prev[k];
  }
  ++size;
  prevPos = 0;
  singlePos = -1;
  return true;
}

int Combinations::stepLevelwise() {
  if (exhausted) return 0;
  currentKept = false;
  if (size == 0) {
    // Before the first subset only the empty selection can have been
    // discarded, and every subset contains it.
    if (emptyDiscarded) {
      exhausted = true;
      return 0;
    }
    size = 1;
    prevPos = 0;
  }
  // During size 1 prevPos counts positions; nextSize then sets it back to 0 to index prev.
  if (size == 1 && prevPos < n) {
    std::uint64_t mask = std::uint64_t{1} << prevPos++;
    handOut(mask);
    return 1;
  }
  if (size == 1 && !nextSize()) {
    exhausted = true;
    setExhaustedComb();
    return 0;
  }
  for (;;) {
    // prevPos and singlePos keep the place between calls; a singlePos of -1 means that the current
    // base has no starting point yet.
    while (prevPos < prevNum) {
      std::uint64_t base = prev[prevPos];
      if (singlePos < 0) {
        // Only positions above the largest one of base extend it.
        int top = highestBit(base);
        singlePos = 0;
        while (singlePos < singlesNum && singles[singlePos] <= top) ++singlePos;
      }
      while (singlePos < singlesNum) {
        // Adding only a higher position makes each candidate arise from one base alone, the
        // candidate without its largest position.
        std::uint64_t candidate = base | std::uint64_t{1} << singles[singlePos++];
        poll();
        // Every one-smaller subset but base itself must have survived.
        bool survives = true;
        // Each round removes one position of base from the candidate. For base {0,1} and new
        // position 3 it looks up {1,3} and {0,3}; if either is absent, the candidate contains
        // something discarded.
        for (std::uint64_t rest = base; rest != 0 && survives; rest &= rest - 1)
          survives = inPrev(candidate & ~(rest & (0 - rest)));
        if (!survives) continue;
        handOut(candidate);
        return 1;
      }
      ++prevPos;
      singlePos = -1;
    }
    if (!nextSize()) {
      exhausted = true;
      setExhaustedComb();
      return 0;
    }
  }
}

void Combinations::setExhaustedComb() {
  // Where the literal stepping leaves the array at the end.
  for (int i = 0; i < n; ++i) comb[i] = n - i;
}

int Combinations::jeVyrazena(int* c) {
  int count = discarded.getSize();
  if (count == 0) return 0;
  if (n <= 64) {
    std::uint64_t mask = maskOf(c);
    // A discarded mask is contained when it has no bit outside the subset: 0101 lies in 1101, but
    // not in 1100.
    for (int k = 0; k < count; ++k)
      if ((masks[k] & ~mask) == 0) return 1;
    return 0;
  }
  // Both arrays list their elements in decreasing order, so one walk over c
  // decides whether d is contained in it.
  for (int k = 0; k < count; ++k) {
    const int* d = static_cast<const int*>(discarded.elementAt(k));
    int cursor = 0;
    for (int i = 0; i < n && cursor < n && d[cursor] != -1; ++i)
      if (c[i] == d[cursor]) ++cursor;
    if (cursor == n || d[cursor] == -1) return 1;
  }
  return 0;
}

void Combinations::vyrad() {
  int count = discarded.getSize();
  if (count > 0) {
    const int* last = static_cast<const int*>(discarded.elementAt(count - 1));
    bool same = true;
    for (int i = 0; i < n && same; ++i) same = last[i] == comb[i];
    if (same) return;  // already discarded; a copy would change nothing
  }
  if (n <= 64) {
    if (count == maskCapacity) {
      int grown = maskCapacity == 0 ? 16 : maskCapacity * 2;
      void* bigger = reallocMem(masks, grown * sizeof(std::uint64_t));
      if (bigger == nullptr) failMemoryStatusZero();
      masks = static_cast<std::uint64_t*>(bigger);
      maskCapacity = grown;
    }
    // masks runs parallel to discarded, so index count must be filled before discarded.add below
    // raises the size.
    masks[count] = maskOf(comb);
  }
  if (comb[0] == -1) emptyDiscarded = true;
  // A discarded subset does not survive to build the next size from.
  if (currentKept) {
    // The subset just handed out is the last entry of cur, so shortening the list removes exactly
    // it.
    --curNum;
    currentKept = false;
  }
  int* copy = static_cast<int*>(allocMem(n * sizeof(int)));
  if (copy == nullptr) failMemoryStatusZero();
  for (int i = 0; i < n; ++i) copy[i] = comb[i];
  // discarded takes over the old array, and the copy becomes comb with the same content, so
  // stepping goes on from the same place.
  discarded.add(comb);
  comb = copy;
}

void Combinations::releaseDiscarded() {
  for (int k = 0; k < discarded.getSize(); ++k)
    std::free(discarded.elementAt(k));
  discarded.reset();
}

void Combinations::releaseLevels() {
  std::free(prev);
  std::free(cur);
  std::free(prevSet);
  std::free(singles);
  prev = cur = prevSet = nullptr;
  singles = nullptr;
  prevNum = curNum = singlesNum = 0;
  prevCap = curCap = 0;
  prevSetMask = 0;
}

// Starts over with nothing discarded. A walk that had run out of its level budget begins levelwise
// again, unless literal stepping was forced or n is above 64.
void Combinations::reset() {
  for (int i = 0; i < n; ++i) comb[i] = -1;
  releaseDiscarded();
  // The survivor buffers are kept for the next walk; singles are rebuilt.
  std::free(singles);
  singles = nullptr;
  singlesNum = prevNum = curNum = 0;
  literal = forcedLiteral || n > 64;
  exhausted = false;
  currentKept = false;
  emptyDiscarded = false;
  size = 0;
  prevPos = 0;
  singlePos = -1;
  handed = 0;
}
