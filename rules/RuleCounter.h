// RuleCounter: a rule's four-fold table counted again on a data file, and
// the productivity of a rule: whether it does better than each of its
// generalisations on the same data.
//
// A rule is two lists of item indices into the RowSets it borrows
// (antecedent X, succedent Y). productive p of X -> Y: the largest, over
// every proper subset Z of X (the empty one included), of the one-sided
// Fisher p value that Y is more frequent among the rows where X holds than
// among the rows where Z holds but X does not. For Z empty that compares X
// with not-X: the rule's own test, so productive p is never below the
// rule's p value. X of k items has 2^k - 1 such Z; the count is exact for
// k up to kMostGeneralisedItems, and callers must not ask beyond.
//
// Workload: the rules of a report come in runs that share the columns of
// their antecedents (every combination of those columns' values, each with
// the succedents), and an antecedent of several items holds in few rows.
// So plan groups the rules by their antecedent's columns, and each group is
// counted from one table of cells over those columns and all its
// succedents' columns, made in one pass over the rows' codes: a rule's
// counts, and those of its generalisations, are then sums of a few cells.
// Tables live within a budget (an eighth of the data file's size, at least
// 4 MiB); one that would be too large, or would serve too few rules for its
// pass, leaves its rules to the second way.
//
// The second way keeps the rows of each item list of two or more items,
// built from the rows of the list without its last item: as a bit set while
// they are many, as a sorted list of row numbers once they are fewer than
// one in 64. The rules that share an antecedent X and the columns of their
// succedents are counted together: one pass over X's row list gives the
// rows of every combination of those columns' codes. The kept rows, cell
// counts and counts live in two generations bounded together by a budget
// of bytes (a quarter of the data file's size, at least 8 MiB): new entries join
// the young one; when it is full it becomes the old one and the old one is
// dropped; an entry met in the old one moves back. An item's own bit set is
// made from the codes when first needed and kept.
#ifndef VIDLO_RULES_RULECOUNTER_H
#define VIDLO_RULES_RULECOUNTER_H

#include <cstdint>
#include <functional>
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
  // budget: bytes for what is kept (half for the tables of cells, all for
  // the second way); 0 for the defaults above.
  explicit RuleCounter(const RowSets& data, std::size_t budget = 0);

  // Tells the counter which rules will be asked for (antecedents and
  // succedents by rule), so that the cells of all the succedent columns
  // that come with one antecedent are counted in one pass; with
  // generalisations also those of each proper subset of each antecedent. Optional:
  // without it each succedent's columns are counted on their own.
  void plan(const std::vector<std::vector<int>>& ante, const std::vector<std::vector<int>>& sukc,
            bool generalisations);
  // The same for rules 0 .. rules-1 whose items itemsOf(r, ante, sukc)
  // writes, so that the caller need not hold them all as lists.
  using RuleItems = std::function<void(std::size_t, std::vector<int>&, std::vector<int>&)>;
  void plan(std::size_t rules, const RuleItems& itemsOf, bool generalisations);

  // The table of X -> Y on the data: a = rows with X and Y, b = X only,
  // c = Y only, d = neither.
  FourCells table(const std::vector<int>& ante, const std::vector<int>& sukc);

  // The most distinct antecedent items productiveLogP takes (2^16 - 1
  // generalisations a rule).
  static constexpr std::size_t kMostGeneralisedItems = 16;

  // Natural log of the productive p value of X -> Y.
  // REQUIRES: ante is not empty, with at most kMostGeneralisedItems
  // distinct items.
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

  // The rows of an item list counted by the codes of some columns: cell
  // sum of code(column k) x strides[k], the last column's stride 1.
  struct Cells {
    std::vector<int> columns;  // ascending
    std::vector<std::size_t> strides;
    std::vector<uint32_t> counts;
  };

  // The rows of items (sorted, distinct, not empty). The reference is valid
  // until the next call.
  const Rows& rowsOf(const std::vector<int>& items);
  // Rows in which every item of items (sorted, distinct, not empty) and of
  // extra holds; counts are kept by their item list.
  int64_t countWith(const std::vector<int>& items, const std::vector<int>& extra);
  // Rows of s in which every item of extra holds too.
  int64_t countRows(const Rows& s, const std::vector<int>& extra);

  // The rows of items (whose Rows is rows) in which every item of extra
  // holds, from the cell counts of extra's columns over rows; false when
  // they do not apply (dense rows, or columns without codes).
  bool countByCells(const std::vector<int>& items, const Rows& rows,
                    const std::vector<int>& extra, int64_t& out);
  // The item's bit set, made on first use.
  const uint64_t* itemSet(int item);
  // The columns of items, ascending; false when one lies beyond the file's
  // or two share a column.
  bool columnsOf(const std::vector<int>& items, std::vector<int>& columns) const;
  struct Group;
  // The columns of X (into xColumns_) and of Y's items not in X (into
  // yColumns_); false when the rule cannot be counted from cells (a column
  // beyond the file's, two items of one column).
  bool groupColumns(const std::vector<int>& ante, const std::vector<int>& sukc);
  // The counted group of X -> Y, or null.
  const Group* groupOf(const std::vector<int>& ante, const std::vector<int>& sukc);
  // Sorts the groups' columns and decides which are counted from cells.
  void settle();
  // The table of cells that counts X -> Y (x sorted, yOnly the items of Y
  // not in X), made when missing; null when the rule is not in a counted
  // group. Valid until the next call.
  const Cells* tableFor(const std::vector<int>& x, const std::vector<int>& yOnly);
  // Rows of the table in which every item of first but skip and every item
  // of second holds. REQUIRES: all their columns are the table's.
  int64_t sumCells(const Cells& c, const std::vector<int>& first, const std::vector<int>& second,
                   int skip);
  // sumCells(c, x, {}, -1), kept for the last x asked.
  int64_t xCount(const Cells& c, const std::vector<int>& x);
  // Accounts for bytes about to be kept; when the young generation would
  // pass half the budget, ages every cache first.
  void makeRoom(std::size_t bytes);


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
  struct Group {
    std::vector<int> columns;  // ascending: the antecedents' and the succedents'
    std::size_t uses = 0;      // rules
    bool counted = false;      // from a table of cells
  };
  // By the antecedents' columns, and for the groups split by the
  // succedents' columns by both (joined by '|').
  std::unordered_map<std::string, Group> groups_;
  std::unordered_map<std::string, Cells> tables_;  // by their columns
  std::size_t tableBytes_ = 0, tableBudget_;
  std::unordered_map<std::string, int64_t> yCounts_;  // by the succedent's items
  std::vector<int> xColumns_, yColumns_;
  std::string countKey_;
  int64_t countOfX_ = 0;
  // Sums of generalisations over subsetTable_'s cells, by the items of the
  // generalisation and of the succedent (see productiveLogP).
  const Cells* subsetTable_ = nullptr;
  std::unordered_map<std::string, int64_t> subsetCounts_;
  static constexpr std::size_t kMostSubsetCounts = 1 << 20;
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
  std::vector<std::vector<uint64_t>> itemBits_;  // per item, empty until made
  std::vector<const uint64_t*> sets_;
};

#endif  // VIDLO_RULES_RULECOUNTER_H
