/*
 * Takes the margins first, then forms the measures from them and from ad - bc. For a = 30, b = 10,
 * c = 20, d = 40 that difference is 1000, which gives leverage 0.1, lift 1.5, conviction 2, odds
 * ratio 6 and certainty 0.5.
 */
#include "Measures.h"

#include <algorithm>
#include <cmath>
#include <limits>

void computeMeasures(RuleRow& row) {
  const int64_t a = row.a, b = row.b, c = row.c, d = row.d;
  const int64_t n = a + b + c + d;
  const int64_t ante = a + b, sukc = a + c;
  const double inf = std::numeric_limits<double>::infinity();
  const double dn = static_cast<double>(n);
  // a n - (a+b)(a+c), the numerator of every measure of dependence.
  const int64_t cross = a * d - b * c;
  row.n = n;
  row.antecedent_support = ante / dn;
  row.succedent_support = sukc / dn;
  row.support = a / dn;
  row.confidence = static_cast<double>(a) / ante;
  // A succedent that holds in no row means a = 0 as well, so this test also keeps 0/0 out.
  row.lift = a == 0 ? 0 : static_cast<double>(a) * dn / (static_cast<double>(ante) * sukc);
  row.leverage = static_cast<double>(cross) / (dn * dn);
  row.conviction = b == 0 ? inf : static_cast<double>(b + d) * ante / (dn * static_cast<double>(b));
  const int64_t bc = b * c, ad = a * d;
  row.odds_ratio = bc != 0 ? static_cast<double>(ad) / static_cast<double>(bc)
                           : (ad > 0 ? inf : std::numeric_limits<double>::quiet_NaN());
  const int64_t zhangDen = std::max(a * (c + d), c * ante);
  row.zhang = zhangDen == 0 ? 0 : static_cast<double>(cross) / static_cast<double>(zhangDen);
  row.jaccard = static_cast<double>(a) / static_cast<double>(a + b + c);
  // A positive cross needs d > 0 and a negative one c > 0, so neither divisor below can be 0.
  if (cross > 0)
    row.certainty = static_cast<double>(cross) / (static_cast<double>(ante) * (b + d));
  else if (cross < 0)
    row.certainty = static_cast<double>(cross) / (static_cast<double>(ante) * sukc);
  else
    row.certainty = 0;
  row.kulczynski =
      (static_cast<double>(a) / ante + (a == 0 ? 0 : static_cast<double>(a) / sukc)) / 2;
}
