#include "RuleCounter.h"

#include <algorithm>

namespace {

std::string keyOf(const std::vector<int>& items) {
  return std::string(reinterpret_cast<const char*>(items.data()), items.size() * sizeof(int));
}

bool has(const uint64_t* set, uint32_t row) { return (set[row / 64] >> (row % 64)) & 1; }

std::vector<int> sortedUnion(const std::vector<int>& first, const std::vector<int>& second) {
  std::vector<int> all(first);
  all.insert(all.end(), second.begin(), second.end());
  std::sort(all.begin(), all.end());
  all.erase(std::unique(all.begin(), all.end()), all.end());
  return all;
}

}  // namespace

RuleCounter::RuleCounter(const RowSets& data)
    // The kept rows may take as much again as the item sets themselves, and
    // never less than a few megabytes.
    : data_(data),
      budget_(std::max<std::size_t>(data.bytes(), std::size_t{64} << 20)),
      itemCount_(data.items(), -1) {}

const RuleCounter::Rows& RuleCounter::rowsOf(const std::vector<int>& items) {
  if (items.size() == 1) {
    single_ = Rows();
    single_.single = data_.set(items[0]);
    int64_t& n = itemCount_[static_cast<std::size_t>(items[0])];
    if (n < 0) {
      sets_.assign(1, single_.single);
      n = data_.countSets(sets_);
    }
    single_.count = n;
    return single_;
  }
  std::string key = keyOf(items);
  auto found = kept_.find(key);
  if (found != kept_.end()) return found->second;
  std::vector<int> prefix(items.begin(), items.end() - 1);
  const uint64_t* last = data_.set(items.back());
  Rows rows;
  {
    const Rows& parent = rowsOf(prefix);
    if (parent.sparse) {
      rows.sparse = true;
      // Without a branch per row: which rows pass is close to random.
      rows.list.resize(parent.list.size());
      std::size_t n = 0;
      for (uint32_t r : parent.list) {
        rows.list[n] = r;
        n += has(last, r);
      }
      rows.list.resize(n);
      rows.list.shrink_to_fit();
      rows.count = static_cast<int64_t>(n);
    } else {
      sets_.assign(1, parent.single != nullptr ? parent.single : parent.bits.data());
      sets_.push_back(last);
      rows.bits.resize(data_.wordsPerSet());
      rows.count = data_.andSets(sets_, rows.bits.data());
      if (rows.count < data_.rows() / 64) {
        rows.sparse = true;
        rows.list.reserve(static_cast<std::size_t>(rows.count));
        for (std::size_t w = 0; w < rows.bits.size(); ++w)
          for (uint64_t x = rows.bits[w]; x != 0; x &= x - 1)
            rows.list.push_back(static_cast<uint32_t>(w * 64 + __builtin_ctzll(x)));
        std::vector<uint64_t>().swap(rows.bits);
      }
    }
  }
  std::size_t bytes = rows.bits.size() * sizeof(uint64_t) + rows.list.size() * sizeof(uint32_t) +
                      key.size() + 64;
  if (keptBytes_ + bytes > budget_) {
    kept_.clear();
    keptBytes_ = 0;
  }
  keptBytes_ += bytes;
  return kept_.emplace(std::move(key), std::move(rows)).first->second;
}

int64_t RuleCounter::countWith(const std::vector<int>& items, const std::vector<int>& extra) {
  if (extra.empty()) return rowsOf(items).count;
  // Sibling antecedents (one item changed) share their generalisations,
  // so the same count is asked for again and again.
  std::string key = keyOf(sortedUnion(items, extra));
  auto known = counts_.find(key);
  if (known != counts_.end()) return known->second;
  const Rows& s = rowsOf(items);
  int64_t n = countRows(s, extra);
  if (counts_.size() > budget_ / 64) counts_.clear();
  counts_.emplace(std::move(key), n);
  return n;
}

int64_t RuleCounter::countRows(const Rows& s, const std::vector<int>& extra) {
  if (s.sparse) {
    int64_t n = 0;
    sets_.clear();
    for (int i : extra) sets_.push_back(data_.set(i));
    for (uint32_t r : s.list) {
      bool all = true;
      for (const uint64_t* set : sets_) all &= has(set, r);
      n += all;
    }
    return n;
  }
  sets_.assign(1, s.single != nullptr ? s.single : s.bits.data());
  for (int i : extra) sets_.push_back(data_.set(i));
  return data_.countSets(sets_);
}

int64_t RuleCounter::count(const std::vector<int>& first, const std::vector<int>& second) {
  std::vector<int> all = sortedUnion(first, second);
  if (all.empty()) return data_.rows();
  return rowsOf(all).count;
}

FourCells RuleCounter::table(const std::vector<int>& ante, const std::vector<int>& sukc) {
  std::vector<int> x = sortedUnion(ante, {});
  std::vector<int> y = sortedUnion(sukc, {});
  std::vector<int> yOnly;  // items of Y not already in X
  std::set_difference(y.begin(), y.end(), x.begin(), x.end(), std::back_inserter(yOnly));
  int64_t nx = rowsOf(x).count;
  int64_t nxy = countWith(x, yOnly);
  int64_t ny = rowsOf(y).count;
  FourCells t;
  t.a = nxy;
  t.b = nx - nxy;
  t.c = ny - nxy;
  t.d = data_.rows() - nx - ny + nxy;
  return t;
}

double RuleCounter::productiveLogP(const std::vector<int>& ante, const std::vector<int>& sukc,
                                   FisherTest& fisher) {
  FourCells rule = table(ante, sukc);
  int64_t x = rule.a + rule.b, xy = rule.a;
  std::vector<int> items = sortedUnion(ante, {});
  std::vector<int> y = sortedUnion(sukc, {});
  double worst = -1e300;
  for (std::size_t i = 0; i < items.size(); ++i) {
    std::vector<int> without(items);
    without.erase(without.begin() + static_cast<std::ptrdiff_t>(i));
    int64_t nw, nwy;
    if (without.empty()) {
      nw = data_.rows();
      nwy = rowsOf(y).count;
    } else {
      std::vector<int> yOnly;
      std::set_difference(y.begin(), y.end(), without.begin(), without.end(),
                          std::back_inserter(yOnly));
      nw = rowsOf(without).count;
      nwy = countWith(without, yOnly);
    }
    // Rows where X without i holds but i does not: those of X without i
    // less those of X (which lie inside them).
    int64_t other = nw - x, otherY = nwy - xy;
    worst = std::max(worst, fisher.logUpperTail(xy, x - xy, otherY, other - otherY));
  }
  return worst;
}
