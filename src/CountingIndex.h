// CountingIndex: what every Test of one search reads to count its four-fold
// tables without a pass over every table and every data row.
//
// The counting core, once. The search pairs an antecedent subset with a
// succedent subset; every combination of their values is a cell, and each
// pair of cells (antecedent cell, succedent cell) has one four-fold table.
// Counting literally would visit every table for every row. Instead:
//
//   rows -> weighted tuples -> cell keys per subset -> groups by antecedent
//   cell -> counts of succedent ranks per group -> floors decide -> report
//
// Only a, the rows where both cells hold, is counted. b, c and d follow from
// totals the index already has: a + b is the antecedent cell's weight, a + c
// the succedent cell's weight and a + b + c + d all rows. So one pass over
// the tuples of each antecedent group gives every table of the pair whose a
// is not 0, and the tables with a = 0 are known without being counted.
//
// Worked example: four rows over one antecedent column A and one succedent
// column S, (A, S) = (0, 0), (0, 1), (0, 0), (1, 1).
//  - weighted tuples: (0, 0) x2, (0, 1) x1, (1, 1) x1 (three tuples);
//  - antecedent cell keys: 0, 0, 1; groups: cell 0 = tuples {0, 1} of
//    weight 3, cell 1 = tuple {2} of weight 1;
//  - succedent ranks (cells that occur, ascending): tuple 0 -> 0 (S = 0),
//    tuples 1, 2 -> 1 (S = 1); weights 2 and 2;
//  - counts: group 0 gives a = 2 at rank 0 and a = 1 at rank 1; group 1
//    gives a = 1 at rank 1;
//  - table (A = 0, S = 0): a = 2, b = 3 - 2 = 1, c = 2 - 2 = 0,
//    d = 4 - 3 - 0 = 1;
//  - floors, for support 50 % and confidence 60 %: supportFloor = 2 (a / 4
//    must reach 0.5), confidenceFloor(3) = 2 (2 / 3 passes, 1 / 3 does not);
//    only (A = 0, S = 0) passes both, a rule of 66.67 % and 50.00 %.
//
// Representations and their invariants:
//  - weighted tuples: the data rows restricted to the chosen columns, equal
//    rows counted once with their number as weight (collapsed by a dense
//    count over all value combinations when there are no more of them than
//    rows, else by hashing, or left as they are when a sample shows that
//    rows hardly repeat). Held column by column: anteCodes[k][t] is the code
//    of column anteCols.elems[k] in tuple t. Every weight is >= 1 and the
//    weights sum to the number of rows.
//  - cell keys per subset: the cell index of a tuple over a subset, digit by
//    digit over the subset's columns in combination order (the column of the
//    largest position is the most significant digit), in 0 .. cells-1, cells
//    fitting an int.
//  - groups (CellGroups): the tuples grouped by cell key, groups in
//    ascending key order, the tuples of a group in ascending tuple order;
//    rank[t] is the group of tuple t (succedent groupings only: the
//    antecedent one is read in group order); weight[g] sums the weights of
//    group g. The antecedent grouping is rebuilt for each antecedent subset,
//    its keys from the kept keys of the subset without its largest position
//    (one multiply-add per tuple).
//  - prefix keys: the cell keys of the first j + 1 positions (ascending) of
//    the last antecedent subset's rest, for j = 1 .. prefixLevels_, each
//    from the one below by one multiply-add per tuple; deeper levels of the
//    rest, beyond the memory budget, are recomputed in one scratch array.
//  - all-keys: when there are no more succedent cells over all succedent
//    columns than tuples, every tuple's succedent values are numbered as one
//    all-key (0 .. allKeys-1) and the tuples are numbered in ascending
//    all-key order. Then a succedent grouping's rank is indexed by all-key
//    instead of by tuple, and an antecedent grouping's order names the
//    all-key of each entry, where tuples of one cell with one all-key are
//    merged into one entry (their weights summed) when merging can pay.
//    Either way a Test counts entry x into rank[order[x]] with weight
//    orderWeight[x].
//  - cached succedent ranks: the succedent groupings (cell, weight, rank
//    only) of the subsets met so far, by the bit mask of their positions,
//    while they fit a budget of half the data matrix plus 1 MiB (at most
//    256 MiB); the rest are rebuilt when needed.
//  - the floors: the smallest a that passes the support test, the a whose
//    support equals the typed value exactly, and per antecedent cell weight n
//    the same two for the confidence (cached for n < 65536).
//  - scratch: count and touched of tupleCount() ints and dense of
//    kDenseScratch ints, borrowed by one Test at a time; count is all 0
//    between uses. With all-keys, the antecedent grouping also has a table
//    of (cell, all-key) weights and one of cell weights (the counting range
//    each), all 0 between groupings: when the pairs fit that range, the
//    grouping is read from them, already merged, instead of sorting.
//
// Owns every array above. Borrows the Parser (column facts and the matrix,
// read only while build() runs) and the two column lists, which must
// outlive the index. Lack of memory ends the program with "Nedostatek
// pameti" and status -1; the succedent cache only does without.
#ifndef VIDLO_COUNTINGINDEX_H
#define VIDLO_COUNTINGINDEX_H

#include <cstddef>
#include <cstdint>

#include "Common.h"

class Parser;

// Tuples grouped by one cell index: the groups in ascending cell order, the
// tuples of a group in ascending order.
struct CellGroups {
  int groups;        // number of distinct cells that occur
  int* cell;         // cell index of each group, ascending
  int* weight;       // weighted number of rows in each group
  int* start;        // the group's tuples are order[start[g] .. start[g+1])
  int* order;        // tuple numbers (or all-keys), grouped
  int* orderWeight;  // the weight of entry x
  int* rank;         // group of each tuple (succedent groupings only)
};

// The thresholds of a search, as floats and as the exact typed fractions.
struct Thresholds {
  float minSupport;
  float minConfidence;
  Ratio minSupportExact;
  Ratio minConfidenceExact;
};

class CountingIndex {
 public:
  // Size of the dense scratch: enough for four counters per succedent rank
  // of the largest succedent grouping counted densely.
  static const int kDenseRanks = 1024;
  static const int kDenseScratch = 4 * kDenseRanks;

  // Borrows parser and the two column lists; builds nothing yet.
  CountingIndex(Parser* parser, Array anteCols, Array sukcCols);
  ~CountingIndex();

  // Collapses the rows into weighted tuples and computes the floors for
  // these thresholds. REQUIRES: called once, before anything below.
  void build(const Thresholds& thresholds);

  // Groups the tuples by the antecedent / succedent cells of the subset comb
  // (positions in combination form over the antecedent / succedent list).
  // The grouping stays valid until the next call of the same function.
  void groupAnte(const int* comb);
  void groupSukc(const int* comb);

  // What a Test reads.
  const CellGroups& anteGroups() const { return anteGroups_; }
  const CellGroups& sukcGroups() const { return *sukcGroups_; }
  int tupleCount() const { return tuples_; }
  int rows() const { return rows_; }
  const int* maxKat() const { return maxKat_; }
  const int* minKat() const { return minKat_; }
  // Both thresholds 0: every table with a + b > 0 passes.
  bool allTables() const { return allTables_; }
  bool supportAlwaysReached() const { return thresholds_.minSupport <= 0.0f; }
  bool confidenceAlwaysReached() const { return thresholds_.minConfidence <= 0.0f; }
  // The smallest a that passes the support test in single precision
  // (rows + 1 when none), and the a whose support equals the typed value
  // exactly (-1 when none).
  int supportFloor() const { return supportFloor_; }
  int supportExactCount() const { return supportExactCount_; }
  // The smallest a that can pass the support test either way.
  int countFloor() const { return countFloor_; }
  // For an antecedent cell of n rows: the smallest a whose confidence a / n
  // passes in single precision (n + 1 when none), and the a whose confidence
  // equals the typed value exactly (-1 when none).
  int confidenceFloor(int n) const;
  int confidenceExactCount(int n) const;

  // Scratch for the Test counting now. REQUIRES: count is all 0 again when
  // the Test hands it back.
  int* countScratch() const { return countScratch_; }
  int* touchedScratch() const { return touchedScratch_; }
  int* denseScratch() const { return denseScratch_; }

 private:
  Parser* parser_;
  Array anteCols_;
  Array sukcCols_;
  int rows_;
  const int* maxKat_;
  const int* minKat_;
  Thresholds thresholds_;
  bool allTables_;

  int tuples_;
  int* tupleWeight_;
  int** anteCodes_;  // anteCols_.num columns of tuples_ codes
  int** sukcCodes_;  // sukcCols_.num columns of tuples_ codes
  int* countScratch_;
  int* touchedScratch_;
  int* keyScratch_;
  // The keys of the prefixes of the last antecedent rest (the subset
  // without its largest position), ascending: level j covers positions
  // prefixPos_[0..j] and has prefixCells_[j] cells. Level 0 is the column's
  // codes; levels 1 .. prefixLevels_ are kept in prefixKey_, deeper ones
  // share baseKey_, so only the deepest computed of those is valid.
  // prefixDepth_ levels of prefixPos_ were set; restTop_ is the level of
  // the last rest (-1: none).
  int* baseKey_;
  int prefixLevels_;
  int** prefixKey_;
  int* prefixPos_;
  int* prefixCells_;
  int prefixDepth_;
  int restTop_;
  // The keys of level j of the prefixes (see above).
  int* prefixLevel(int j) {
    return j == 0 ? anteCodes_[prefixPos_[0]] : j <= prefixLevels_ ? prefixKey_[j] : baseKey_;
  }
  int* denseScratch_;
  // Scratch of the grouping: the counting sort's slots, the radix sort's
  // two arrays of (key, tuple) pairs.
  int* slotScratch_;
  std::uint64_t* radixA_;
  std::uint64_t* radixB_;

  int supportFloor_;
  int supportExactCount_;
  int countFloor_;
  int confCacheSize_;
  // Filled on first use; -2 where not computed yet.
  mutable int* confFloorCache_;
  mutable int* confExactCache_;

  CellGroups anteGroups_;
  // Succedent groupings by the bit mask of their positions; null entries are
  // not computed yet. Without a cache only sukcCurrent_ is used.
  CellGroups** sukcCache_;
  int sukcCacheSize_;
  std::size_t sukcCacheBytes_;
  std::size_t sukcCacheBudget_;
  CellGroups sukcCurrent_;
  const CellGroups* sukcGroups_;

  // Succedent all-keys (0 when not used): allKey_[t] numbers tuple t's
  // values over all succedent columns, column k weighing allKeyMult_[k];
  // allWeight_[a] sums the weights of the tuples of all-key a. The tuples
  // are then numbered in ascending order of all-key.
  int allKeys_;
  int* allKeyMult_;
  int* allKey_;
  int* allWeight_;
  // With all-keys: the weight of each (antecedent cell, all-key) pair at
  // cell * allKeys_ + all-key, and of each antecedent cell, while one
  // grouping is built; all 0 between uses (countingRange ints each).
  int* pairWeight_;
  int* cellWeight_;

  // The two ways to collapse the chosen columns into weighted tuples.
  // columns lists the antecedent columns, then the succedent ones.
  void collapseDense(const int* columns, int chosen, int combos, int** codes);
  void collapseByHash(const int* columns, int chosen, int** codes);
  // Every row its own tuple of weight 1.
  void keepRows(const int* columns, int chosen, int** codes);
  void prepareFloors();
  // The antecedent grouping, tuples of one cell and one all-key merged,
  // from the keys top[t] * radix + restKey[t] (top[t] when restKey is
  // null). REQUIRES: all-keys in use, cells * allKeys_ within the counting
  // range.
  void groupAnteMerged(const int* top, const int* restKey, int radix, int cells);
  void prepareSukcKeys();
  // The succedent grouping of comb as a map from all-keys to ranks; returns
  // the number of entries of g.rank.
  int groupSukcByAllKey(const int* comb, CellGroups& g);
  // Cell index over the subset comb (n positions in combination form) of
  // every tuple into keys; returns the number of cells (ends the program
  // when it does not fit an int).
  int cellIndex(const int* comb, int n, int** codes, const Array& cols, int* keys);

  CountingIndex(const CountingIndex&) = delete;
  CountingIndex& operator=(const CountingIndex&) = delete;
};

#endif
