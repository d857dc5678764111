#include "Combinations.h"

#include <cstdlib>

#include "Common.h"

Combinations::Combinations(int n)
    : n(n), comb(nullptr), masks(nullptr), maskCapacity(0) {
  comb = static_cast<int*>(allocMem(n * sizeof(int)));
  if (comb == nullptr) failMemoryStatusZero();
  for (int i = 0; i < n; ++i) comb[i] = -1;
}

std::uint64_t Combinations::maskOf(const int* c) const {
  std::uint64_t mask = 0;
  for (int i = 0; i < n && c[i] != -1; ++i) mask |= std::uint64_t{1} << c[i];
  return mask;
}

int Combinations::makeComb() {
  for (;;) {
    int p = 0;
    for (;;) {
      ++comb[p];
      if (comb[p] != n - p) break;
      // This entry passed its largest value: carry into the next one.
      if (++p == n) return 0;
    }
    for (int q = p - 1; q >= 0; --q) comb[q] = comb[q + 1] + 1;
    if (!jeVyrazena(comb)) return 1;
  }
}

int Combinations::jeVyrazena(int* c) {
  int count = discarded.getSize();
  if (count == 0) return 0;
  if (n <= 64) {
    std::uint64_t mask = maskOf(c);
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
    masks[count] = maskOf(comb);
  }
  int* copy = static_cast<int*>(allocMem(n * sizeof(int)));
  if (copy == nullptr) failMemoryStatusZero();
  for (int i = 0; i < n; ++i) copy[i] = comb[i];
  discarded.add(comb);
  comb = copy;
}

void Combinations::releaseDiscarded() {
  for (int k = 0; k < discarded.getSize(); ++k)
    std::free(discarded.elementAt(k));
  discarded.reset();
}

void Combinations::reset() {
  for (int i = 0; i < n; ++i) comb[i] = -1;
  releaseDiscarded();
}
