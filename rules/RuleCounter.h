// RuleCounter: a rule's four-fold table counted again on a data file, and
// the productivity of a rule: whether it does better than each of its
// generalisations on the same data.
//
// A rule is two lists of item indices into the RowSets it borrows
// (antecedent X, succedent Y). productive p of X -> Y: the largest, over
// the items i of X, of the one-sided Fisher p value that Y is more frequent
// among the rows where X holds than among the rows where X without i holds
// but i does not; for a one-item X that compares X with not-X, the rule's
// own test.
//
// Workload: the rules of a report share most of their antecedents and the
// prefixes of them, and an antecedent of several items holds in few rows.
// So the rows of each item list of two or more items are kept, built from
// the rows of the list without its last item: as a bit set while they are
// many, as a sorted list of row numbers once they are fewer than one in 64
// (then a further item or the succedent costs one bit test per row, not a
// pass over all rows). The kept rows are bounded by a budget of bytes;
// when a new list would pass it, all are dropped and the work starts anew.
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
  explicit RuleCounter(const RowSets& data);

  // The table of X -> Y on the data: a = rows with X and Y, b = X only,
  // c = Y only, d = neither.
  FourCells table(const std::vector<int>& ante, const std::vector<int>& sukc);

  // Natural log of the productive p value of X -> Y.
  // REQUIRES: ante is not empty.
  double productiveLogP(const std::vector<int>& ante, const std::vector<int>& sukc,
                        FisherTest& fisher);

 private:
  // The rows of one item list: a bit set (dense) or row numbers (sparse).
  struct Rows {
    int64_t count = 0;
    bool sparse = false;
    std::vector<uint64_t> bits;
    std::vector<uint32_t> list;
    const uint64_t* single = nullptr;  // a one-item list: the item's own set
  };

  // The rows of items (sorted, distinct, not empty). The reference is valid
  // until the next call.
  const Rows& rowsOf(const std::vector<int>& items);
  // Rows in which every item of items (sorted, distinct, not empty) and of
  // extra holds; counts are kept by their item list.
  int64_t countWith(const std::vector<int>& items, const std::vector<int>& extra);
  // Rows of s in which every item of extra holds too.
  int64_t countRows(const Rows& s, const std::vector<int>& extra);
  // Rows in which every item of the two lists holds (all rows for none).
  int64_t count(const std::vector<int>& first, const std::vector<int>& second);

  const RowSets& data_;
  std::unordered_map<std::string, Rows> kept_;  // by the item list's bytes
  std::unordered_map<std::string, int64_t> counts_;
  std::size_t keptBytes_ = 0, budget_;
  Rows single_;
  std::vector<int64_t> itemCount_;  // rows of each item, -1 until counted
  std::vector<const uint64_t*> sets_;
};

#endif  // VIDLO_RULES_RULECOUNTER_H
