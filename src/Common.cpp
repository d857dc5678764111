#include "Common.h"

#include <cassert>

bool ratioEquals(long long x, long long total, Ratio r) {
  if (r.den <= 0 || total <= 0) return false;
  // r is kept in lowest terms with num <= den <= INT_MAX (see TUI), and x,
  // total fit an int, so neither product overflows.
  return x * r.den == r.num * total;
}

float confidenceOf(FourCellsTable t) {
  if (t.a == 0 && t.b == 0) return -1.0f;
  return static_cast<float>(static_cast<double>(t.a) / (static_cast<double>(t.a) + t.b));
}

float supportOf(FourCellsTable t) {
  long long total = static_cast<long long>(t.a) + t.b + t.c + t.d;
  assert(total > 0);
  return static_cast<float>(static_cast<double>(t.a) / static_cast<double>(total));
}
