#include "Binning.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "NumberText.h"

bool parseNumber(std::string_view s, double& value, bool& hasFraction) {
  std::size_t i = 0;
  if (i < s.size() && s[i] == '-') ++i;
  std::size_t intStart = i;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
  std::size_t intDigits = i - intStart;
  if (intDigits == 0 || (intDigits > 1 && s[intStart] == '0')) return false;
  bool fraction = false;
  if (i < s.size() && s[i] == '.') {
    std::size_t fracStart = ++i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
    if (i == fracStart) return false;
    fraction = true;
  }
  if (i != s.size()) return false;
  double v = 0;
  auto res = std::from_chars(s.data(), s.data() + s.size(), v);
  if (res.ec != std::errc() || res.ptr != s.data() + s.size() || !std::isfinite(v)) return false;
  value = v + 0.0;  // -0 and 0 are one value and print alike
  hasFraction = fraction;
  return true;
}

std::string shortestForm(double v) { return shortestDouble(v); }

std::vector<double> equalFrequencyEdges(const std::vector<std::pair<double, std::size_t>>& counts,
                                        int k) {
  unsigned long long n = 0;
  for (const auto& c : counts) n += c.second;
  // With more bins than values every value would start its own bin; the
  // positions below then already reach every value.
  unsigned long long bins = std::min<unsigned long long>(static_cast<unsigned long long>(k), n);
  std::vector<double> edges;
  std::size_t at = 0;            // the distinct value that holds position pos
  unsigned long long below = 0;  // number of values before counts[at]
  for (unsigned long long j = 2; j <= bins; ++j) {
    unsigned long long pos = (j - 1) * n / bins;
    while (below + counts[at].second <= pos) below += counts[at++].second;
    double start = counts[at].first;
    if (start > counts.front().first && (edges.empty() || start > edges.back()))
      edges.push_back(start);
  }
  return edges;
}

std::vector<double> equalWidthEdges(double lo, double hi, int k) {
  std::vector<double> edges;
  for (int j = 2; j <= k; ++j) {
    // Scaling the range before dividing keeps round edges exact (0..100 in
    // 4 gives 25, 50, 75); a range beyond the largest double weighs the ends.
    double scaled = (hi - lo) * (j - 1);
    double start;
    if (std::isfinite(scaled)) {
      start = lo + scaled / k;
    } else {
      double t = static_cast<double>(j - 1) / k;
      start = lo * (1 - t) + hi * t;
    }
    if (start > lo && start <= hi && (edges.empty() || start > edges.back())) edges.push_back(start);
  }
  return edges;
}

int binOf(const std::vector<double>& edges, double v) {
  return static_cast<int>(std::upper_bound(edges.begin(), edges.end(), v) - edges.begin()) + 1;
}

std::vector<std::string> binLabels(double lo, double hi, const std::vector<double>& edges) {
  std::vector<std::string> labels;
  double from = lo;
  for (double edge : edges) {
    labels.push_back("[" + shortestForm(from) + "," + shortestForm(edge) + ")");
    from = edge;
  }
  labels.push_back("[" + shortestForm(from) + "," + shortestForm(hi) + "]");
  return labels;
}
