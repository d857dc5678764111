#include "CountingIndex.h"

#include <algorithm>
#include <cassert>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "Exit.h"
#include "Memory.h"
#include "Parser.h"

namespace {

void* need(void* p) {
  if (p == nullptr) failMemory();
  return p;
}

int* newInts(std::size_t count) {
  return static_cast<int*>(need(allocMem(count * sizeof(int))));
}

// Succedent subsets are cached only while their indices take no more than
// this, nor more than half the data matrix plus 1 MiB, so that the search
// never needs much more memory than the data.
const std::size_t kSukcCacheBudget = std::size_t{256} << 20;
const std::size_t kSukcCacheFloor = std::size_t{1} << 20;

// Confidence floors are cached for groups of fewer rows than this.
const int kConfCacheSize = 1 << 16;

// Rows hashed before deciding whether collapsing pays: when nearly every one
// of them is new, the rest are kept as they are.
const int kCollapseSample = 1 << 16;

// Key ranges up to this many cells per tuple (plus a constant) are grouped
// by a counting sort over the range, larger ones by radix sort.
std::size_t countingRange(int tuples) { return 4 * static_cast<std::size_t>(tuples) + 1024; }

// What groupByKey works in: slot has countingRange(tuples) + 1 ints, a and
// b tuples each.
struct GroupScratch {
  int* slot;
  std::uint64_t* a;
  std::uint64_t* b;
};

// Sorts the tuples by key and fills g: the distinct keys ascending, each
// with its weighted count, the grouped order and, when withRank, every
// tuple's group. Within a group the tuples keep ascending order; g.order
// names each by item[t] (by t when item is null). g's arrays have room for tuples entries (start
// for one more).
void groupByKey(const int* key, int keyRange, int tuples, const int* weight, CellGroups& g,
                bool withRank, const int* item, const GroupScratch& scratch) {
  int* order = g.order;
  int* slot = scratch.slot;
  std::uint64_t* a = scratch.a;
  std::uint64_t* b = scratch.b;
  if (static_cast<std::size_t>(keyRange) <= countingRange(tuples)) {
    // Counting sort over the whole key range.
    std::memset(slot, 0, (static_cast<std::size_t>(keyRange) + 1) * sizeof(int));
    for (int t = 0; t < tuples; ++t) ++slot[key[t] + 1];
    int groups = 0;
    for (int k = 0; k < keyRange; ++k) {
      if (slot[k + 1] != 0) {
        g.cell[groups] = k;
        g.start[groups] = slot[k];
        ++groups;
      }
      slot[k + 1] += slot[k];
    }
    g.start[groups] = tuples;
    g.groups = groups;
    for (int t = 0; t < tuples; ++t) {
      int x = slot[key[t]]++;
      order[x] = item != nullptr ? item[t] : t;
      g.orderWeight[x] = weight[t];
    }
  } else {
    // Radix sort of (key, tuple) pairs, eleven bits of the key a pass, only
    // as many passes as the key range needs; the counts of every pass come
    // from one read of the keys.
    int passes = 1;
    while (passes < 3 && (static_cast<std::uint32_t>(keyRange - 1) >> (11 * passes)) != 0) ++passes;
    int count[3][2049];
    std::memset(count, 0, sizeof count);
    for (int t = 0; t < tuples; ++t) {
      std::uint32_t k = static_cast<std::uint32_t>(key[t]);
      a[t] = static_cast<std::uint64_t>(k) << 32 | static_cast<std::uint32_t>(t);
      ++count[0][(k & 2047) + 1];
      ++count[1][((k >> 11) & 2047) + 1];
      ++count[2][(k >> 22) + 1];
    }
    for (int p = 0; p < passes; ++p) {
      int* c = count[p];
      for (int k = 0; k < 2048; ++k) c[k + 1] += c[k];
      int shift = 32 + 11 * p;
      for (int t = 0; t < tuples; ++t) b[c[(a[t] >> shift) & 2047]++] = a[t];
      std::uint64_t* swap = a;
      a = b;
      b = swap;
    }
    int groups = 0;
    for (int x = 0; x < tuples; ++x) {
      int k = static_cast<int>(a[x] >> 32);
      if (x == 0 || k != g.cell[groups - 1]) {
        g.cell[groups] = k;
        g.start[groups] = x;
        ++groups;
      }
      int t = static_cast<int>(a[x] & 0xffffffffu);
      order[x] = item != nullptr ? item[t] : t;
      g.orderWeight[x] = weight[t];
    }
    g.start[groups] = tuples;
    g.groups = groups;
  }
  for (int gi = 0; gi < g.groups; ++gi) {
    int sum = 0;
    for (int x = g.start[gi]; x < g.start[gi + 1]; ++x) sum += g.orderWeight[x];
    g.weight[gi] = sum;
    if (withRank)
      for (int x = g.start[gi]; x < g.start[gi + 1]; ++x) g.rank[order[x]] = gi;
  }
}

void allocGroups(CellGroups& g, int tuples) {
  g.groups = 0;
  g.cell = newInts(tuples);
  g.weight = newInts(tuples);
  g.start = newInts(static_cast<std::size_t>(tuples) + 1);
  g.order = newInts(tuples);
  g.orderWeight = newInts(tuples);
  g.rank = newInts(tuples);
}

void freeGroups(CellGroups& g) {
  std::free(g.cell);
  std::free(g.weight);
  std::free(g.start);
  std::free(g.order);
  std::free(g.orderWeight);
  std::free(g.rank);
  g = CellGroups{};
}

}  // namespace

CountingIndex::CountingIndex(Parser* parser, Array anteCols, Array sukcCols)
    : parser_(parser), anteCols_(anteCols), sukcCols_(sukcCols), rows_(0),
      maxKat_(nullptr), minKat_(nullptr), thresholds_{0, 0, {0, 1}, {0, 1}},
      allTables_(false), tuples_(0), tupleWeight_(nullptr), anteCodes_(nullptr),
      sukcCodes_(nullptr), countScratch_(nullptr), touchedScratch_(nullptr),
      keyScratch_(nullptr), baseKey_(nullptr), prefixLevels_(0),
      prefixKey_(nullptr), prefixPos_(nullptr), prefixCells_(nullptr), prefixDepth_(0), restTop_(-1),
      denseScratch_(nullptr), slotScratch_(nullptr), radixA_(nullptr), radixB_(nullptr), supportFloor_(0),
      supportExactCount_(-1), countFloor_(0), confCacheSize_(0),
      confFloorCache_(nullptr), confExactCache_(nullptr), anteGroups_{},
      sukcCache_(nullptr), sukcCacheSize_(0), sukcCacheBytes_(0), sukcCacheBudget_(0),
      sukcCurrent_{}, sukcGroups_(nullptr), allKeys_(0), allKeyMult_(nullptr), allKey_(nullptr),
      allWeight_(nullptr), pairWeight_(nullptr), cellWeight_(nullptr) {}

CountingIndex::~CountingIndex() {
  if (anteCodes_ != nullptr)
    for (int k = 0; k < anteCols_.num; ++k) std::free(anteCodes_[k]);
  if (sukcCodes_ != nullptr)
    for (int k = 0; k < sukcCols_.num; ++k) std::free(sukcCodes_[k]);
  std::free(anteCodes_);
  std::free(sukcCodes_);
  std::free(tupleWeight_);
  std::free(countScratch_);
  std::free(touchedScratch_);
  std::free(keyScratch_);
  std::free(baseKey_);
  if (prefixKey_ != nullptr)
    for (int j = 1; j <= prefixLevels_; ++j) std::free(prefixKey_[j]);
  std::free(prefixKey_);
  std::free(prefixPos_);
  std::free(prefixCells_);
  std::free(slotScratch_);
  std::free(radixA_);
  std::free(radixB_);
  std::free(denseScratch_);
  std::free(confFloorCache_);
  std::free(confExactCache_);
  freeGroups(anteGroups_);
  if (sukcCache_ != nullptr) {
    for (int m = 0; m < sukcCacheSize_; ++m) {
      if (sukcCache_[m] == nullptr) continue;
      std::free(sukcCache_[m]->cell);
      std::free(sukcCache_[m]->weight);
      std::free(sukcCache_[m]->rank);
      std::free(sukcCache_[m]);
    }
    std::free(sukcCache_);
  }
  freeGroups(sukcCurrent_);
  std::free(allKeyMult_);
  std::free(allKey_);
  std::free(allWeight_);
  std::free(pairWeight_);
  std::free(cellWeight_);
}

void CountingIndex::collapseDense(const int* columns, int chosen, int combos, int** codes) {
  const int* matrix = parser_->getMatrix();
  std::size_t stride = static_cast<std::size_t>(parser_->getCols());
  int* count = static_cast<int*>(need(allocZeroed(combos, sizeof(int))));
  for (int i = 0; i < rows_; ++i) {
    if ((i & 0xffff) == 0) checkInterrupt();  // tall tables take a while
    const int* row = matrix + i * stride;
    int key = row[columns[0]];
    for (int k = 1; k < chosen; ++k) key = key * maxKat_[columns[k]] + row[columns[k]];
    ++count[key];
  }
  tuples_ = 0;
  for (int key = 0; key < combos; ++key)
    if (count[key] != 0) ++tuples_;
  for (int k = 0; k < chosen; ++k) codes[k] = newInts(tuples_);
  tupleWeight_ = newInts(tuples_);
  int t = 0;
  for (int key = 0; key < combos; ++key) {
    if (count[key] == 0) continue;
    tupleWeight_[t] = count[key];
    int rest = key;
    for (int k = chosen - 1; k > 0; --k) {
      codes[k][t] = rest % maxKat_[columns[k]];
      rest /= maxKat_[columns[k]];
    }
    codes[0][t] = rest;
    ++t;
  }
  std::free(count);
}

void CountingIndex::keepRows(const int* columns, int chosen, int** codes) {
  const int* matrix = parser_->getMatrix();
  std::size_t stride = static_cast<std::size_t>(parser_->getCols());
  tuples_ = rows_;
  for (int k = 0; k < chosen; ++k)
    if (codes[k] == nullptr) codes[k] = newInts(rows_);
  // One pass over the rows, each read once.
  for (int i = 0; i < rows_; ++i) {
    if ((i & 0xffff) == 0) checkInterrupt();
    const int* row = matrix + i * stride;
    for (int k = 0; k < chosen; ++k) codes[k][i] = row[columns[k]];
  }
  if (tupleWeight_ == nullptr) tupleWeight_ = newInts(rows_);
  for (int i = 0; i < rows_; ++i) tupleWeight_[i] = 1;
}

void CountingIndex::collapseByHash(const int* columns, int chosen, int** codes) {
  const int* matrix = parser_->getMatrix();
  std::size_t stride = static_cast<std::size_t>(parser_->getCols());
  std::size_t cap = 16;
  while (cap < 2 * static_cast<std::size_t>(rows_)) cap *= 2;
  int* slot = newInts(cap);
  std::memset(slot, 0xff, cap * sizeof(int));
  for (int k = 0; k < chosen; ++k) codes[k] = newInts(rows_);
  tupleWeight_ = newInts(rows_);
  tuples_ = 0;
  for (int i = 0; i < rows_; ++i) {
    if ((i & 0xffff) == 0) checkInterrupt();
    // Hashing a table whose rows hardly repeat costs more than it saves:
    // after a sample in which almost every row was new, keep the rows.
    if (i == kCollapseSample && rows_ > 2 * kCollapseSample &&
        tuples_ > kCollapseSample - kCollapseSample / 16) {
      std::free(slot);
      keepRows(columns, chosen, codes);
      return;
    }
    const int* row = matrix + i * stride;
    std::uint64_t h = 0x9e3779b97f4a7c15ULL;
    for (int k = 0; k < chosen; ++k)
      h = (h ^ static_cast<std::uint32_t>(row[columns[k]])) * 0xff51afd7ed558ccdULL;
    std::size_t s = static_cast<std::size_t>(h ^ (h >> 29)) & (cap - 1);
    for (;; s = (s + 1) & (cap - 1)) {
      int t = slot[s];
      if (t < 0) {
        t = tuples_++;
        slot[s] = t;
        for (int k = 0; k < chosen; ++k) codes[k][t] = row[columns[k]];
        tupleWeight_[t] = 1;
        break;
      }
      int k = 0;
      while (k < chosen && codes[k][t] == row[columns[k]]) ++k;
      if (k == chosen) {
        ++tupleWeight_[t];
        break;
      }
    }
  }
  std::free(slot);
}

void CountingIndex::build(const Thresholds& thresholds) {
  assert(tupleWeight_ == nullptr);
  thresholds_ = thresholds;
  allTables_ = thresholds.minSupport <= 0.0f && thresholds.minConfidence <= 0.0f;
  rows_ = parser_->getRows();
  maxKat_ = parser_->getMaxKat();
  minKat_ = parser_->getMinKat();
  int chosen = anteCols_.num + sukcCols_.num;
  int* columns = newInts(chosen);
  for (int k = 0; k < anteCols_.num; ++k) columns[k] = anteCols_.elems[k];
  for (int k = 0; k < sukcCols_.num; ++k) columns[anteCols_.num + k] = sukcCols_.elems[k];

  // When the chosen columns have fewer value combinations than the table has
  // rows, equal rows are collapsed into one weighted tuple by a dense count:
  // tall tables with few categories shrink from millions of rows to
  // thousands. Else equal rows are found by hashing: correlated data
  // (surveys) often repeat a row many times even over a dozen columns.
  std::uint64_t combos = 1;
  for (int k = 0; k < chosen && combos <= static_cast<std::uint64_t>(rows_); ++k)
    combos *= static_cast<std::uint64_t>(maxKat_[columns[k]]);
  int** codes = static_cast<int**>(need(allocZeroed(chosen, sizeof(int*))));
  anteCodes_ = codes;
  sukcCodes_ = static_cast<int**>(need(allocZeroed(sukcCols_.num, sizeof(int*))));
  if (combos <= static_cast<std::uint64_t>(rows_) && rows_ > 1)
    collapseDense(columns, chosen, static_cast<int>(combos), codes);
  else
    collapseByHash(columns, chosen, codes);
  // The succedent columns' codes sit behind the antecedent ones.
  for (int k = 0; k < sukcCols_.num; ++k) {
    sukcCodes_[k] = codes[anteCols_.num + k];
    codes[anteCols_.num + k] = nullptr;
  }
  std::free(columns);

  countScratch_ = static_cast<int*>(need(allocZeroed(tuples_, sizeof(int))));
  touchedScratch_ = newInts(tuples_);
  keyScratch_ = newInts(tuples_);
  // Every rest prefix kept costs one pass per subset instead of one per
  // column of the rest; the levels are kept within a quarter of the data
  // matrix plus 1 MiB, the deeper ones recomputed.
  std::size_t keyBytes = static_cast<std::size_t>(tuples_) * sizeof(int) + 1;
  std::size_t prefixBudget =
      static_cast<std::size_t>(rows_) * parser_->getCols() * sizeof(int) / 4 + kSukcCacheFloor;
  prefixLevels_ = static_cast<int>(std::min<std::size_t>(
      anteCols_.num > 2 ? anteCols_.num - 2 : 0, prefixBudget / keyBytes));
  prefixKey_ = static_cast<int**>(need(allocZeroed(anteCols_.num, sizeof(int*))));
  for (int j = 1; j <= prefixLevels_; ++j) prefixKey_[j] = newInts(tuples_);
  if (prefixLevels_ < anteCols_.num - 2) baseKey_ = newInts(tuples_);
  prefixPos_ = newInts(anteCols_.num);
  prefixCells_ = newInts(anteCols_.num);
  denseScratch_ = newInts(kDenseScratch);
  slotScratch_ = newInts(countingRange(tuples_) + 1);
  radixA_ = static_cast<std::uint64_t*>(need(allocMem(tuples_ * sizeof(std::uint64_t))));
  radixB_ = static_cast<std::uint64_t*>(need(allocMem(tuples_ * sizeof(std::uint64_t))));
  allocGroups(anteGroups_, tuples_);

  // Succedent subsets recur for every antecedent subset: keep their indices
  // when there are few enough of them.
  std::size_t matrix = static_cast<std::size_t>(rows_) * parser_->getCols() * sizeof(int);
  sukcCacheBudget_ = std::min(kSukcCacheBudget, matrix / 2 + kSukcCacheFloor);
  if (sukcCols_.num <= 16) {
    sukcCacheSize_ = 1 << sukcCols_.num;
    sukcCache_ = static_cast<CellGroups**>(need(allocZeroed(sukcCacheSize_, sizeof(CellGroups*))));
  }
  allocGroups(sukcCurrent_, tuples_);
  prepareSukcKeys();
  prepareFloors();
}

void CountingIndex::prepareSukcKeys() {
  // With no more succedent cells over all succedent columns than tuples,
  // each tuple's succedent side is one small number, its all-key; the
  // succedent groupings become maps from all-keys to ranks, and tuples of one
  // antecedent cell with one all-key can be counted as one entry.
  long long all = 1;
  for (int k = 0; k < sukcCols_.num && all <= tuples_; ++k) all *= maxKat_[sukcCols_.elems[k]];
  if (all > tuples_) return;
  allKeys_ = static_cast<int>(all);
  allKeyMult_ = newInts(sukcCols_.num);
  int mult = 1;
  for (int k = 0; k < sukcCols_.num; ++k) {
    allKeyMult_[k] = mult;
    mult *= maxKat_[sukcCols_.elems[k]];
  }
  allKey_ = newInts(tuples_);
  for (int t = 0; t < tuples_; ++t) allKey_[t] = 0;
  for (int k = 0; k < sukcCols_.num; ++k) {
    const int* column = sukcCodes_[k];
    int m = allKeyMult_[k];
    for (int t = 0; t < tuples_; ++t) allKey_[t] += column[t] * m;
  }
  allWeight_ = static_cast<int*>(need(allocZeroed(allKeys_, sizeof(int))));
  pairWeight_ = static_cast<int*>(need(allocZeroed(countingRange(tuples_), sizeof(int))));
  cellWeight_ = static_cast<int*>(need(allocZeroed(countingRange(tuples_), sizeof(int))));
  for (int t = 0; t < tuples_; ++t) allWeight_[allKey_[t]] += tupleWeight_[t];
  // The tuples renumbered in ascending order of all-key (a stable counting
  // sort; which number a tuple has changes nothing counted): every grouping
  // of an antecedent subset then meets the tuples of one cell already
  // sorted by all-key, and reads its arrays in order.
  int* order = newInts(tuples_);
  int* next = static_cast<int*>(need(allocZeroed(allKeys_ + 1, sizeof(int))));
  for (int t = 0; t < tuples_; ++t) ++next[allKey_[t] + 1];
  for (int a = 0; a < allKeys_; ++a) next[a + 1] += next[a];
  for (int t = 0; t < tuples_; ++t) order[next[allKey_[t]]++] = t;
  std::free(next);
  int* moved = keyScratch_;
  auto permute = [&](int* values) {
    for (int x = 0; x < tuples_; ++x) moved[x] = values[order[x]];
    std::memcpy(values, moved, tuples_ * sizeof(int));
  };
  for (int k = 0; k < anteCols_.num; ++k) permute(anteCodes_[k]);
  for (int k = 0; k < sukcCols_.num; ++k) permute(sukcCodes_[k]);
  permute(tupleWeight_);
  permute(allKey_);
  std::free(order);
}

void CountingIndex::prepareFloors() {
  // Support is a / rows for every table, so the tables that pass are those
  // with a at least some floor; find it once for the run.
  int lo = 0, hi = rows_ + 1;  // the floor lies in [lo, hi]
  while (lo < hi) {
    int mid = lo + (hi - lo) / 2;
    if (supportOf(FourCellsTable{mid, 0, 0, rows_ - mid}) >= thresholds_.minSupport)
      hi = mid;
    else
      lo = mid + 1;
  }
  supportFloor_ = lo;
  supportExactCount_ = -1;
  Ratio r = thresholds_.minSupportExact;
  if (r.den > 0 && (r.num * rows_) % r.den == 0)
    supportExactCount_ = static_cast<int>(r.num * rows_ / r.den);
  countFloor_ = supportFloor_;
  if (supportExactCount_ >= 0 && supportExactCount_ < countFloor_) countFloor_ = supportExactCount_;

  // Small groups are the many ones; large ones are few and computed anew.
  confCacheSize_ = rows_ < kConfCacheSize ? rows_ + 1 : kConfCacheSize;
  confFloorCache_ = newInts(confCacheSize_);
  confExactCache_ = newInts(confCacheSize_);
  for (int n = 0; n < confCacheSize_; ++n) confFloorCache_[n] = confExactCache_[n] = -2;
}

int CountingIndex::confidenceFloor(int n) const {
  int unused = -2;
  int& cached = n < confCacheSize_ ? confFloorCache_[n] : unused;
  if (cached != -2) return cached;
  // The confidence a / n is monotone in a: start at the real-valued floor
  // and step to where single precision puts it.
  float threshold = thresholds_.minConfidence;
  auto passes = [n, threshold](int a) {
    return confidenceOf(FourCellsTable{a, n - a, 0, 0}) >= threshold;
  };
  double guess = std::ceil(static_cast<double>(threshold) * n);
  int a = guess < 0 ? 0 : guess > n ? n + 1 : static_cast<int>(guess);
  while (a > 0 && passes(a - 1)) --a;
  while (a <= n && !passes(a)) ++a;
  cached = a;
  return a;
}

int CountingIndex::confidenceExactCount(int n) const {
  int unused = -2;
  int& cached = n < confCacheSize_ ? confExactCache_[n] : unused;
  if (cached != -2) return cached;
  Ratio r = thresholds_.minConfidenceExact;
  cached = -1;
  if (r.den > 0 && (r.num * n) % r.den == 0) cached = static_cast<int>(r.num * n / r.den);
  return cached;
}

int CountingIndex::cellIndex(const int* comb, int n, int** codes, const Array& cols, int* keys) {
  long long cells = 1;
  int len = 0;
  while (len < n && comb[len] != -1) {
    cells *= maxKat_[cols.elems[comb[len]]];
    // The cell numbers of a subset must fit an int; beyond that no table
    // set of this pair could be held.
    if (cells > INT_MAX) failMemory();
    ++len;
  }
  assert(len > 0);
  const int* first = codes[comb[0]];
  for (int t = 0; t < tuples_; ++t) keys[t] = first[t];
  for (int k = 1; k < len; ++k) {
    const int* column = codes[comb[k]];
    int radix = maxKat_[cols.elems[comb[k]]];
    for (int t = 0; t < tuples_; ++t) keys[t] = keys[t] * radix + column[t];
  }
  return static_cast<int>(cells);
}

void CountingIndex::groupAnte(const int* comb) {
  int len = 0;
  long long cells = 1;
  while (len < anteCols_.num && comb[len] != -1) {
    cells *= maxKat_[anteCols_.elems[comb[len]]];
    // The cell numbers of a subset must fit an int; beyond that no table
    // set of this pair could be held.
    if (cells > INT_MAX) failMemory();
    ++len;
  }
  assert(len > 0);
  // The key of tuple t is top[t] * radix + restKey[t] (just top[t] for one
  // position).
  const int* top = anteCodes_[comb[0]];
  const int* restKey = nullptr;
  int radix = 0;
  if (len > 1) {
    // The largest position is the most significant digit, so the key is
    // its code times the cells of the rest plus the key of the rest; the
    // generator hands out the extensions of one rest one after another.
    // The rest, ascending, is comb[len-1] .. comb[1]; the levels it shares
    // with the last rest are kept (up to prefixLevels_), the others are
    // computed each from the one below.
    int r = len - 2;
    int j = 0;
    while (j <= r && j < prefixDepth_ && prefixPos_[j] == comb[len - 1 - j]) ++j;
    if (!(j == r + 1 && restTop_ == r)) {
      j = std::min(j, prefixLevels_ + 1);
      for (; j <= r; ++j) {
        int p = comb[len - 1 - j];
        prefixPos_[j] = p;
        int radix = maxKat_[anteCols_.elems[p]];
        if (j == 0) {
          prefixCells_[0] = radix;
          continue;
        }
        prefixCells_[j] = prefixCells_[j - 1] * radix;
        const int* below = prefixLevel(j - 1);
        int* into = prefixLevel(j);
        const int* column = anteCodes_[p];
        int cellsBelow = prefixCells_[j - 1];
        for (int t = 0; t < tuples_; ++t) into[t] = column[t] * cellsBelow + below[t];
      }
      restTop_ = r;
    }
    prefixDepth_ = r + 1;
    restKey = prefixLevel(r);
    radix = prefixCells_[r];
  }
  if (allKeys_ > 0 && cells * allKeys_ <= static_cast<long long>(countingRange(tuples_))) {
    groupAnteMerged(top, restKey, radix, static_cast<int>(cells));
    return;
  }
  const int* keys = top;
  if (restKey != nullptr) {
    for (int t = 0; t < tuples_; ++t) keyScratch_[t] = top[t] * radix + restKey[t];
    keys = keyScratch_;
  }
  GroupScratch scratch{slotScratch_, radixA_, radixB_};
  if (allKeys_ == 0) {
    groupByKey(keys, static_cast<int>(cells), tuples_, tupleWeight_, anteGroups_, false, nullptr,
               scratch);
    return;
  }
  // So many (cell, all-key) combinations that few tuples would merge: the
  // tuples stay the entries, each named by its all-key.
  groupByKey(keys, static_cast<int>(cells), tuples_, tupleWeight_, anteGroups_, false, allKey_,
             scratch);
}

void CountingIndex::groupAnteMerged(const int* top, const int* restKey, int radix, int cells) {
  // Few enough (cell, all-key) combinations for a table of them: one pass
  // sums each tuple's weight into its pair and its cell, and a walk over the
  // cells that occur reads each cell's entries out in ascending all-key
  // order, tuples of one all-key already merged. This replaces sorting the
  // tuples and merging them after (four passes over the tuples, two of them
  // scattered). Both tables are left all 0 again.
  int* pair = pairWeight_;
  int* cellWeight = cellWeight_;
  const int* weight = tupleWeight_;
  const int* allKey = allKey_;
  int allKeys = allKeys_;
  if (restKey == nullptr) {
    for (int t = 0; t < tuples_; ++t) {
      int k = top[t];
      cellWeight[k] += weight[t];
      pair[k * allKeys + allKey[t]] += weight[t];
    }
  } else {
    for (int t = 0; t < tuples_; ++t) {
      int k = top[t] * radix + restKey[t];
      cellWeight[k] += weight[t];
      pair[k * allKeys + allKey[t]] += weight[t];
    }
  }
  CellGroups& g = anteGroups_;
  int groups = 0, entries = 0;
  for (int c = 0; c < cells; ++c) {
    if (cellWeight[c] == 0) continue;
    g.cell[groups] = c;
    g.weight[groups] = cellWeight[c];
    g.start[groups] = entries;
    cellWeight[c] = 0;
    int* row = pair + static_cast<std::size_t>(c) * allKeys;
    for (int a = 0; a < allKeys; ++a) {
      if (row[a] == 0) continue;
      g.order[entries] = a;
      g.orderWeight[entries] = row[a];
      row[a] = 0;
      ++entries;
    }
    ++groups;
  }
  g.start[groups] = entries;
  g.groups = groups;
}

int CountingIndex::groupSukcByAllKey(const int* comb, CellGroups& g) {
  // The subset's cell of every all-key, then the weight of every cell; the
  // cells that occur get their ranks in ascending order.
  long long cells = 1;
  int len = 0;
  while (len < sukcCols_.num && comb[len] != -1) cells *= maxKat_[sukcCols_.elems[comb[len++]]];
  int* key = keyScratch_;
  for (int a = 0; a < allKeys_; ++a) {
    int k = 0;
    for (int i = 0; i < len; ++i) {
      int p = comb[i];
      int radix = maxKat_[sukcCols_.elems[p]];
      k = k * radix + a / allKeyMult_[p] % radix;
    }
    key[a] = k;
  }
  int* slot = slotScratch_;
  std::memset(slot, 0, static_cast<std::size_t>(cells) * sizeof(int));
  for (int a = 0; a < allKeys_; ++a) slot[key[a]] += allWeight_[a];
  int groups = 0;
  for (int c = 0; c < cells; ++c) {
    if (slot[c] == 0) continue;
    g.cell[groups] = c;
    g.weight[groups] = slot[c];
    slot[c] = groups++;
  }
  g.groups = groups;
  // An all-key that occurs in no tuple is never looked up.
  for (int a = 0; a < allKeys_; ++a) g.rank[a] = allWeight_[a] != 0 ? slot[key[a]] : 0;
  return allKeys_;
}

void CountingIndex::groupSukc(const int* comb) {
  int mask = 0;
  if (sukcCache_ != nullptr) {
    for (int i = 0; i < sukcCols_.num && comb[i] != -1; ++i) mask |= 1 << comb[i];
    if (sukcCache_[mask] != nullptr) {
      sukcGroups_ = sukcCache_[mask];
      return;
    }
  }
  int ranks = tuples_;  // entries of rank
  if (allKeys_ > 0) {
    ranks = groupSukcByAllKey(comb, sukcCurrent_);
  } else {
    int cells = cellIndex(comb, sukcCols_.num, sukcCodes_, sukcCols_, keyScratch_);
    groupByKey(keyScratch_, cells, tuples_, tupleWeight_, sukcCurrent_, true, nullptr,
               GroupScratch{slotScratch_, radixA_, radixB_});
  }
  sukcGroups_ = &sukcCurrent_;
  if (sukcCache_ == nullptr) return;
  std::size_t bytes = (static_cast<std::size_t>(ranks) + 2 * sukcCurrent_.groups) * sizeof(int);
  if (sukcCacheBytes_ + bytes > sukcCacheBudget_) return;
  CellGroups* kept = static_cast<CellGroups*>(allocZeroed(1, sizeof(CellGroups)));
  if (kept == nullptr) return;  // the cache is only a saving
  kept->groups = sukcCurrent_.groups;
  kept->cell = static_cast<int*>(allocMem(kept->groups * sizeof(int)));
  kept->weight = static_cast<int*>(allocMem(kept->groups * sizeof(int)));
  kept->rank = static_cast<int*>(allocMem(ranks * sizeof(int)));
  if (kept->cell == nullptr || kept->weight == nullptr || kept->rank == nullptr) {
    std::free(kept->cell);
    std::free(kept->weight);
    std::free(kept->rank);
    std::free(kept);
    return;
  }
  std::memcpy(kept->cell, sukcCurrent_.cell, kept->groups * sizeof(int));
  std::memcpy(kept->weight, sukcCurrent_.weight, kept->groups * sizeof(int));
  std::memcpy(kept->rank, sukcCurrent_.rank, ranks * sizeof(int));
  sukcCacheBytes_ += bytes;
  sukcCache_[mask] = kept;
  sukcGroups_ = kept;
}
