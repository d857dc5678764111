// Measures: every measure of one rule computed from its four cells.
//
// The cells are exact integers, so each measure is formed from integer
// products (ad - bc and the margins fit into 64 bits for any table of vidlo)
// and one final division: no difference of rounded fractions. Conventions
// where a quotient has no value: lift and the Kulczynski term of the
// succedent are 0 when a = 0; conviction is +inf when b = 0; the odds
// ratio is +inf when bc = 0 < ad and NaN when ad = bc = 0; Zhang's metric is
// 0 when its denominator is 0. The certainty factor is the two-sided one:
// (conf - s)/(1 - s) when conf > s, (conf - s)/s when conf < s, s being the
// succedent's support.
#ifndef VIDLO_RULES_MEASURES_H
#define VIDLO_RULES_MEASURES_H

#include "RuleRow.h"

// Sets n and every measure of row from row.a .. row.d except the p values.
// REQUIRES: a, b, c, d >= 0, a + b > 0, a + b + c + d <= 2^31 - 1.
void computeMeasures(RuleRow& row);

#endif  // VIDLO_RULES_MEASURES_H
