// PValueAdjust: adjusts the p values of a set of rules for the number of
// rules tested, by Bonferroni, Holm (step-down), or Benjamini-Hochberg
// (step-up, false discovery rate), or not at all.
//
// Works on natural logs of p values so that tails below the smallest double
// keep their order and size; every adjusted value is capped at 1 (log 0).
#ifndef VIDLO_RULES_PVALUEADJUST_H
#define VIDLO_RULES_PVALUEADJUST_H

#include <string>
#include <vector>

enum class Adjustment { kNone, kBonferroni, kHolm, kBh };

// Parses "none", "bonferroni", "holm" or "bh"; false for anything else.
bool parseAdjustment(const std::string& text, Adjustment& out);

// The adjusted log p values, in the order of logP.
// REQUIRES: every logP[i] <= 0.
std::vector<double> adjustLogP(const std::vector<double>& logP, Adjustment method);

#endif  // VIDLO_RULES_PVALUEADJUST_H
