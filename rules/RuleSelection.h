// RuleSelection: which rules of a report are shown, and in what order:
// --non-redundant, the rules on missing values, --min-lift, --max-p,
// --productive, the sort key and --top.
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

// The identity of a rule's items, for the redundancy test: one number per
// item (its name's index in the high half, its code in the low half).
struct RuleItemKeys {
  std::vector<uint64_t> ante;  // sorted, distinct
  std::vector<uint64_t> sukc;  // sorted, distinct
};

// For each rule, whether another rule makes it redundant.
// REQUIRES: keys.size() == rows.size().
std::vector<bool> findRedundant(const RuleSource& rows, const std::vector<RuleItemKeys>& keys);
inline std::vector<bool> findRedundant(const std::vector<RuleRow>& rows,
                                       const std::vector<RuleItemKeys>& keys) {
  return findRedundant(RowVectorSource(rows), keys);
}

// The indices into rows of the rules to show, in the order to show them.
// Reads the rows without their texts. REQUIRES: keys.size() == rows.size()
// when how.nonRedundant.
std::vector<std::size_t> selectRules(const RuleSource& rows, const std::vector<RuleItemKeys>& keys,
                                     const Selection& how);
inline std::vector<std::size_t> selectRules(const std::vector<RuleRow>& rows,
                                            const std::vector<RuleItemKeys>& keys,
                                            const Selection& how) {
  return selectRules(RowVectorSource(rows), keys, how);
}

#endif  // VIDLO_RULES_RULESELECTION_H
