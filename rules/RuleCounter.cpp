#include "RuleCounter.h"

#include <algorithm>

int64_t RuleCounter::count(const std::vector<int>& items) {
  static const std::vector<int> kNone;
  return count(items, kNone);
}

int64_t RuleCounter::count(const std::vector<int>& first, const std::vector<int>& second) {
  // The key is the sorted, distinct item list, so X & Y and Y & X share it.
  rest_.assign(first.begin(), first.end());
  rest_.insert(rest_.end(), second.begin(), second.end());
  std::sort(rest_.begin(), rest_.end());
  rest_.erase(std::unique(rest_.begin(), rest_.end()), rest_.end());
  key_.assign(reinterpret_cast<const char*>(rest_.data()), rest_.size() * sizeof(int));
  auto known = known_.find(key_);
  if (known != known_.end()) return known->second;
  int64_t n = data_.count(rest_);
  known_.emplace(key_, n);
  return n;
}

FourCells RuleCounter::table(const std::vector<int>& ante, const std::vector<int>& sukc) {
  int64_t x = count(ante), y = count(sukc), xy = count(ante, sukc);
  FourCells t;
  t.a = xy;
  t.b = x - xy;
  t.c = y - xy;
  t.d = data_.rows() - x - y + xy;
  return t;
}

double RuleCounter::productiveLogP(const std::vector<int>& ante, const std::vector<int>& sukc,
                                   FisherTest& fisher) {
  int64_t x = count(ante), xy = count(ante, sukc);
  double worst = -1e300;
  std::vector<int> without;
  for (std::size_t i = 0; i < ante.size(); ++i) {
    without.assign(ante.begin(), ante.end());
    without.erase(without.begin() + static_cast<std::ptrdiff_t>(i));
    // Rows where X without i holds but i does not: those of X without i
    // less those of X (which lie inside them).
    int64_t other = count(without) - x, otherY = count(without, sukc) - xy;
    double logP = fisher.logUpperTail(xy, x - xy, otherY, other - otherY);
    worst = std::max(worst, logP);
  }
  return worst;
}
