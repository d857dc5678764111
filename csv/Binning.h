// Binning: the arithmetic of cutting a numeric column into intervals, kept
// apart from the CSV and the files so that it can be checked on its own.
//
// A binned column is described by its smallest value, its largest value
// and its inner edges, ascending and all above the smallest value and at
// most the largest. With m inner edges there are m + 1 bins, numbered from
// 1: bin 1 runs from the smallest value up to the first edge, bin j from
// edge j - 1 up to edge j, the last one up to the largest value and
// including it. A value equal to an edge belongs to the bin that starts
// there. Nothing here owns anything beyond the vectors it returns.
#ifndef VIDLO_CSV_BINNING_H
#define VIDLO_CSV_BINNING_H

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Whether s is a number as vidlo-csv reads one: an optional minus, digits
// without a leading zero (a lone 0 is fine), and optionally a point with at
// least one digit after it; sets value (-0 becomes 0) and hasFraction.
bool parseNumber(std::string_view s, double& value, bool& hasFraction);

// The shortest text that reads back as v.
std::string shortestForm(double v);

// Inner edges of at most k equal-frequency bins of the values, given as
// (value, count) pairs in ascending order of distinct values.
// With n values x(0) <= ... <= x(n-1), bin j (j = 2..k) starts at
// x(floor((j-1) n / k)); a start equal to the smallest value or to the start
// before it is dropped, so ties can leave fewer than k bins.
// REQUIRES: k >= 1, counts non-empty, every count >= 1.
std::vector<double> equalFrequencyEdges(const std::vector<std::pair<double, std::size_t>>& counts,
                                        int k);

// Inner edges of at most k equal-width bins from lo to hi: bin j starts at
// lo + (hi - lo) (j - 1) / k. When lo == hi there are no edges (one bin);
// edges that rounding puts on lo, above hi or onto the edge before are dropped.
// REQUIRES: k >= 1, lo <= hi, both finite.
std::vector<double> equalWidthEdges(double lo, double hi, int k);

// The bin (1-based) that holds v.
int binOf(const std::vector<double>& edges, double v);

// The codebook level of every bin, in order: "[LO,HI)", the last "[LO,HI]".
std::vector<std::string> binLabels(double lo, double hi, const std::vector<double>& edges);

#endif
