#include "FisherExact.h"

#include <cmath>

namespace {

typedef long double Real;

const Real kLogSqrt2Pi = 0.918938533204672741780329736406L;

// stirlerr(m) = log(m!) - (m + 1/2) log(m) + m - log(sqrt(2 pi)) for the
// small m where its series converges too slowly (values to 25 digits).
const Real kStirlerrSmall[16] = {
    0.0L,
    0.08106146679532725821967026L,
    0.04134069595540929409382208L,
    0.02767792568499833914878929L,
    0.02079067210376509311152277L,
    0.01664469118982119216319487L,
    0.01387612882307074799874573L,
    0.01189670994589177009505572L,
    0.01041126526197209649747857L,
    0.009255462182712732917728637L,
    0.008330563433362871256469319L,
    0.007573675487951840794972024L,
    0.006942840107209529865664153L,
    0.006408994188004207068439631L,
    0.005951370112758847735624416L,
    0.00555473355196280137103869L,
};

// The error of Stirling's formula for log(m!); m >= 1.
Real stirlerr(int64_t m) {
  if (m <= 15) return kStirlerrSmall[m];
  const Real S0 = 1.0L / 12, S1 = 1.0L / 360, S2 = 1.0L / 1260, S3 = 1.0L / 1680, S4 = 1.0L / 1188;
  Real nn = static_cast<Real>(m);
  Real n2 = nn * nn;
  return (S0 - (S1 - (S2 - (S3 - S4 / n2) / n2) / n2) / n2) / nn;
}

// bd0(x, np) = x log(x / np) + np - x, the deviance term of the binomial,
// without the cancellation of the plain formula when x is near np.
Real bd0(Real x, Real np) {
  Real diff = x - np;
  if (std::fabs(diff) < 0.1L * (x + np)) {
    Real v = diff / (x + np);
    Real s = diff * v;
    Real ej = 2 * x * v;
    Real v2 = v * v;
    for (int j = 1; j < 1000; ++j) {
      ej *= v2;
      Real s1 = s + ej / (2 * j + 1);
      if (s1 == s) return s1;
      s = s1;
    }
    return s;
  }
  return x * std::log(x / np) + np - x;
}

// log of the binomial probability of x successes in m trials with success
// probability p (q = 1 - p, both given so that neither is formed as 1 - the
// other). REQUIRES: 0 <= x <= m, 0 < p, q < 1.
Real logBinomial(int64_t x, int64_t m, Real p, Real q) {
  if (x == 0) return m == 0 ? 0 : m * (p < q ? std::log1p(-p) : std::log(q));
  if (x == m) return m * (q < p ? std::log1p(-q) : std::log(p));
  Real xx = static_cast<Real>(x), mm = static_cast<Real>(m), yy = mm - xx;
  Real lc = stirlerr(m) - stirlerr(x) - stirlerr(m - x) - bd0(xx, mm * p) - bd0(yy, mm * q);
  Real lf = 2 * kLogSqrt2Pi + std::log(xx) + std::log1p(-xx / mm);
  return lc - 0.5L * lf;
}

// The hypergeometric probability as a ratio of three binomial ones with
// the same p = r/n, in which the powers of p and q cancel exactly; margin is
// the third, logBinomial(r, n, p, q), which depends on r and n alone.
double hypergeometricLog(int64_t x, int64_t r, int64_t k, int64_t n, Real p, Real q, Real margin) {
  Real l = logBinomial(x, k, p, q) + logBinomial(r - x, n - k, p, q) - margin;
  return static_cast<double>(l);
}

}  // namespace

double FisherExact::logProbability(int64_t x, int64_t r, int64_t k, int64_t n) {
  int64_t lo = r + k - n > 0 ? r + k - n : 0;
  int64_t hi = r < k ? r : k;
  if (lo == hi) return 0;
  Real p = static_cast<Real>(r) / n, q = static_cast<Real>(n - r) / n;
  return hypergeometricLog(x, r, k, n, p, q, logBinomial(r, n, p, q));
}

double FisherExact::marginLogProbability(int64_t x, int64_t r, int64_t k, int64_t n) {
  int64_t lo = r + k - n > 0 ? r + k - n : 0;
  int64_t hi = r < k ? r : k;
  if (lo == hi) return 0;
  Real p = static_cast<Real>(r) / n, q = static_cast<Real>(n - r) / n;
  const std::size_t kSlots = 1 << 12;
  if (margins_.empty()) margins_.resize(kSlots);
  Margin& slot = margins_[static_cast<std::size_t>(r) & (kSlots - 1)];
  if (slot.r != r || slot.n != n) slot = Margin{r, n, logBinomial(r, n, p, q)};
  return hypergeometricLog(x, r, k, n, p, q, slot.logBinomial);
}

double FisherExact::compute(int64_t a, int64_t r, int64_t k, int64_t n) {
  int64_t lo = r + k - n > 0 ? r + k - n : 0;
  int64_t hi = r < k ? r : k;
  if (a <= lo) return 0;
  const double kRemainder = 1e-17;
  double nk = static_cast<double>(n - k - r);  // so that d = nk + x
  int64_t mode = (r + 1) * (k + 1) / (n + 2);
  if (a > mode) {
    // Upper tail: the terms fall from a on, each ratio smaller than the last,
    // so the rest after a term t with ratio rho is below t rho / (1 - rho).
    double sum = 1, t = 1;
    for (int64_t x = a; x < hi; ++x) {
      double xd = static_cast<double>(x);
      double rho = (static_cast<double>(k) - xd) * (static_cast<double>(r) - xd) /
                   ((xd + 1) * (nk + xd + 1));
      t *= rho;
      sum += t;
      if (t * rho <= kRemainder * sum * (1 - rho)) break;
    }
    return marginLogProbability(a, r, k, n) + std::log(sum);
  }
  // Lower tail P[X <= a - 1], summed downwards from a - 1 the same way.
  double sum = 1, t = 1;
  for (int64_t x = a - 1; x > lo; --x) {
    double xd = static_cast<double>(x);
    double rho =
        xd * (nk + xd) / ((static_cast<double>(k) - xd + 1) * (static_cast<double>(r) - xd + 1));
    t *= rho;
    sum += t;
    if (t * rho <= kRemainder * sum * (1 - rho)) break;
  }
  double lower = std::exp(marginLogProbability(a - 1, r, k, n)) * sum;
  return std::log1p(-lower);
}

double FisherExact::logUpperTail(int64_t a, int64_t b, int64_t c, int64_t d) {
  const std::size_t kSlots = 1 << 16;
  if (cache_.empty()) cache_.resize(kSlots);
  int64_t r = a + b, k = a + c, n = a + b + c + d;
  uint64_t h = static_cast<uint64_t>(a);
  h = h * 0x9E3779B97F4A7C15ull + static_cast<uint64_t>(r);
  h = h * 0x9E3779B97F4A7C15ull + static_cast<uint64_t>(k);
  h = h * 0x9E3779B97F4A7C15ull + static_cast<uint64_t>(n);
  Slot& slot = cache_[(h ^ (h >> 32)) & (kSlots - 1)];
  if (slot.a == a && slot.r == r && slot.k == k && slot.n == n) return slot.logP;
  double result = compute(a, r, k, n);
  slot = Slot{a, r, k, n, result};
  return result;
}
