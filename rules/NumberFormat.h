// NumberFormat: how vidlo-rules writes numbers rounded for reading (text,
// markdown and the page). In full (csv, tsv and json) they are the shared
// layer's shortestDouble (NumberText.h).
#ifndef VIDLO_RULES_NUMBERFORMAT_H
#define VIDLO_RULES_NUMBERFORMAT_H

#include <cstdint>
#include <string>

// Fixed-point with the given decimals; "inf", "-inf", "nan" for the
// non-finite values.
std::string roundedNumber(double v, int decimals);

// A p value given by its log10, with three significant digits: "1" for 1,
// "0.0123" down to 0.001, then "3.12e-45", and below the smallest double
// still exact in its exponent ("1.00e-400").
std::string roundedP(double log10p);

#endif  // VIDLO_RULES_NUMBERFORMAT_H
