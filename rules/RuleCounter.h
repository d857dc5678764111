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
// pass over all rows). The rules that share an antecedent X and the
// columns of their succedents (a report's rules come in such runs) are
// counted together: one pass over X's row list gives the rows of every
// combination of those columns' codes. The kept rows, cell counts and
// counts live in two generations bounded together by a budget of bytes
// (four times the data file's size): new entries join the young one; when it is full
// it becomes the old one and the old one is dropped; an entry met in the
// old one moves back. That keeps what the report's order still reuses, at
// far less cost than exact least-recently-used.
#ifndef VIDLO_RULES_RULECOUNTER_H
#define VIDLO_RULES_RULECOUNTER_H

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "FisherExact.h"
#include "RowSets.h"

struct FourCells {
  int64_t a = 0, b = 0, c = 0, d = 0;
};

class RuleCounter {
 public:
  // budget: bytes for what is kept; 0 for four times the data file's size.
  explicit RuleCounter(const RowSets& data, std::size_t budget = 0);

  // Tells the counter which rules will be asked for (antecedents and
  // succedents by rule), so that the cells of all the succedent columns
  // that come with one antecedent are counted in one pass; with
  // generalisations also those of each antecedent less one item. Optional:
  // without it each succedent's columns are counted on their own.
  void plan(const std::vector<std::vector<int>>& ante, const std::vector<std::vector<int>>& sukc,
            bool generalisations);

  // The table of X -> Y on the data: a = rows with X and Y, b = X only,
  // c = Y only, d = neither.
  FourCells table(const std::vector<int>& ante, const std::vector<int>& sukc);

  // Natural log of the productive p value of X -> Y.
  // REQUIRES: ante is not empty.
  double productiveLogP(const std::vector<int>& ante, const std::vector<int>& sukc,
                        FisherExact& fisher);
  // The same when the rule's own table (from table) is at hand.
  double productiveLogP(const std::vector<int>& ante, const std::vector<int>& sukc,
                        const FourCells& rule, FisherExact& fisher);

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

  // The rows of items (whose Rows is rows) in which every item of extra
  // holds, from the cell counts of extra's columns over rows; false when
  // they do not apply (dense rows, or columns without codes).
  bool countByCells(const std::vector<int>& items, const Rows& rows,
                    const std::vector<int>& extra, int64_t& out);
  // Accounts for bytes about to be kept; when the young generation would
  // pass half the budget, ages every cache first.
  void makeRoom(std::size_t bytes);

  // The rows of an item list counted by the codes of some columns: cell
  // sum of code(column k) x strides[k], the last column's stride 1.
  struct Cells {
    std::vector<int> columns;  // ascending
    std::vector<std::size_t> strides;
    std::vector<uint32_t> counts;
  };

  // The bytes an entry of a cache holds, for the budget.
  static std::size_t bytesOf(const Rows& r) {
    return r.bits.size() * sizeof(uint64_t) + r.list.size() * sizeof(uint32_t);
  }
  static std::size_t bytesOf(const Cells& c) { return c.counts.size() * sizeof(uint32_t); }
  static std::size_t bytesOf(int64_t) { return sizeof(int64_t); }

  // One cache in two generations (see the class comment). find's pointer
  // and add's reference stay valid until the second aging after them.
  template <typename V>
  struct Kept {
    std::unordered_map<std::string, V> young, old;
    V* find(const std::string& key, RuleCounter& owner) {
      auto hit = young.find(key);
      if (hit != young.end()) return &hit->second;
      auto aged = old.find(key);
      if (aged == old.end()) return nullptr;
      owner.makeRoom(RuleCounter::bytesOf(aged->second) + key.size() + 64);
      auto node = old.extract(key);
      if (node.empty()) return nullptr;  // aged away by makeRoom
      return &young.insert(std::move(node)).position->second;
    }
    V& add(std::string key, V value) {
      return young.emplace(std::move(key), std::move(value)).first->second;
    }
    void age() {
      old.swap(young);
      young.clear();
    }
  };

  const RowSets& data_;
  static constexpr std::size_t kPlannedCells = 4096;
  // By the items' bytes (planned columns), or the items' and the columns'.
  Kept<Cells> cells_;
  struct Plan {
    std::vector<int> columns;  // ascending
    std::size_t uses = 0;      // counts that will be asked for
  };
  std::unordered_map<std::string, Plan> planned_;  // by the items' bytes
  std::vector<int> columns_;
  std::vector<std::size_t> free_, odometer_;
  Kept<Rows> kept_;  // by the item list's bytes
  Kept<int64_t> counts_;
  std::size_t keptBytes_ = 0, budget_;
  Rows single_;
  std::vector<int64_t> itemCount_;  // rows of each item, -1 until counted
  std::vector<const uint64_t*> sets_;
};

#endif  // VIDLO_RULES_RULECOUNTER_H
