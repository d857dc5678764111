#include "Binning.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "NumberText.h"

bool parseNumber(std::string_view s, double& value, bool& hasFraction, char decimal) {
  std::size_t i = 0;
  if (i < s.size() && s[i] == '-') ++i;
  std::size_t intStart = i;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
  std::size_t intDigits = i - intStart;
  if (intDigits == 0 || (intDigits > 1 && s[intStart] == '0')) return false;
  bool fraction = false;
  std::size_t mark = std::string_view::npos;
  if (i < s.size() && s[i] == decimal) {
    mark = i;
    std::size_t fracStart = ++i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
    if (i == fracStart) return false;
    fraction = true;
  }
  if (i != s.size()) return false;
  double v = 0;
  std::from_chars_result res;
  if (mark != std::string_view::npos && decimal != '.') {
    // from_chars reads only a point; the form is checked, so 64 bytes are
    // plenty unless the digits are many, when a string does the job.
    char local[64];
    std::string longer;
    char* copy = local;
    if (s.size() > sizeof local) {
      longer.assign(s);
      copy = &longer[0];
    } else {
      s.copy(local, s.size());
    }
    copy[mark] = '.';
    res = std::from_chars(copy, copy + s.size(), v);
    if (res.ec != std::errc() || res.ptr != copy + s.size() || !std::isfinite(v)) return false;
    value = v + 0.0;
    hasFraction = fraction;
    return true;
  }
  res = std::from_chars(s.data(), s.data() + s.size(), v);
  if (res.ec != std::errc() || res.ptr != s.data() + s.size() || !std::isfinite(v)) return false;
  value = v + 0.0;  // -0 and 0 are one value and print alike
  hasFraction = fraction;
  return true;
}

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

std::vector<double> balancedFrequencyEdges(const std::vector<std::pair<double, std::size_t>>& counts,
                                           int k, bool* hasDominant, double* dominant) {
  std::vector<double> edges = equalFrequencyEdges(counts, k);
  std::size_t wanted = std::min<std::size_t>(static_cast<std::size_t>(k), counts.size());
  if (hasDominant != nullptr) *hasDominant = false;
  if (edges.size() + 1 >= wanted || k < 2) return edges;
  std::size_t top = 0;
  for (std::size_t i = 1; i < counts.size(); ++i)
    if (counts[i].second > counts[top].second) top = i;
  std::vector<std::pair<double, std::size_t>> below(counts.begin(), counts.begin() + top);
  std::vector<std::pair<double, std::size_t>> above(counts.begin() + top + 1, counts.end());
  int rest = k - 1;
  int sides = (below.empty() ? 0 : 1) + (above.empty() ? 0 : 1);
  if (rest < sides) return edges;  // two bins cannot isolate a middle value
  std::size_t nBelow = 0, nAbove = 0;
  for (const auto& c : below) nBelow += c.second;
  for (const auto& c : above) nAbove += c.second;
  int kBelow = 0, kAbove = 0;
  if (below.empty()) {
    kAbove = rest;
  } else if (above.empty()) {
    kBelow = rest;
  } else {
    double share = static_cast<double>(rest) * static_cast<double>(nBelow) /
                   static_cast<double>(nBelow + nAbove);
    kBelow = static_cast<int>(share + 0.5);
    kBelow = std::max(1, std::min(rest - 1, kBelow));
    kAbove = rest - kBelow;
  }
  std::vector<double> balanced;
  if (!below.empty()) {
    balanced = balancedFrequencyEdges(below, kBelow);
    balanced.push_back(counts[top].first);  // the dominant value's own bin
  }
  if (!above.empty()) {
    balanced.push_back(above.front().first);
    for (double e : balancedFrequencyEdges(above, kAbove)) balanced.push_back(e);
  }
  if (balanced.size() <= edges.size()) return edges;
  if (hasDominant != nullptr) *hasDominant = true;
  if (dominant != nullptr) *dominant = counts[top].first;
  return balanced;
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

namespace {

double xLogX(double x) { return x <= 0 ? 0 : x * std::log(x); }

// Entropy in bits of the class counts (summed in class order, as Weka does,
// so that near ties between cuts fall the same way).
double entropyOf(const std::vector<double>& counts) {
  double sum = 0, value = 0;
  for (double c : counts) {
    value -= xLogX(c);
    sum += c;
  }
  if (sum < 1e-6) return 0;
  return (value + xLogX(sum)) / (sum * std::log(2.0));
}

// Class entropy after a split into the two rows of counts, in bits.
double splitEntropy(const std::vector<double>& left, const std::vector<double>& right) {
  double value = 0, total = 0;
  for (const std::vector<double>* row : {&left, &right}) {
    double rowSum = 0;
    for (double c : *row) {
      value += xLogX(c);
      rowSum += c;
    }
    value -= xLogX(rowSum);
    total += rowSum;
  }
  if (total < 1e-6) return 0;
  return -value / (total * std::log(2.0));
}

std::size_t presentClasses(const std::vector<double>& counts) {
  std::size_t n = 0;
  for (double c : counts) n += c > 0 ? 1 : 0;
  return n;
}

// The accepted cut of pairs[first, last) (sorted by value): sets cut and
// the last index of the lower part; false when the range stays whole.
bool mdlCut(const std::vector<std::pair<double, std::uint32_t>>& pairs, std::size_t first,
            std::size_t last, std::size_t classes, double& cut, std::size_t& lowerLast) {
  if (last - first < 2) return false;
  std::vector<double> left(classes, 0), right(classes, 0);
  for (std::size_t i = first; i < last; ++i) right[pairs[i].second] += 1;
  const std::vector<double> prior = right;
  const double priorEntropy = entropyOf(prior);
  // With few classes the entropy of every cut is summed over the classes
  // in their order, as Weka does, so that near ties fall the same way; with
  // many (a target of thousands of levels) it is kept up to date per case,
  // which keeps a cut linear in the cases.
  const bool incremental = classes > 64;
  double sumLeft = 0, sumRight = 0;
  for (double c : right) sumRight += xLogX(c);
  double bestEntropy = priorEntropy;
  double bestCut = 0;
  std::size_t bestIndex = last;
  const double n = static_cast<double>(last - first);
  for (std::size_t i = first; i + 1 < last; ++i) {
    std::uint32_t cls = pairs[i].second;
    if (incremental) {
      sumLeft += xLogX(left[cls] + 1) - xLogX(left[cls]);
      sumRight += xLogX(right[cls] - 1) - xLogX(right[cls]);
    }
    left[cls] += 1;
    right[cls] -= 1;
    if (pairs[i].first < pairs[i + 1].first) {
      double entropy;
      if (incremental) {
        double nLeft = static_cast<double>(i + 1 - first), nRight = n - nLeft;
        entropy = -(sumLeft - xLogX(nLeft) + sumRight - xLogX(nRight)) / (n * std::log(2.0));
      } else {
        entropy = splitEntropy(left, right);
      }
      if (entropy < bestEntropy) {
        bestEntropy = entropy;
        bestCut = (pairs[i].first + pairs[i + 1].first) / 2.0;
        // A midpoint that rounds onto the lower value would put that value
        // into the upper bin; the upper value is then the edge.
        if (bestCut <= pairs[i].first) bestCut = pairs[i + 1].first;
        bestIndex = i;
      }
    }
  }
  std::vector<double> bestLeft(classes, 0), bestRight(classes, 0);
  for (std::size_t i = first; i < last && bestIndex != last; ++i)
    (i <= bestIndex ? bestLeft : bestRight)[pairs[i].second] += 1;
  if (bestIndex == last || priorEntropy - bestEntropy <= 0) return false;
  const double k = static_cast<double>(presentClasses(prior));
  const double k1 = static_cast<double>(presentClasses(bestLeft));
  const double k2 = static_cast<double>(presentClasses(bestRight));
  const double gain = priorEntropy - splitEntropy(bestLeft, bestRight);
  const double delta = std::log2(std::pow(3.0, k) - 2) -
                       (k * priorEntropy - k2 * entropyOf(bestRight) - k1 * entropyOf(bestLeft));
  if (!(gain > (std::log2(n - 1) + delta) / n)) return false;
  cut = bestCut;
  lowerLast = bestIndex;
  return true;
}

}  // namespace

std::vector<double> mdlEdges(std::vector<std::pair<double, std::uint32_t>> pairs, std::size_t classes) {
  std::stable_sort(pairs.begin(), pairs.end(),
                   [](const std::pair<double, std::uint32_t>& a,
                      const std::pair<double, std::uint32_t>& b) { return a.first < b.first; });
  // The halves of an accepted cut are cut in turn; a stack instead of
  // recursion, since a long run of accepted cuts would nest deeply.
  std::vector<double> edges;
  std::vector<std::pair<std::size_t, std::size_t>> ranges{{0, pairs.size()}};
  while (!ranges.empty()) {
    auto range = ranges.back();
    ranges.pop_back();
    double cut;
    std::size_t lowerLast;
    if (!mdlCut(pairs, range.first, range.second, classes, cut, lowerLast)) continue;
    edges.push_back(cut);
    ranges.emplace_back(range.first, lowerLast + 1);
    ranges.emplace_back(lowerLast + 1, range.second);
  }
  std::sort(edges.begin(), edges.end());
  return edges;
}

int binOf(const std::vector<double>& edges, double v) {
  return static_cast<int>(std::upper_bound(edges.begin(), edges.end(), v) - edges.begin()) + 1;
}

std::vector<std::string> binLabels(double lo, double hi, const std::vector<double>& edges) {
  std::vector<std::string> labels;
  double from = lo;
  for (double edge : edges) {
    labels.push_back("[" + shortestDouble(from) + "," + shortestDouble(edge) + ")");
    from = edge;
  }
  labels.push_back("[" + shortestDouble(from) + "," + shortestDouble(hi) + "]");
  return labels;
}
