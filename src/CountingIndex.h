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
//    rows, else by radix-sorting each row's codes packed into one key when
//    they fit 64 bits, else by hashing, or left as they are when a sample
//    shows that rows hardly repeat). Held column by column: the code of
//    antecedent position k in tuple t is withAnteCode(k)'s column at t,
//    that of succedent position k withSukcCode(k)'s; sorted tuples whose
//    columns have at most 256 categories each hold them in bytes. Every
//    weight is >= 1 and the weights sum to the number of rows.
//  - cell keys per subset: the cell index of a tuple over a subset, digit by
//    digit over the subset's columns in combination order (the column of the
//    largest position is the most significant digit), in 0 .. cells-1.
//    While cells fits an int the keys are ints, built from the prefix keys
//    below; a wider subset (cells up to 2^63 - 1) has 64-bit keys made
//    whole for each tuple and sorted by comparison. Either way only the
//    cells that occur become groups, at most one per tuple, so a wide
//    subset costs what a narrow one of the same tuples does.
//  - groups (CellGroups): the tuples grouped by cell key, groups in
//    ascending key order, the tuples of a group in ascending tuple order;
//    rank[t] is the group of tuple t (succedent groupings only: the
//    antecedent one is read in group order); weight[g] sums the weights of
//    group g; cell[g] is 64 bits wide, so a group names any cell. The
//    antecedent grouping is rebuilt for each antecedent subset,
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
//  - scratch: count of tupleCount() ints, touched of one more (a Test may
//    write the next entry before it knows whether it counts) and dense of
//    kDenseScratch ints, borrowed by one Test at a time; count is all 0
//    between uses. With all-keys, the antecedent grouping also has a table
//    of (cell, all-key) weights and one of cell weights (the counting range
//    each), all 0 between groupings: when the pairs fit that range, the
//    grouping is read from them, already merged, instead of sorting.
//
// Owns every array above, each representation in a small struct of its own
// (WeightedTuples, GroupStore, PrefixKeys, AllKeys, SukcCache, Floors,
// Scratch) whose OwnedArray members free themselves. Borrows the Parser
// (column facts and the matrix, read only while build() runs) and the two
// column lists, which must outlive the index. Lack of memory, and a subset
// whose product of category counts exceeds 2^63 - 1, end the program with
// "Nedostatek pameti" and status -1; the succedent cache only does without.
#ifndef VIDLO_COUNTINGINDEX_H
#define VIDLO_COUNTINGINDEX_H

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <type_traits>

#include "Common.h"
#include "Exit.h"
#include "Memory.h"

class Parser;

// Tuples grouped by one cell index: the groups in ascending cell order, the
// tuples of a group in ascending order. A view: the arrays belong to the
// index (a GroupStore) and stay valid while the grouping does.
struct CellGroups {
  int groups;            // number of distinct cells that occur
  std::int64_t* cell;    // cell index of each group, ascending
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

// n elements of T in one block of allocMem, freed (and T destroyed) with
// the owner; empty until allocated. Moving hands the block over; copying is
// not allowed. allocate() ends the program when memory lacks, tryAllocate()
// returns false instead. Numbers start undefined unless zeroed is asked
// for; other types are value-initialised. The allocating members are
// always inlined, so that a failed allocation is reported against the
// function that asked for the memory.
#define VIDLO_ALWAYS_INLINE inline __attribute__((always_inline))
template <typename T>
class OwnedArray {
 public:
  OwnedArray() = default;
  ~OwnedArray() { reset(); }
  OwnedArray(OwnedArray&& other) noexcept : p_(other.p_), n_(other.n_) {
    other.p_ = nullptr;
    other.n_ = 0;
  }
  OwnedArray& operator=(OwnedArray&& other) noexcept {
    if (this != &other) {
      reset();
      p_ = other.p_;
      n_ = other.n_;
      other.p_ = nullptr;
      other.n_ = 0;
    }
    return *this;
  }
  OwnedArray(const OwnedArray&) = delete;
  OwnedArray& operator=(const OwnedArray&) = delete;

  VIDLO_ALWAYS_INLINE void allocate(std::size_t n, bool zeroed = false) {
    if (!tryAllocate(n, zeroed)) failMemory();
  }
  VIDLO_ALWAYS_INLINE bool tryAllocate(std::size_t n, bool zeroed = false) {
    reset();
    if (n > SIZE_MAX / sizeof(T)) return false;
    std::size_t room = n == 0 ? 1 : n;
    void* p = zeroed ? allocZeroed(room, sizeof(T)) : allocMem(room * sizeof(T));
    if (p == nullptr) return false;
    p_ = static_cast<T*>(p);
    n_ = n;
    if (!std::is_trivial<T>::value)
      for (std::size_t i = 0; i < n; ++i) new (p_ + i) T();
    return true;
  }
  void reset() {
    if (p_ == nullptr) return;
    if (!std::is_trivially_destructible<T>::value)
      for (std::size_t i = 0; i < n_; ++i) p_[i].~T();
    std::free(p_);
    p_ = nullptr;
    n_ = 0;
  }

  T* get() const { return p_; }
  std::size_t size() const { return n_; }
  bool empty() const { return p_ == nullptr; }
  T& operator[](std::size_t i) const { return p_[i]; }

 private:
  T* p_ = nullptr;
  std::size_t n_ = 0;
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
  const CellGroups& anteGroups() const { return anteGroups_.view; }
  const CellGroups& sukcGroups() const { return *sukcGroups_; }
  int tupleCount() const { return tuples_.count; }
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
  int supportFloor() const { return floors_.support; }
  int supportExactCount() const { return floors_.supportExact; }
  // The smallest a that can pass the support test either way.
  int countFloor() const { return floors_.count; }
  // For an antecedent cell of n rows: the smallest a whose confidence a / n
  // passes in single precision (n + 1 when none), and the a whose confidence
  // equals the typed value exactly (-1 when none).
  int confidenceFloor(int n) const;
  int confidenceExactCount(int n) const;

  // Scratch for the Test counting now. REQUIRES: count is all 0 again when
  // the Test hands it back.
  int* countScratch() const { return scratch_.count.get(); }
  int* touchedScratch() const { return scratch_.touched.get(); }
  int* denseScratch() const { return scratch_.dense.get(); }

 private:
  // The weighted tuples: column k of the chosen columns (the antecedent
  // ones, then the succedent ones) is codes[k * stride .. + count).
  // The codes are ints in codes, or single bytes in narrow (the other one
  // empty) when every chosen column has at most 256 categories and the
  // tuples were sorted: a quarter of the pages to write and to read.
  struct WeightedTuples {
    int count = 0;
    std::size_t stride = 0;
    OwnedArray<int> codes;
    OwnedArray<std::uint8_t> narrow;
    OwnedArray<int> weight;
    int* column(int k) const { return codes.get() + static_cast<std::size_t>(k) * stride; }
    // Calls f with column k's codes, as const int* or const std::uint8_t*.
    template <typename F>
    void withColumn(int k, F f) const {
      if (!narrow.empty())
        f(static_cast<const std::uint8_t*>(narrow.get() + static_cast<std::size_t>(k) * stride));
      else
        f(static_cast<const int*>(column(k)));
    }
  };

  // The arrays of one grouping in one block, and the view a Test reads.
  // Full: every array of CellGroups (tuples entries; start, order and
  // orderWeight one more, so that an entry may be written one past the last
  // before it is known whether it counts); ranks only: cell, weight and rank
  // (what a kept succedent grouping needs).
  struct GroupStore {
    OwnedArray<std::int64_t> cells;
    OwnedArray<int> block;
    CellGroups view{};
    VIDLO_ALWAYS_INLINE void allocateFull(int tuples) {
      std::size_t n = static_cast<std::size_t>(tuples);
      cells.allocate(n);
      block.allocate(5 * n + 3);
      int* p = block.get();
      view = CellGroups{0, cells.get(), p, p + n, p + 2 * n + 1, p + 3 * n + 2, p + 4 * n + 3};
    }
    VIDLO_ALWAYS_INLINE bool tryAllocateRanks(int groups, int ranks) {
      std::size_t g = static_cast<std::size_t>(groups);
      if (!cells.tryAllocate(g)) return false;
      if (!block.tryAllocate(g + static_cast<std::size_t>(ranks))) {
        cells.reset();
        return false;
      }
      int* p = block.get();
      view = CellGroups{groups, cells.get(), p, nullptr, nullptr, nullptr, p + g};
      return true;
    }
    // Bytes of a ranks-only store.
    static std::size_t ranksBytes(int groups, int ranks) {
      return static_cast<std::size_t>(groups) * (sizeof(std::int64_t) + sizeof(int)) +
             static_cast<std::size_t>(ranks) * sizeof(int);
    }
  };

  // The keys of the prefixes of the last antecedent rest (the subset
  // without its largest position), ascending: level j covers positions
  // pos[0..j] and has cells[j] cells. Level 0 is the column's codes; levels
  // 1 .. levels are kept in kept (one block, tuples ints a level), deeper
  // ones share base, so only the deepest computed of those is valid. depth
  // levels of pos were set; restTop is the level of the last rest (-1:
  // none).
  struct PrefixKeys {
    int levels = 0;
    OwnedArray<int> kept;
    OwnedArray<int> base;
    OwnedArray<int> first;  // level 0 as ints, while the codes are narrow
    OwnedArray<int> pos;
    OwnedArray<int> cells;
    int depth = 0;
    int restTop = -1;
  };

  // Succedent all-keys (count 0 when not used): key[t] numbers tuple t's
  // values over all succedent columns, column k weighing mult[k];
  // weight[a] sums the weights of the tuples of all-key a. The tuples are
  // then numbered in ascending order of all-key. pairWeight holds the
  // weight of each (antecedent cell, all-key) pair at cell * count +
  // all-key, cellWeight that of each antecedent cell, while one grouping is
  // built; both all 0 between uses (countingRange ints each).
  struct AllKeys {
    int count = 0;
    OwnedArray<int> mult;
    OwnedArray<int> key;
    OwnedArray<int> weight;
    OwnedArray<int> pairWeight;
    OwnedArray<int> cellWeight;
  };

  // Succedent groupings by the bit mask of their positions; empty entries
  // are not computed yet. Without entries only the current one is used.
  struct SukcCache {
    OwnedArray<GroupStore> entries;
    std::size_t bytes = 0;
    std::size_t budget = 0;
  };

  // The floors of the thresholds; the confidence ones for groups of fewer
  // than cacheSize rows filled on first use (-2 where not computed yet).
  struct Floors {
    int support = 0;
    int supportExact = -1;
    int count = 0;
    int cacheSize = 0;
    OwnedArray<int> confidence;
    OwnedArray<int> confidenceExact;
  };

  // Borrowed by one Test at a time (count, touched, dense) or used within
  // one call (key; slot, radixA and radixB for the grouping's sorts; rows
  // for a chunk of rows read from the matrix while collapsing; wideOrder,
  // made on first use, for the grouping of a wide subset).
  struct Scratch {
    OwnedArray<int> rows;
    OwnedArray<int> count;
    OwnedArray<int> touched;
    OwnedArray<int> dense;
    OwnedArray<int> key;
    OwnedArray<int> slot;
    OwnedArray<std::uint64_t> radixA;
    OwnedArray<std::uint64_t> radixB;
    OwnedArray<int> wideOrder;
  };

  Parser* parser_;
  Array anteCols_;
  Array sukcCols_;
  int rows_ = 0;
  const int* maxKat_ = nullptr;
  const int* minKat_ = nullptr;
  Thresholds thresholds_{0, 0, {0, 1}, {0, 1}};
  bool allTables_ = false;

  WeightedTuples tuples_;
  Scratch scratch_;
  PrefixKeys prefix_;
  mutable Floors floors_;
  GroupStore anteGroups_;
  SukcCache sukcCache_;
  GroupStore sukcCurrent_;
  const CellGroups* sukcGroups_ = nullptr;
  AllKeys allKeys_;
  // The tuples are numbered in ascending order of all-key already (sorted
  // with the succedent columns most significant).
  bool tuplesByAllKey_ = false;

  // Calls f with the codes of antecedent / succedent position k.
  template <typename F>
  void withAnteCode(int k, F f) const { tuples_.withColumn(k, f); }
  template <typename F>
  void withSukcCode(int k, F f) const { tuples_.withColumn(anteCols_.num + k, f); }
  // The keys of level j of the prefixes (see PrefixKeys).
  int* prefixLevel(int j) {
    if (j == 0) return tuples_.narrow.empty() ? tuples_.column(prefix_.pos[0]) : prefix_.first.get();
    if (j <= prefix_.levels) return prefix_.kept.get() + static_cast<std::size_t>(j - 1) * tuples_.count;
    return prefix_.base.get();
  }

  // The ways to collapse the chosen columns into weighted tuples. columns
  // lists the antecedent columns, then the succedent ones.
  void collapseDense(const int* columns, int chosen, int combos);
  void collapseByHash(const int* columns, int chosen);
  // Each row's codes packed into one key (column k at bit shift[k]), the
  // keys radix-sorted and equal ones counted: the tuples in ascending order
  // of their keys. Returns false when the rows hardly repeat and were kept
  // as they are instead (see keepRows). REQUIRES: bits <= 64, the codes fit
  // so packed.
  bool collapseSorted(const int* columns, int chosen, const int* shift, int bits);
  // Every row its own tuple of weight 1.
  void keepRows(const int* columns, int chosen);
  void prepareFloors();
  // The antecedent grouping, tuples of one cell and one all-key merged,
  // from the keys top[t] * radix + restKey[t] (top[t] when restKey is
  // null). REQUIRES: all-keys in use, cells * allKeys within the counting
  // range.
  template <typename Code>
  void groupAnteMerged(const Code* top, const int* restKey, int radix, int cells);
  void prepareSukcKeys();
  // The succedent grouping of comb as a map from all-keys to ranks; returns
  // the number of entries of g.rank.
  int groupSukcByAllKey(const int* comb, CellGroups& g);
  // Cell index over the succedent subset comb of len positions (in
  // combination form) of every tuple into keys.
  // REQUIRES: the subset's cells (subsetCells) fit an int.
  void sukcCellIndex(const int* comb, int len, int* keys);
  // The number of cells of the subset comb over the column list cols, and
  // its length in *len; ends the program with "Nedostatek pameti" when the
  // product exceeds 2^63 - 1.
  std::int64_t subsetCells(const int* comb, Array cols, int* len) const;
  // Groups the tuples into g by their 64-bit cell index over the subset
  // comb of len positions of the antecedent list (ante) or the succedent
  // one, as groupByKey groups by int keys; item names the entries as there.
  void groupWide(const int* comb, int len, bool ante, CellGroups& g, bool withRank,
                 const int* item);

  CountingIndex(const CountingIndex&) = delete;
  CountingIndex& operator=(const CountingIndex&) = delete;
};

#endif
