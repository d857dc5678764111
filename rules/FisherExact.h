// FisherExact: the one-sided Fisher exact test of positive association in a
// four-fold table, P[X >= a] for the hypergeometric law with the table's
// margins (a+b rows drawn from n, a+c of which are successes).
//
// The result is the natural log of the p value, so that tails far below the
// smallest double (p of 1e-400 and less) keep their full relative accuracy;
// callers turn it into a double only where a double is printed. The
// probability of one table is built from Loader's saddle-point terms
// (stirlerr and bd0) in long double, which keeps its log accurate to about
// 1e-13 in absolute terms even when n is near 1e8, where differences of
// log-factorials of size 1e9 would lose everything. The tail is summed from
// the given cell outwards on its short side: above the mode directly, below
// it as the complement of the lower tail, so a p value near 1 never comes
// from a difference of two numbers near 1.
//
// Stateless apart from two small caches (of results, and of the margins'
// terms); not thread-safe.
#ifndef VIDLO_RULES_FISHEREXACT_H
#define VIDLO_RULES_FISHEREXACT_H

#include <cstdint>
#include <vector>

class FisherExact {
 public:
  // Natural log of P[X >= a]; 0 when the margins leave a at or below its
  // smallest possible value.
  // REQUIRES: a, b, c, d >= 0 and a + b + c + d <= 2^31 - 1.
  double logUpperTail(int64_t a, int64_t b, int64_t c, int64_t d);

  // Natural log of the probability of exactly x successes among r draws
  // from n items of which k are successes.
  // REQUIRES: max(0, r + k - n) <= x <= min(r, k), 0 <= r, k <= n <= 2^31 - 1.
  static double logProbability(int64_t x, int64_t r, int64_t k, int64_t n);

 private:
  double compute(int64_t a, int64_t r, int64_t k, int64_t n);
  // logProbability, the term of the margins (the binomial log of r among n)
  // taken from a cache: the rules of a report share n and repeat r = a + b.
  double marginLogProbability(int64_t x, int64_t r, int64_t k, int64_t n);

  // A report can repeat a table (the same rows picked out by different
  // column subsets), so results are kept by table in a direct-mapped cache:
  // a lookup costs one probe, a table seen once costs one store.
  struct Slot {
    int64_t a = -1, r = 0, k = 0, n = 0;
    double logP = 0;
  };
  std::vector<Slot> cache_;
  struct Margin {
    int64_t r = -1, n = 0;
    long double logBinomial = 0;
  };
  std::vector<Margin> margins_;  // direct-mapped by r
};

#endif  // VIDLO_RULES_FISHEREXACT_H
