#include "Binning.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "NumberText.h"

bool parseNumber(std::string_view s, double& value, bool& hasFraction, char decimal) {
  // The form: [+-] digits [mark [digits]] [e [+-] digits], or [+-] mark
  // digits [e ...]; the integer part has no leading zero unless it is 0.
  std::size_t i = 0;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
  const std::size_t intStart = i;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
  const std::size_t intDigits = i - intStart;
  if (intDigits > 1 && s[intStart] == '0') return false;  // 007 stays text
  std::size_t fracDigits = 0;
  std::size_t mark = std::string_view::npos;
  if (i < s.size() && s[i] == decimal) {
    mark = i++;
    const std::size_t fracStart = i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
    fracDigits = i - fracStart;
  }
  if (intDigits == 0 && fracDigits == 0) return false;
  bool exponent = false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    std::size_t j = i + 1;
    if (j < s.size() && (s[j] == '-' || s[j] == '+')) ++j;
    const std::size_t expStart = j;
    while (j < s.size() && s[j] >= '0' && s[j] <= '9') ++j;
    if (j == expStart) return false;
    exponent = true;
    i = j;
  }
  if (i != s.size()) return false;
  // from_chars reads a point and no plus sign; the form is checked, so a
  // copy with those mended reads the same number.
  std::string_view text = s;
  std::string copy;
  if (s[0] == '+' || (mark != std::string_view::npos && decimal != '.')) {
    copy.assign(s[0] == '+' ? s.substr(1) : s);
    if (mark != std::string_view::npos) copy[mark - (s[0] == '+' ? 1 : 0)] = '.';
    text = copy;
  }
  double v = 0;
  std::from_chars_result res = std::from_chars(text.data(), text.data() + text.size(), v);
  if (res.ec != std::errc() || res.ptr != text.data() + text.size() || !std::isfinite(v)) return false;
  value = v + 0.0;  // -0 and 0 are one value and print alike
  hasFraction = mark != std::string_view::npos || exponent;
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

double midpointOf(double a, double b) {
  // (a + b) / 2 overflows when both exceed half the largest double; halving
  // first then loses nothing there, while small values keep the plain sum
  // (halving them first could round a subnormal away).
  const double kHalfMax = std::numeric_limits<double>::max() / 2;
  if (std::fabs(a) <= kHalfMax && std::fabs(b) <= kHalfMax) return (a + b) / 2.0;
  return a / 2.0 + b / 2.0;
}

namespace {

double xLogX(double x) { return x <= 0 ? 0 : x * std::log(x); }

// Entropy in bits of the class counts (summed in class order, as Weka does,
// so that near ties between cuts fall the same way).
double entropyOf(const double* counts, std::size_t classes) {
  double sum = 0, value = 0;
  for (std::size_t c = 0; c < classes; ++c) {
    value -= xLogX(counts[c]);
    sum += counts[c];
  }
  if (sum < 1e-6) return 0;
  return (value + xLogX(sum)) / (sum * std::log(2.0));
}

// x log x of every whole count up to a bound, the same doubles xLogX gives,
// so that the many splits a column is tried at cost lookups, not logarithms.
class XLogXTable {
 public:
  explicit XLogXTable(std::size_t n) : values_(n + 1) {
    for (std::size_t i = 0; i <= n; ++i) values_[i] = xLogX(static_cast<double>(i));
  }
  // REQUIRES: x is a whole number from 0 to n.
  double operator()(double x) const { return values_[static_cast<std::size_t>(x)]; }

 private:
  std::vector<double> values_;
};

// Class entropy after a split into the two rows of counts, in bits.
double splitEntropy(const double* left, const double* right, std::size_t classes,
                    const XLogXTable& xlogx) {
  double value = 0, total = 0;
  for (const double* row : {left, right}) {
    double rowSum = 0;
    for (std::size_t c = 0; c < classes; ++c) {
      value += xlogx(row[c]);
      rowSum += row[c];
    }
    value -= xlogx(rowSum);
    total += rowSum;
  }
  if (total < 1e-6) return 0;
  return -value / (total * std::log(2.0));
}

std::size_t presentClasses(const double* counts, std::size_t classes) {
  std::size_t n = 0;
  for (std::size_t c = 0; c < classes; ++c) n += counts[c] > 0 ? 1 : 0;
  return n;
}

// The candidate cuts of a sorted column and the class counts below each.
//
// A cut can only fall between two neighbouring distinct values, and of
// those only a boundary point can have the least class entropy (Fayyad and
// Irani 1992): within a run of distinct values whose cases all have one
// and the same class the entropy of the split is strictly concave, so its
// ends beat every cut inside. Only the cuts at the ends of such runs are
// kept, each with the counts of every class up to it (prefix sums), so that
// the counts of any range are two lookups and a cut of a range costs its
// number of candidates, not of cases.
//
// Invariants: after[j] (the index of the first case above candidate j)
// ascends; below[j * classes + c] counts the cases of class c before
// after[j]; candidate 0 is the start (after 0) and the last the end (after
// n), neither a cut.
struct Candidates {
  std::vector<std::size_t> after;
  std::vector<std::uint32_t> below;
  std::vector<double> cutAt;  // the midpoint of candidate j
  std::size_t classes = 0;

  Candidates(const std::vector<std::pair<double, std::uint32_t>>& pairs, std::size_t k) : classes(k) {
    std::vector<std::uint32_t> running(k, 0);
    auto keep = [&](std::size_t at, double cut) {
      after.push_back(at);
      below.insert(below.end(), running.begin(), running.end());
      cutAt.push_back(cut);
    };
    keep(0, 0);
    const std::size_t n = pairs.size();
    // The class of the run of distinct values so far, or kMixed when a
    // value in it holds cases of two classes.
    const std::uint32_t kMixed = 0xffffffffu;
    std::uint32_t prevValueClass = kMixed;
    bool havePrev = false;
    std::size_t i = 0;
    while (i < n) {
      std::size_t j = i;
      std::uint32_t valueClass = pairs[i].second;
      for (; j < n && pairs[j].first == pairs[i].first; ++j) {
        if (pairs[j].second != valueClass) valueClass = kMixed;
      }
      // A cut between the previous value and this one is a candidate
      // unless both values are pure and of the same class.
      if (havePrev && (valueClass == kMixed || prevValueClass == kMixed || valueClass != prevValueClass)) {
        double cut = midpointOf(pairs[i - 1].first, pairs[i].first);
        // A midpoint that rounds onto the lower value would put that value
        // into the upper bin; the upper value is then the edge.
        if (cut <= pairs[i - 1].first) cut = pairs[i].first;
        keep(i, cut);
      }
      for (std::size_t c = i; c < j; ++c) ++running[pairs[c].second];
      prevValueClass = valueClass;
      havePrev = true;
      i = j;
    }
    keep(n, 0);
  }

  std::size_t size() const { return after.size(); }
  // counts[c] = cases of class c between candidates from and to.
  void countsBetween(std::size_t from, std::size_t to, double* counts) const {
    for (std::size_t c = 0; c < classes; ++c)
      counts[c] = static_cast<double>(below[to * classes + c]) - static_cast<double>(below[from * classes + c]);
  }
};

// The accepted cut of the cases between candidates first and last: sets
// the candidate of the cut; false when the range stays whole.
bool mdlCut(const Candidates& cand, const XLogXTable& xlogx, std::size_t first, std::size_t last,
            std::size_t& cutIndex) {
  const std::size_t classes = cand.classes;
  if (last - first < 2) return false;  // no candidate inside
  std::vector<double> prior(classes), left(classes), right(classes);
  cand.countsBetween(first, last, prior.data());
  const double priorEntropy = entropyOf(prior.data(), classes);
  double bestEntropy = priorEntropy;
  std::size_t best = last;
  for (std::size_t j = first + 1; j < last; ++j) {
    cand.countsBetween(first, j, left.data());
    for (std::size_t c = 0; c < classes; ++c) right[c] = prior[c] - left[c];
    double entropy = splitEntropy(left.data(), right.data(), classes, xlogx);
    if (entropy < bestEntropy) {
      bestEntropy = entropy;
      best = j;
    }
  }
  if (best == last || priorEntropy - bestEntropy <= 0) return false;
  cand.countsBetween(first, best, left.data());
  for (std::size_t c = 0; c < classes; ++c) right[c] = prior[c] - left[c];
  const double n = static_cast<double>(cand.after[last] - cand.after[first]);
  const double k = static_cast<double>(presentClasses(prior.data(), classes));
  const double k1 = static_cast<double>(presentClasses(left.data(), classes));
  const double k2 = static_cast<double>(presentClasses(right.data(), classes));
  const double gain = priorEntropy - bestEntropy;
  const double delta = std::log2(std::pow(3.0, k) - 2) -
                       (k * priorEntropy - k2 * entropyOf(right.data(), classes) -
                        k1 * entropyOf(left.data(), classes));
  if (!(gain > (std::log2(n - 1) + delta) / n)) return false;
  cutIndex = best;
  return true;
}

}  // namespace

std::vector<double> mdlEdges(std::vector<std::pair<double, std::uint32_t>> pairs, std::size_t classes) {
  std::stable_sort(pairs.begin(), pairs.end(),
                   [](const std::pair<double, std::uint32_t>& a,
                      const std::pair<double, std::uint32_t>& b) { return a.first < b.first; });
  std::vector<double> edges;
  if (pairs.empty() || classes == 0) return edges;
  const Candidates cand(pairs, classes);
  const XLogXTable xlogx(pairs.size());
  std::vector<std::pair<double, std::uint32_t>>().swap(pairs);
  // The halves of an accepted cut are cut in turn; a stack instead of
  // recursion, since a long run of accepted cuts would nest deeply.
  std::vector<std::pair<std::size_t, std::size_t>> ranges{{0, cand.size() - 1}};
  while (!ranges.empty()) {
    auto range = ranges.back();
    ranges.pop_back();
    std::size_t cut;
    if (!mdlCut(cand, xlogx, range.first, range.second, cut)) continue;
    edges.push_back(cand.cutAt[cut]);
    ranges.emplace_back(range.first, cut);
    ranges.emplace_back(cut, range.second);
  }
  std::sort(edges.begin(), edges.end());
  return edges;
}

int binOf(const std::vector<double>& edges, double v) {
  return static_cast<int>(std::upper_bound(edges.begin(), edges.end(), v) - edges.begin()) + 1;
}

namespace {

// The text of m * 10^q as a plain decimal ("25", "0.4", "-10.4"), or in
// exponent form when that would need more than a few zeros.
std::string decimalText(long long m, int q) {
  if (m == 0) return "0";
  bool negative = m < 0;
  std::string digits = std::to_string(negative ? -m : m);
  while (digits.size() > 1 && digits.back() == '0') {
    digits.pop_back();
    ++q;
  }
  const int len = static_cast<int>(digits.size());
  std::string text;
  if (q >= 0 && len + q <= 16) {
    text = digits + std::string(static_cast<std::size_t>(q), '0');
  } else if (q < 0 && -q <= len + 4) {
    int point = len + q;  // digits before the point
    text = point > 0 ? digits.substr(0, point) + "." + digits.substr(point)
                     : "0." + std::string(static_cast<std::size_t>(-point), '0') + digits;
  } else {
    text = digits.substr(0, 1) + (len > 1 ? "." + digits.substr(1) : "") + "e" + std::to_string(q + len - 1);
  }
  return negative ? "-" + text : text;
}

double readBack(const std::string& text) {
  double v = 0;
  std::from_chars(text.data(), text.data() + text.size(), v);  // out of range: v stays 0, checked below
  return v;
}

}  // namespace

std::string separatingDecimal(double below, double above) {
  if (below < 0 && above >= 0) return "0";
  const double mid = midpointOf(below, above);
  // Between two whole numbers (counts, years) the edge is a whole number
  // too: 0 and 1 part at "1", not at "0.5", which reads as half a count.
  const bool wholeSides = below == std::floor(below) && above == std::floor(above);
  const double big = std::max(std::fabs(below), std::fabs(above));
  const double small = std::min(std::fabs(below), std::fabs(above));
  const int qTop = static_cast<int>(std::floor(std::log10(big))) + 1;
  for (int d = 1; d <= 17; ++d) {
    const long long limit = [d] {
      long long p = 1;
      for (int i = 0; i < d; ++i) p *= 10;
      return p;
    }();
    int qLow = (small > 0 ? static_cast<int>(std::floor(std::log10(small))) : qTop - 17) - d - 1;
    std::string bestText;
    double bestDistance = 0;
    for (int q = std::min(qTop, 308); q >= std::max(qLow, -340); --q) {
      const double step = std::pow(10.0, q);
      if (step == 0 || !std::isfinite(step)) continue;
      // The grid points m * 10^q inside (below, above] form one run of m;
      // its ends are found approximately and then confirmed by reading the
      // texts back, which is what a reader of the label does.
      double loM = std::floor(below / step), hiM = std::floor(above / step);
      double midM = std::nearbyint(mid / step);
      for (double guess : {midM - 1, midM, midM + 1, loM, loM + 1, loM + 2, hiM - 1, hiM, hiM + 1}) {
        if (!(std::fabs(guess) < static_cast<double>(limit)) || guess == 0) continue;
        long long m = static_cast<long long>(guess);
        std::string text = decimalText(m, q);
        double v = readBack(text);
        if (!(v > below && v <= above)) continue;
        if (wholeSides && v != std::floor(v)) continue;
        double distance = std::fabs(v - mid);
        if (bestText.empty() || distance < bestDistance || (distance == bestDistance && v < readBack(bestText))) {
          bestText = text;
          bestDistance = distance;
        }
      }
    }
    if (!bestText.empty()) return bestText;
  }
  return shortestDouble(above);  // above itself always separates
}

std::vector<std::string> binLabels(const std::vector<double>& values, const std::vector<double>& edges,
                                   const std::vector<std::string>& given) {
  std::vector<std::string> labels;
  if (edges.empty()) {
    labels.push_back("[" + shortestDouble(values.front()) + "," + shortestDouble(values.back()) + "]");
    return labels;
  }
  // The text of each edge: as given, or the shortest decimal within the
  // gap of the table's values around it. Two edges with no value between
  // them share one gap; they keep their own values, which stay in order.
  std::vector<std::string> text(edges.size());
  for (std::size_t j = 0; j < edges.size(); ++j) {
    if (j < given.size()) {
      text[j] = given[j];
      continue;
    }
    auto upper = std::lower_bound(values.begin(), values.end(), edges[j]);
    bool shared = (j > 0 && upper == std::lower_bound(values.begin(), values.end(), edges[j - 1])) ||
                  (j + 1 < edges.size() && upper == std::lower_bound(values.begin(), values.end(), edges[j + 1]));
    if (shared || upper == values.begin() || upper == values.end())
      text[j] = shortestDouble(edges[j]);
    else
      text[j] = separatingDecimal(*(upper - 1), *upper);
  }
  labels.push_back("<" + text.front());
  for (std::size_t j = 1; j < edges.size(); ++j) labels.push_back("[" + text[j - 1] + "," + text[j] + ")");
  labels.push_back(">=" + text.back());
  return labels;
}
