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
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Whether s is a number as vidlo-csv reads one: an optional sign, digits
// and optionally the decimal mark (a point, or a comma for files written in
// European locales) with digits after it, at least one digit in all
// (".5", "-.5", "5." and "+1" are numbers), and optionally an exponent
// ("1e5", "2.5E-3"). Integer digits with a leading zero ("007", "01.5") are
// not: they are codes such as postal codes, not amounts. Sets value (-0
// becomes 0) and hasFraction (a mark or an exponent was written).
bool parseNumber(std::string_view s, double& value, bool& hasFraction, char decimal = '.');

// Inner edges of at most k equal-frequency bins of the values, given as
// (value, count) pairs in ascending order of distinct values.
// With n values x(0) <= ... <= x(n-1), bin j (j = 2..k) starts at
// x(floor((j-1) n / k)); a start equal to the smallest value or to the start
// before it is dropped, so ties can leave fewer than k bins.
// REQUIRES: k >= 1, counts non-empty, every count >= 1.
std::vector<double> equalFrequencyEdges(const std::vector<std::pair<double, std::size_t>>& counts,
                                        int k);

// Like equalFrequencyEdges, but when ties leave fewer than min(k, distinct
// values) bins, the most frequent value (the one that swallows a bin
// boundary) gets a bin of its own and the values below and above it share
// the other k - 1 bins in proportion to their numbers, by the same rule.
// Sets dominant to that value when it was given its own bin.
// REQUIRES: as equalFrequencyEdges.
std::vector<double> balancedFrequencyEdges(const std::vector<std::pair<double, std::size_t>>& counts,
                                           int k, bool* hasDominant = nullptr,
                                           double* dominant = nullptr);

// Inner edges of at most k equal-width bins from lo to hi: bin j starts at
// lo + (hi - lo) (j - 1) / k. When lo == hi there are no edges (one bin);
// edges that rounding puts on lo, above hi or onto the edge before are dropped.
// REQUIRES: k >= 1, lo <= hi, both finite.
std::vector<double> equalWidthEdges(double lo, double hi, int k);

// Inner edges that best separate the classes of the values by the
// minimum-description-length criterion of Fayyad and Irani (1993), with the
// simple encoding of the number of cut points (log2(n - 1)) as in Weka's
// supervised discretisation: the cut with the least class entropy (the
// first of equal ones) among the midpoints between neighbouring distinct
// values is kept when its gain passes the criterion, and both halves are
// then cut the same way. pairs holds (value, class) of every case, classes
// numbered 0..classes-1; it is sorted here. No accepted cut: no edges.
std::vector<double> mdlEdges(std::vector<std::pair<double, std::uint32_t>> pairs, std::size_t classes);

// The bin (1-based) that holds v.
int binOf(const std::vector<double>& edges, double v);

// The midpoint of a and b, also when a + b would overflow.
double midpointOf(double a, double b);

// The decimal with the fewest significant digits that, read back as a
// double, lies in (below, above]; among those the nearest to the middle.
// 0 when the range holds it. REQUIRES: below < above, both finite.
std::string separatingDecimal(double below, double above);

// The codebook level of every bin, in order: "<HI" for the first, "[LO,HI)"
// for the middle ones and ">=LO" for the last, so that values beyond the
// table's range have a bin too; one bin alone is "[MIN,MAX]". An edge is
// written as given[j] when there is one (a user's cut point), otherwise as
// the separatingDecimal of the table's values on either side of it.
// values are the column's distinct numbers, ascending.
// REQUIRES: values non-empty, edges as described above for them.
std::vector<std::string> binLabels(const std::vector<double>& values, const std::vector<double>& edges,
                                   const std::vector<std::string>& given = {});

#endif
