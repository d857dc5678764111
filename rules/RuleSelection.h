// RuleSelection: which rules of a report are shown, and in what order:
// --non-redundant, the rules on missing values, --min-lift, --max-p,
// --productive, the sort key and --top; and --per-succedent, which the
// program applies last (after the holdout test).
//
// Redundancy is judged over all rules of the input, before any filter: a
// rule goes when another rule has the same succedent items, a proper subset
// of its antecedent items and at least its confidence (compared exactly on
// the cells). Every sort key puts the best rules first (the highest lift,
// ..., the lowest p); equal keys fall back to the higher confidence, then the
// higher support, then the report's order.
#ifndef VIDLO_RULES_RULESELECTION_H
#define VIDLO_RULES_RULESELECTION_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "RuleRow.h"

enum class SortKey { kLift, kConfidence, kSupport, kLeverage, kConviction, kP, kOrder };

// Parses lift|confidence|support|leverage|conviction|p|order.
bool parseSortKey(const std::string& text, SortKey& out);

struct Selection {
  SortKey sort = SortKey::kLift;
  int64_t top = -1;  // -1: all
  bool haveMinLift = false;
  double minLift = 0;
  bool haveMaxP = false;
  double maxP = 0;  // on p_adjusted
  bool nonRedundant = false;
  bool dropMissing = false;  // leave out the rules with RuleRow::missing
  bool productive = false;   // keep productive_p <= alpha
  double alpha = 0.05;
};

// The identity of every rule's items, for the redundancy test, in one flat
// array: a key is a 32-bit number standing for one distinct item (its name
// and code, numbered by the caller). Rule i's antecedent is
// keys_[start_[2i], start_[2i+1]) and its succedent
// keys_[start_[2i+1], start_[2i+2]), each side sorted and distinct; 4 bytes
// an item and 8 a rule, since it lives beside the records of every rule of
// a large report.
class RuleItemKeys {
 public:
  struct Side {
    const uint32_t* first;
    const uint32_t* last;
    std::size_t size() const { return static_cast<std::size_t>(last - first); }
  };

  RuleItemKeys() : start_(1, 0) {}
  void reserve(std::size_t rules, std::size_t items);
  // Appends the next rule; each side is sorted and its repeats dropped.
  // REQUIRES: fewer than 2^32 keys in all.
  void add(const std::vector<uint32_t>& ante, const std::vector<uint32_t>& sukc);
  std::size_t size() const { return start_.size() / 2; }
  // REQUIRES: i < size().
  Side ante(std::size_t i) const { return side(2 * i); }
  Side sukc(std::size_t i) const { return side(2 * i + 1); }

 private:
  Side side(std::size_t k) const {
    return {keys_.data() + start_[k], keys_.data() + start_[k + 1]};
  }
  void appendSide(const std::vector<uint32_t>& items);
  std::vector<uint32_t> keys_;
  std::vector<uint32_t> start_;  // 2 * size() + 1 offsets into keys_
};

// For each rule, whether another rule makes it redundant.
// REQUIRES: keys.size() == rows.size().
std::vector<bool> findRedundant(const RuleSource& rows, const RuleItemKeys& keys);
inline std::vector<bool> findRedundant(const std::vector<RuleRow>& rows,
                                       const RuleItemKeys& keys) {
  return findRedundant(RowVectorSource(rows), keys);
}

// The indices into rows of the rules to show, in the order to show them.
// Reads the rows without their texts. REQUIRES: keys.size() == rows.size()
// when how.nonRedundant.
std::vector<std::size_t> selectRules(const RuleSource& rows, const RuleItemKeys& keys,
                                     const Selection& how);
inline std::vector<std::size_t> selectRules(const std::vector<RuleRow>& rows,
                                            const RuleItemKeys& keys,
                                            const Selection& how) {
  return selectRules(RowVectorSource(rows), keys, how);
}

// --per-succedent: of order (the rules to show, best first), the first
// `most` of each succedent, grouped by succedent: the groups in the order of
// their best rule, each group's rules in their order in `order`. Returns how
// many rules were left out. succedentOf(i) is a key of rule i's succedent
// items, equal for the rules of one succedent.
int64_t keepBestPerSuccedent(std::vector<std::size_t>& order, int64_t most,
                             const std::function<std::string(std::size_t)>& succedentOf);

#endif  // VIDLO_RULES_RULESELECTION_H
