// RuleCounter: a rule's four-fold table counted again on a data file, and
// the productivity of a rule: whether it does better than each of its
// generalisations on the same data.
//
// A rule is two lists of item indices into the RowSets it borrows
// (antecedent X, succedent Y). Counts of item lists are kept by list, as
// the rules of a report share most of their antecedents and succedents;
// the cache is the only state.
//
// productive p of X -> Y: the largest, over the items i of X, of the
// one-sided Fisher p value that Y is more frequent among the rows where X
// holds than among the rows where X without i holds but i does not; for a
// one-item X that compares X with not-X, the rule's own test.
#ifndef VIDLO_RULES_RULECOUNTER_H
#define VIDLO_RULES_RULECOUNTER_H

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "FisherTest.h"
#include "RowSets.h"

struct FourCells {
  int64_t a = 0, b = 0, c = 0, d = 0;
};

class RuleCounter {
 public:
  explicit RuleCounter(const RowSets& data) : data_(data) {}

  // The table of X -> Y on the data: a = rows with X and Y, b = X only,
  // c = Y only, d = neither.
  FourCells table(const std::vector<int>& ante, const std::vector<int>& sukc);

  // Natural log of the productive p value of X -> Y.
  // REQUIRES: ante is not empty.
  double productiveLogP(const std::vector<int>& ante, const std::vector<int>& sukc,
                        FisherTest& fisher);

 private:
  int64_t count(const std::vector<int>& items);
  int64_t count(const std::vector<int>& first, const std::vector<int>& second);

  const RowSets& data_;
  std::unordered_map<std::string, int64_t> known_;  // count by item list
  std::string key_;
  std::vector<int> rest_;
};

#endif  // VIDLO_RULES_RULECOUNTER_H
