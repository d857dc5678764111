#include "RuleSelection.h"

#include <algorithm>
#include <unordered_map>

#include "Parallel.h"
#include "StatusLine.h"

bool parseSortKey(const std::string& text, SortKey& out) {
  static const struct {
    const char* name;
    SortKey key;
  } kKeys[] = {{"lift", SortKey::kLift},
               {"confidence", SortKey::kConfidence},
               {"support", SortKey::kSupport},
               {"leverage", SortKey::kLeverage},
               {"conviction", SortKey::kConviction},
               {"p", SortKey::kP},
               {"order", SortKey::kOrder}};
  for (const auto& k : kKeys)
    if (text == k.name) {
      out = k.key;
      return true;
    }
  return false;
}

namespace {

// The bytes of the items of side that mask picks (up to three items stay
// within the string's own room).
std::string joinKey(RuleItemKeys::Side items, std::size_t mask) {
  std::string key;
  for (std::size_t i = 0; i < items.size(); ++i)
    if (mask & (std::size_t(1) << i))
      key.append(reinterpret_cast<const char*>(items.first + i), sizeof(uint32_t));
  return key;
}

// a1/(a1+b1) >= a2/(a2+b2), exactly (cells below 2^31, products below 2^62).
struct Cells {
  int64_t a, b;
};
bool confidenceAtLeast(const Cells& x, const Cells& y) {
  return x.a * (y.a + y.b) >= y.a * (x.a + x.b);
}

bool isProperSubset(RuleItemKeys::Side small, RuleItemKeys::Side big) {
  return small.size() < big.size() && std::includes(big.first, big.last, small.first, small.last);
}

}  // namespace

void RuleItemKeys::reserve(std::size_t rules, std::size_t items) {
  keys_.reserve(items);
  start_.reserve(2 * rules + 1);
}

void RuleItemKeys::appendSide(const std::vector<uint32_t>& items) {
  std::size_t from = keys_.size();
  keys_.insert(keys_.end(), items.begin(), items.end());
  std::sort(keys_.begin() + static_cast<std::ptrdiff_t>(from), keys_.end());
  keys_.erase(std::unique(keys_.begin() + static_cast<std::ptrdiff_t>(from), keys_.end()),
              keys_.end());
  start_.push_back(static_cast<uint32_t>(keys_.size()));
}

void RuleItemKeys::add(const std::vector<uint32_t>& ante, const std::vector<uint32_t>& sukc) {
  appendSide(ante);
  appendSide(sukc);
}

std::vector<bool> findRedundant(const RuleSource& source, const RuleItemKeys& keys) {
  std::vector<Cells> rows(source.size());
  RuleRow row;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    source.fill(i, row, false);
    rows[i] = {row.a, row.b};
  }
  std::vector<bool> redundant(rows.size(), false);
  // Rules grouped by succedent; within a group, the best confidence per
  // antecedent set.
  std::unordered_map<std::string, std::vector<std::size_t>> groups;
  for (std::size_t i = 0; i < rows.size(); ++i)
    groups[joinKey(keys.sukc(i), ~std::size_t(0))].push_back(i);
  for (auto& group : groups) {
    const std::vector<std::size_t>& members = group.second;
    std::unordered_map<std::string, std::size_t> best;  // antecedent -> row
    for (std::size_t i : members) {
      std::string key = joinKey(keys.ante(i), ~std::size_t(0));
      auto it = best.find(key);
      if (it == best.end() || !confidenceAtLeast(rows[it->second], rows[i])) best[key] = i;
    }
    for (std::size_t i : members) {
      const RuleItemKeys::Side ante = keys.ante(i);
      std::size_t k = ante.size();
      if (k < 2) continue;
      // Enumerate the proper subsets when there are fewer of them than rules
      // in the group; otherwise compare with every rule of the group.
      if (k < 20 && (std::size_t(1) << k) - 2 <= members.size()) {
        for (std::size_t mask = 1; mask + 1 < (std::size_t(1) << k) && !redundant[i]; ++mask) {
          auto it = best.find(joinKey(ante, mask));
          if (it != best.end() && confidenceAtLeast(rows[it->second], rows[i])) redundant[i] = true;
        }
      } else {
        for (std::size_t j : members)
          if (isProperSubset(keys.ante(j), ante) && confidenceAtLeast(rows[j], rows[i])) {
            redundant[i] = true;
            break;
          }
      }
    }
  }
  return redundant;
}

std::vector<std::size_t> selectRules(const RuleSource& rows, const RuleItemKeys& keys,
                                     const Selection& how) {
  std::vector<bool> redundant;
  if (how.nonRedundant) redundant = findRedundant(rows, keys);
  // The keys are copied out of the rows as they are made: the sort then
  // touches nothing else. Larger is better for every key (p is negated).
  struct Keyed {
    double key, confidence, support;
    std::size_t index;
  };
  // The rows are made on the threads, a block each, and the blocks' keys
  // joined in order: the same list a loop over the rows makes.
  const std::size_t kBlock = 8192;
  std::vector<std::vector<Keyed>> blocks((rows.size() + kBlock - 1) / kBlock);
  parallel::parallelFor(blocks.size(), [&](std::size_t k) {
    RuleRow row;
    std::size_t end = std::min(rows.size(), (k + 1) * kBlock);
    for (std::size_t i = k * kBlock; i < end; ++i) {
      if (how.nonRedundant && redundant[i]) continue;
      rows.fill(i, row, false);
      if (how.dropMissing && row.missing) continue;
      if (how.haveMinLift && !(row.lift >= how.minLift)) continue;
      if (how.haveMaxP && !(row.p_adjusted <= how.maxP)) continue;
      if (how.productive && !(row.productive_p <= how.alpha)) continue;
      double key = 0;
      switch (how.sort) {
        case SortKey::kLift: key = row.lift; break;
        case SortKey::kConfidence: key = row.confidence; break;
        case SortKey::kSupport: key = row.support; break;
        case SortKey::kLeverage: key = row.leverage; break;
        case SortKey::kConviction: key = row.conviction; break;
        case SortKey::kP: key = -row.log10_p_value; break;
        case SortKey::kOrder: break;
      }
      blocks[k].push_back({key, row.confidence, row.support, i});
    }
    status::advance(static_cast<long long>(end - k * kBlock));
  });
  std::size_t kept = 0;
  for (const std::vector<Keyed>& block : blocks) kept += block.size();
  std::vector<Keyed> keyed;
  keyed.reserve(kept);
  for (std::vector<Keyed>& block : blocks) {
    keyed.insert(keyed.end(), block.begin(), block.end());
    std::vector<Keyed>().swap(block);
  }
  if (how.sort != SortKey::kOrder) {
    // Ties go to the higher confidence, then the higher support, then the
    // report's order; NaN keys (none occur for these measures) would sort last.
    auto better = [](const Keyed& x, const Keyed& y) {
      if (x.key != y.key) return x.key > y.key || (y.key != y.key && x.key == x.key);
      if (x.confidence != y.confidence) return x.confidence > y.confidence;
      if (x.support != y.support) return x.support > y.support;
      return x.index < y.index;
    };
    // A total order (the index decides last), so any sort gives this list.
    parallel::stableSort(keyed, better);
  }
  std::vector<std::size_t> out(keyed.size());
  for (std::size_t k = 0; k < keyed.size(); ++k) out[k] = keyed[k].index;
  if (how.top >= 0 && static_cast<std::size_t>(how.top) < out.size())
    out.resize(static_cast<std::size_t>(how.top));
  return out;
}

int64_t keepBestPerSuccedent(std::vector<std::size_t>& order, int64_t most,
                             const std::function<std::string(std::size_t)>& succedentOf) {
  std::unordered_map<std::string, std::size_t> groupOf;  // succedent -> group
  std::vector<std::vector<std::size_t>> groups;
  int64_t dropped = 0;
  for (std::size_t i : order) {
    auto found = groupOf.emplace(succedentOf(i), groups.size());
    if (found.second) groups.emplace_back();
    std::vector<std::size_t>& group = groups[found.first->second];
    if (static_cast<int64_t>(group.size()) < most)
      group.push_back(i);
    else
      ++dropped;
  }
  order.clear();
  for (const std::vector<std::size_t>& group : groups)
    order.insert(order.end(), group.begin(), group.end());
  return dropped;
}
