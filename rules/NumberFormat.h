// NumberFormat: how vidlo-rules writes numbers: in full (the shortest text
// that reads back to the same double, for csv, tsv and json) and rounded for
// reading (text, markdown and the page).
#ifndef VIDLO_RULES_NUMBERFORMAT_H
#define VIDLO_RULES_NUMBERFORMAT_H

#include <cstdint>
#include <string>

// Shortest round-trip form ("0.1", "1e-300", "5e-324"); "inf", "-inf",
// "nan" for the non-finite values.
std::string fullNumber(double v);

// Fixed-point with the given decimals; "inf", "-inf", "nan" as above.
std::string roundedNumber(double v, int decimals);

// A p value given by its log10, with three significant digits: "1" for 1,
// "0.0123" down to 0.001, then "3.12e-45", and below the smallest double
// still exact in its exponent ("1.00e-400").
std::string roundedP(double log10p);

#endif  // VIDLO_RULES_NUMBERFORMAT_H
