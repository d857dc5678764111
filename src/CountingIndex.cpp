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

// The weight of every group of g and, when withRank, every tuple's group,
// from the grouped entries.
void finishGroups(CellGroups& g, bool withRank) {
  for (int gi = 0; gi < g.groups; ++gi) {
    int sum = 0;
    for (int x = g.start[gi]; x < g.start[gi + 1]; ++x) sum += g.orderWeight[x];
    g.weight[gi] = sum;
    if (withRank)
      for (int x = g.start[gi]; x < g.start[gi + 1]; ++x) g.rank[g.order[x]] = gi;
  }
}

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
  finishGroups(g, withRank);
}

// Sorts keys[0 .. n) by their low bits (the rest are 0) in as few passes of
// at most 11 bits as that takes, the counts of every pass from one read;
// tmp has room for n keys. Returns the buffer that holds the sorted keys
// (keys or tmp).
template <typename K>
K* radixSort(K* keys, K* tmp, std::size_t n, int bits) {
  int passes = bits <= 0 ? 0 : (bits + 10) / 11;
  if (passes == 0) return keys;
  int digit = (bits + passes - 1) / passes;
  std::size_t buckets = std::size_t{1} << digit;
  K mask = static_cast<K>(buckets - 1);
  OwnedArray<std::size_t> counts;
  counts.allocate(buckets * passes, true);
  std::size_t* count = counts.get();
  for (std::size_t i = 0; i < n; ++i) {
    K k = keys[i];
    for (int p = 0; p < passes; ++p) ++count[p * buckets + ((k >> (p * digit)) & mask)];
  }
  for (int p = 0; p < passes; ++p) {
    std::size_t* c = count + p * buckets;
    std::size_t sum = 0;
    for (std::size_t b = 0; b < buckets; ++b) {
      std::size_t here = c[b];
      c[b] = sum;
      sum += here;
    }
    int shift = p * digit;
    for (std::size_t i = 0; i < n; ++i) {
      K k = keys[i];
      tmp[c[(k >> shift) & mask]++] = k;
    }
    K* swap = keys;
    keys = tmp;
    tmp = swap;
    checkInterrupt();
  }
  return keys;
}

// The number of distinct values among sorted keys.
template <typename K>
std::size_t distinctSorted(const K* keys, std::size_t n) {
  std::size_t distinct = n > 0 ? 1 : 0;
  for (std::size_t i = 1; i < n; ++i) distinct += keys[i] != keys[i - 1];
  return distinct;
}

// Rows are read from the matrix in chunks of their chosen codes, at most
// this many codes a chunk (and at least one row).
const int kChunkCodes = 8192;
int chunkRows(int chosen) { return chosen >= kChunkCodes ? 1 : kChunkCodes / chosen; }

// Calls f(codes, n) for the rows from .. to-1 in order, a chunk at a time:
// codes holds n rows of the codes of columns[0 .. chosen), row by row.
// Stops early when f returns false. buffer has room for a chunk.
template <typename F>
void forEachChunk(Parser* parser, const int* columns, int chosen, int* buffer, int from, int to,
                  F f) {
  int step = chunkRows(chosen);
  int chunks = 0;
  for (int i = from; i < to; i += step) {
    if ((chunks++ & 63) == 0) checkInterrupt();  // tall tables take a while
    int n = to - i < step ? to - i : step;
    parser->gatherCodes(i, n, columns, chosen, buffer);
    if (!f(static_cast<const int*>(buffer), n)) return;
  }
}

// The rows to be sorted by their chosen columns' codes, packed: column k
// at bit shift[k], bits in all.
struct SortedRows {
  Parser* parser;
  int* buffer;  // room for a chunk of rows
  std::size_t rows;
  const int* columns;
  int chosen;
  const int* shift;
  int bits;
};

// keys[i] = the packed codes of row i, for rows from .. to-1.
template <typename K>
void makeRowKeys(const SortedRows& in, std::size_t from, std::size_t to, K* keys) {
  K* out = keys + from;
  int chosen = in.chosen;
  const int* shift = in.shift;
  forEachChunk(in.parser, in.columns, chosen, in.buffer, static_cast<int>(from), static_cast<int>(to),
               [&](const int* row, int n) {
                 for (int r = 0; r < n; ++r, row += chosen) {
                   K key = 0;
                   for (int k = 0; k < chosen; ++k) key |= static_cast<K>(row[k]) << shift[k];
                   *out++ = key;
                 }
                 return true;
               });
}

// The rows' keys sorted, in keys or tmp (room for in.rows each); null when
// a sample shows that the rows hardly repeat, so that keeping them as they
// are costs less than collapsing them.
template <typename K>
const K* sortRowKeys(const SortedRows& in, K* keys, K* tmp) {
  // One streaming pass over the rows and a sort that is sequential too,
  // where probing a table of slots would miss the cache on every row.
  std::size_t sample = static_cast<std::size_t>(kCollapseSample);
  std::size_t made = 0;
  if (in.rows > 2 * sample) {
    makeRowKeys(in, 0, sample, keys);
    made = sample;
    std::memcpy(tmp, keys, sample * sizeof(K));
    const K* sorted = radixSort(tmp, tmp + sample, sample, in.bits);
    if (distinctSorted(sorted, sample) > sample - sample / 16) return nullptr;
  }
  makeRowKeys(in, made, in.rows, keys);
  return radixSort(keys, tmp, in.rows, in.bits);
}

// The tuples of the sorted keys: column k of tuple t at codes[k * stride +
// t], its weight the number of equal keys; width[k] is column k's bits.
template <typename K, typename Code>
void unpackTuples(const SortedRows& in, const K* sorted, const int* width, Code* codes,
                  std::size_t stride, int* weight) {
  OwnedArray<K> maskArray;
  maskArray.allocate(in.chosen);
  K* mask = maskArray.get();
  for (int k = 0; k < in.chosen; ++k)
    mask[k] = width[k] == 0 ? 0 : static_cast<K>(~K{0}) >> (8 * sizeof(K) - width[k]);
  int t = -1;
  for (std::size_t i = 0; i < in.rows; ++i) {
    K key = sorted[i];
    if (i > 0 && key == sorted[i - 1]) {
      ++weight[t];
      continue;
    }
    ++t;
    weight[t] = 1;
    for (int k = 0; k < in.chosen; ++k) codes[k * stride + t] = static_cast<Code>((key >> in.shift[k]) & mask[k]);
  }
}

}  // namespace

CountingIndex::CountingIndex(Parser* parser, Array anteCols, Array sukcCols)
    : parser_(parser), anteCols_(anteCols), sukcCols_(sukcCols) {}

CountingIndex::~CountingIndex() = default;

void CountingIndex::collapseDense(const int* columns, int chosen, int combos) {
  OwnedArray<int> counts;
  counts.allocate(combos, true);
  int* count = counts.get();
  OwnedArray<int> radixArray;
  radixArray.allocate(chosen);
  int* radix = radixArray.get();
  for (int k = 0; k < chosen; ++k) radix[k] = maxKat_[columns[k]];
  // Straight from the matrix: no chunk of codes copied out first.
  parser_->countCells(columns, chosen, radix, count);
  int tuples = 0;
  for (int key = 0; key < combos; ++key)
    if (count[key] != 0) ++tuples;
  tuples_.count = tuples;
  tuples_.stride = static_cast<std::size_t>(tuples);
  tuples_.codes.allocate(tuples_.stride * chosen);
  tuples_.weight.allocate(tuples);
  int t = 0;
  for (int key = 0; key < combos; ++key) {
    if (count[key] == 0) continue;
    tuples_.weight[t] = count[key];
    int rest = key;
    for (int k = chosen - 1; k > 0; --k) {
      tuples_.column(k)[t] = rest % maxKat_[columns[k]];
      rest /= maxKat_[columns[k]];
    }
    tuples_.column(0)[t] = rest;
    ++t;
  }
}

void CountingIndex::keepRows(const int* columns, int chosen) {
  tuples_.narrow.reset();
  tuples_.count = rows_;
  if (tuples_.codes.empty() || tuples_.stride != static_cast<std::size_t>(rows_)) {
    tuples_.stride = static_cast<std::size_t>(rows_);
    tuples_.codes.allocate(tuples_.stride * chosen);
  }
  int* codes = tuples_.codes.get();
  std::size_t cs = tuples_.stride;
  // One pass over the rows, each read once.
  int i = 0;
  forEachChunk(parser_, columns, chosen, scratch_.rows.get(), 0, rows_, [&](const int* row, int n) {
    for (int r = 0; r < n; ++r, ++i, row += chosen)
      for (int k = 0; k < chosen; ++k) codes[k * cs + i] = row[k];
    return true;
  });
  if (tuples_.weight.size() != static_cast<std::size_t>(rows_)) tuples_.weight.allocate(rows_);
  for (int i = 0; i < rows_; ++i) tuples_.weight[i] = 1;
}

bool CountingIndex::collapseSorted(const int* columns, int chosen, const int* shift, int bits) {
  SortedRows in{parser_, scratch_.rows.get(), static_cast<std::size_t>(rows_), columns, chosen, shift,
                bits};
  // Keys of four bytes where they fit, so that the sort moves half as much.
  bool wide = bits > 32;
  std::size_t words = wide ? in.rows : (in.rows + 1) / 2;
  OwnedArray<std::uint64_t> keyArray, tmpArray;
  keyArray.allocate(words);
  tmpArray.allocate(words);
  void* keys = keyArray.get();
  void* tmp = tmpArray.get();
  const void* sorted =
      wide ? static_cast<const void*>(sortRowKeys(in, static_cast<std::uint64_t*>(keys),
                                                  static_cast<std::uint64_t*>(tmp)))
           : static_cast<const void*>(sortRowKeys(in, static_cast<std::uint32_t*>(keys),
                                                  static_cast<std::uint32_t*>(tmp)));
  if (sorted == nullptr) {
    keyArray.reset();
    tmpArray.reset();
    keepRows(columns, chosen);
    return false;
  }
  std::size_t tuples = wide ? distinctSorted(static_cast<const std::uint64_t*>(sorted), in.rows)
                            : distinctSorted(static_cast<const std::uint32_t*>(sorted), in.rows);
  tuples_.count = static_cast<int>(tuples);
  tuples_.stride = tuples;
  bool narrow = true;
  for (int k = 0; k < chosen; ++k) narrow = narrow && maxKat_[columns[k]] <= 256;
  tuples_.codes.reset();
  tuples_.narrow.reset();
  if (narrow)
    tuples_.narrow.allocate(tuples * chosen);
  else
    tuples_.codes.allocate(tuples * chosen);
  tuples_.weight.allocate(tuples);
  OwnedArray<int> widthArray;
  widthArray.allocate(chosen);
  for (int k = 0; k < chosen; ++k) {
    int width = 0;
    while (width < 31 && (maxKat_[columns[k]] - 1) >> width != 0) ++width;
    widthArray[k] = width;
  }
  auto unpack = [&](auto* codes) {
    if (wide)
      unpackTuples(in, static_cast<const std::uint64_t*>(sorted), widthArray.get(), codes, tuples,
                   tuples_.weight.get());
    else
      unpackTuples(in, static_cast<const std::uint32_t*>(sorted), widthArray.get(), codes, tuples,
                   tuples_.weight.get());
  };
  if (narrow)
    unpack(tuples_.narrow.get());
  else
    unpack(tuples_.codes.get());
  return true;
}

void CountingIndex::collapseByHash(const int* columns, int chosen) {
  std::size_t cap = 16;
  while (cap < 2 * static_cast<std::size_t>(rows_)) cap *= 2;
  OwnedArray<int> slots;
  slots.allocate(cap);
  int* slot = slots.get();
  std::memset(slot, 0xff, cap * sizeof(int));
  tuples_.stride = static_cast<std::size_t>(rows_);
  tuples_.codes.allocate(tuples_.stride * chosen);
  tuples_.weight.allocate(rows_);
  int* weight = tuples_.weight.get();
  int* codes = tuples_.codes.get();
  std::size_t cs = tuples_.stride;
  int tuples = 0;
  int i = 0;
  bool keep = false;
  forEachChunk(parser_, columns, chosen, scratch_.rows.get(), 0, rows_, [&](const int* row, int n) {
    for (int r = 0; r < n; ++r, ++i, row += chosen) {
      // Hashing a table whose rows hardly repeat costs more than it saves:
      // after a sample in which almost every row was new, keep the rows.
      if (i == kCollapseSample && rows_ > 2 * kCollapseSample &&
          tuples > kCollapseSample - kCollapseSample / 16) {
        keep = true;
        return false;
      }
      std::uint64_t h = 0x9e3779b97f4a7c15ULL;
      for (int k = 0; k < chosen; ++k) h = (h ^ static_cast<std::uint32_t>(row[k])) * 0xff51afd7ed558ccdULL;
      std::size_t s = static_cast<std::size_t>(h ^ (h >> 29)) & (cap - 1);
      for (;; s = (s + 1) & (cap - 1)) {
        int t = slot[s];
        if (t < 0) {
          t = tuples++;
          slot[s] = t;
          for (int k = 0; k < chosen; ++k) codes[k * cs + t] = row[k];
          weight[t] = 1;
          break;
        }
        int k = 0;
        while (k < chosen && codes[k * cs + t] == row[k]) ++k;
        if (k == chosen) {
          ++weight[t];
          break;
        }
      }
    }
    return true;
  });
  if (keep) {
    slots.reset();
    keepRows(columns, chosen);
    return;
  }
  tuples_.count = tuples;
}

void CountingIndex::build(const Thresholds& thresholds) {
  assert(tuples_.weight.empty());
  thresholds_ = thresholds;
  allTables_ = thresholds.minSupport <= 0.0f && thresholds.minConfidence <= 0.0f;
  rows_ = parser_->getRows();
  maxKat_ = parser_->getMaxKat();
  minKat_ = parser_->getMinKat();
  int chosen = anteCols_.num + sukcCols_.num;
  OwnedArray<int> chosenColumns;
  chosenColumns.allocate(chosen);
  scratch_.rows.allocate(static_cast<std::size_t>(chunkRows(chosen)) * chosen);
  int* columns = chosenColumns.get();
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
  // Codes that fit one 64-bit key together are sorted; wider rows are
  // hashed.
  OwnedArray<int> shifts;
  shifts.allocate(chosen);
  // Packs the codes with the columns from the least significant one:
  // least[0] lowest. Returns the bits in all.
  auto pack = [&](const int* least) {
    int bits = 0;
    for (int i = 0; i < chosen; ++i) {
      int k = least[i];
      int width = 0;
      while (width < 31 && (maxKat_[columns[k]] - 1) >> width != 0) ++width;
      // A column of one value adds no bits (its code is always 0).
      shifts[k] = width == 0 ? 0 : bits;
      bits += width;
    }
    return bits;
  };
  // The first column most significant: the tuples in ascending order of
  // their codes.
  OwnedArray<int> leastArray;
  leastArray.allocate(chosen);
  int* least = leastArray.get();
  for (int i = 0; i < chosen; ++i) least[i] = chosen - 1 - i;
  int bits = pack(least);
  // When the succedent side will be numbered by all-keys (see
  // prepareSukcKeys), the tuples are renumbered in ascending order of
  // all-key, stably. Sorting with the succedent columns most significant
  // (the last one highest, as in an all-key) and then the antecedent ones
  // as before gives that order at once. Whether all-keys are used is known
  // only once the tuples are counted; in the rare case that they are not,
  // the rows are sorted again the first way.
  long long allCombos = 1;
  for (int k = 0; k < sukcCols_.num && allCombos <= rows_; ++k) allCombos *= maxKat_[sukcCols_.elems[k]];
  tuplesByAllKey_ = false;
  if (combos <= static_cast<std::uint64_t>(rows_) && rows_ > 1) {
    collapseDense(columns, chosen, static_cast<int>(combos));
  } else if (bits <= 64) {
    bool sukcFirst = allCombos <= rows_ && sukcCols_.num > 0;
    if (sukcFirst) {
      int i = 0;
      for (int k = anteCols_.num - 1; k >= 0; --k) least[i++] = k;
      for (int k = anteCols_.num; k < chosen; ++k) least[i++] = k;
      pack(least);
    }
    bool sorted = collapseSorted(columns, chosen, shifts.get(), bits);
    if (sorted && sukcFirst && allCombos > tuples_.count) {
      for (int i = 0; i < chosen; ++i) least[i] = chosen - 1 - i;
      pack(least);
      sorted = collapseSorted(columns, chosen, shifts.get(), bits);
      sukcFirst = false;
    }
    tuplesByAllKey_ = sorted && sukcFirst;
  } else {
    collapseByHash(columns, chosen);
  }
  leastArray.reset();
  chosenColumns.reset();
  shifts.reset();

  int tuples = tuples_.count;
  scratch_.count.allocate(tuples, true);
  scratch_.touched.allocate(static_cast<std::size_t>(tuples) + 1);
  scratch_.key.allocate(tuples);
  // Every rest prefix kept costs one pass per subset instead of one per
  // column of the rest; the levels are kept within a quarter of the data
  // matrix plus 1 MiB, the deeper ones recomputed.
  std::size_t keyBytes = static_cast<std::size_t>(tuples) * sizeof(int) + 1;
  std::size_t prefixBudget =
      static_cast<std::size_t>(rows_) * parser_->getCols() * sizeof(int) / 4 + kSukcCacheFloor;
  prefix_.levels = static_cast<int>(std::min<std::size_t>(
      anteCols_.num > 2 ? anteCols_.num - 2 : 0, prefixBudget / keyBytes));
  if (prefix_.levels > 0)
    prefix_.kept.allocate(static_cast<std::size_t>(prefix_.levels) * tuples);
  if (prefix_.levels < anteCols_.num - 2) prefix_.base.allocate(tuples);
  if (!tuples_.narrow.empty() && anteCols_.num > 1) prefix_.first.allocate(tuples);
  prefix_.pos.allocate(anteCols_.num);
  prefix_.cells.allocate(anteCols_.num);
  scratch_.dense.allocate(kDenseScratch);
  scratch_.slot.allocate(countingRange(tuples) + 1);
  scratch_.radixA.allocate(tuples);
  scratch_.radixB.allocate(tuples);
  anteGroups_.allocateFull(tuples);

  // Succedent subsets recur for every antecedent subset: keep their indices
  // when there are few enough of them.
  std::size_t matrix = static_cast<std::size_t>(rows_) * parser_->getCols() * sizeof(int);
  sukcCache_.budget = std::min(kSukcCacheBudget, matrix / 2 + kSukcCacheFloor);
  if (sukcCols_.num <= 16) sukcCache_.entries.allocate(std::size_t{1} << sukcCols_.num);
  sukcCurrent_.allocateFull(tuples);
  prepareSukcKeys();
  prepareFloors();
}

void CountingIndex::prepareSukcKeys() {
  // With no more succedent cells over all succedent columns than tuples,
  // each tuple's succedent side is one small number, its all-key; the
  // succedent groupings become maps from all-keys to ranks, and tuples of one
  // antecedent cell with one all-key can be counted as one entry.
  int tuples = tuples_.count;
  long long all = 1;
  for (int k = 0; k < sukcCols_.num && all <= tuples; ++k) all *= maxKat_[sukcCols_.elems[k]];
  if (all > tuples) return;
  AllKeys& ak = allKeys_;
  ak.count = static_cast<int>(all);
  ak.mult.allocate(sukcCols_.num);
  int mult = 1;
  for (int k = 0; k < sukcCols_.num; ++k) {
    ak.mult[k] = mult;
    mult *= maxKat_[sukcCols_.elems[k]];
  }
  ak.key.allocate(tuples, true);
  int* allKey = ak.key.get();
  for (int k = 0; k < sukcCols_.num; ++k) {
    int m = ak.mult[k];
    withSukcCode(k, [&](const auto* column) {
      for (int t = 0; t < tuples; ++t) allKey[t] += column[t] * m;
    });
  }
  ak.weight.allocate(ak.count, true);
  ak.pairWeight.allocate(countingRange(tuples), true);
  ak.cellWeight.allocate(countingRange(tuples), true);
  const int* weight = tuples_.weight.get();
  for (int t = 0; t < tuples; ++t) ak.weight[allKey[t]] += weight[t];
  // The tuples renumbered in ascending order of all-key (a stable counting
  // sort; which number a tuple has changes nothing counted): every grouping
  // of an antecedent subset then meets the tuples of one cell already
  // sorted by all-key, and reads its arrays in order. Sorted tuples may
  // come in that order already.
  if (tuplesByAllKey_) return;
  OwnedArray<int> orderArray;
  orderArray.allocate(tuples);
  int* order = orderArray.get();
  {
    OwnedArray<int> nextArray;
    nextArray.allocate(static_cast<std::size_t>(ak.count) + 1, true);
    int* next = nextArray.get();
    for (int t = 0; t < tuples; ++t) ++next[allKey[t] + 1];
    for (int a = 0; a < ak.count; ++a) next[a + 1] += next[a];
    for (int t = 0; t < tuples; ++t) order[next[allKey[t]]++] = t;
  }
  int* moved = scratch_.key.get();
  auto permute = [&](auto* values) {
    for (int x = 0; x < tuples; ++x) moved[x] = values[order[x]];
    for (int x = 0; x < tuples; ++x) values[x] = static_cast<std::remove_reference_t<decltype(*values)>>(moved[x]);
  };
  for (int k = 0; k < anteCols_.num + sukcCols_.num; ++k) {
    if (!tuples_.narrow.empty())
      permute(tuples_.narrow.get() + static_cast<std::size_t>(k) * tuples_.stride);
    else
      permute(tuples_.column(k));
  }
  permute(tuples_.weight.get());
  permute(allKey);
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
  floors_.support = lo;
  floors_.supportExact = -1;
  Ratio r = thresholds_.minSupportExact;
  if (r.den > 0 && (r.num * rows_) % r.den == 0)
    floors_.supportExact = static_cast<int>(r.num * rows_ / r.den);
  floors_.count = floors_.support;
  if (floors_.supportExact >= 0 && floors_.supportExact < floors_.count)
    floors_.count = floors_.supportExact;

  // Small groups are the many ones; large ones are few and computed anew.
  // When every table passes, no floor is asked for: no cache to fill.
  floors_.cacheSize = allTables_ ? 0 : rows_ < kConfCacheSize ? rows_ + 1 : kConfCacheSize;
  floors_.confidence.allocate(floors_.cacheSize);
  floors_.confidenceExact.allocate(floors_.cacheSize);
  for (int n = 0; n < floors_.cacheSize; ++n) floors_.confidence[n] = floors_.confidenceExact[n] = -2;
}

int CountingIndex::confidenceFloor(int n) const {
  int unused = -2;
  int& cached = n < floors_.cacheSize ? floors_.confidence[n] : unused;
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
  int& cached = n < floors_.cacheSize ? floors_.confidenceExact[n] : unused;
  if (cached != -2) return cached;
  Ratio r = thresholds_.minConfidenceExact;
  cached = -1;
  if (r.den > 0 && (r.num * n) % r.den == 0) cached = static_cast<int>(r.num * n / r.den);
  return cached;
}

std::int64_t CountingIndex::subsetCells(const int* comb, Array cols, int* len) const {
  std::int64_t cells = 1;
  int n = 0;
  while (n < cols.num && comb[n] != -1) {
    std::int64_t radix = maxKat_[cols.elems[comb[n]]];
    // A cell index must fit 64 bits; a subset beyond that has more cells
    // than any count could tell apart.
    if (cells > INT64_MAX / radix) failMemory();
    cells *= radix;
    ++n;
  }
  *len = n;
  return cells;
}

void CountingIndex::groupWide(const int* comb, int len, bool ante, CellGroups& g, bool withRank,
                              const int* item) {
  // Each tuple's key made whole in 64 bits, the first position the most
  // significant digit as for the int keys, then the tuples sorted by (key,
  // tuple): the order of groupByKey, over cells no counting sort could span.
  Array cols = ante ? anteCols_ : sukcCols_;
  int tuples = tuples_.count;
  std::uint64_t* key = scratch_.radixA.get();
  int firstColumn = ante ? 0 : anteCols_.num;
  tuples_.withColumn(firstColumn + comb[0], [&](const auto* first) {
    for (int t = 0; t < tuples; ++t) key[t] = static_cast<std::uint64_t>(first[t]);
  });
  for (int k = 1; k < len; ++k) {
    std::uint64_t radix = static_cast<std::uint64_t>(maxKat_[cols.elems[comb[k]]]);
    tuples_.withColumn(firstColumn + comb[k], [&](const auto* column) {
      for (int t = 0; t < tuples; ++t) key[t] = key[t] * radix + static_cast<std::uint64_t>(column[t]);
    });
  }
  if (scratch_.wideOrder.empty()) scratch_.wideOrder.allocate(tuples);
  int* sorted = scratch_.wideOrder.get();
  for (int t = 0; t < tuples; ++t) sorted[t] = t;
  std::sort(sorted, sorted + tuples,
            [key](int x, int y) { return key[x] < key[y] || (key[x] == key[y] && x < y); });
  checkInterrupt();
  const int* weight = tuples_.weight.get();
  int groups = 0;
  for (int x = 0; x < tuples; ++x) {
    int t = sorted[x];
    std::int64_t k = static_cast<std::int64_t>(key[t]);
    if (x == 0 || k != g.cell[groups - 1]) {
      g.cell[groups] = k;
      g.start[groups] = x;
      ++groups;
    }
    g.order[x] = item != nullptr ? item[t] : t;
    g.orderWeight[x] = weight[t];
  }
  g.start[groups] = tuples;
  g.groups = groups;
  finishGroups(g, withRank);
}

void CountingIndex::sukcCellIndex(const int* comb, int len, int* keys) {
  assert(len > 0);
  int tuples = tuples_.count;
  withSukcCode(comb[0], [&](const auto* first) {
    for (int t = 0; t < tuples; ++t) keys[t] = first[t];
  });
  for (int k = 1; k < len; ++k) {
    int radix = maxKat_[sukcCols_.elems[comb[k]]];
    withSukcCode(comb[k], [&](const auto* column) {
      for (int t = 0; t < tuples; ++t) keys[t] = keys[t] * radix + column[t];
    });
  }
}

void CountingIndex::groupAnte(const int* comb) {
  int len = 0;
  std::int64_t cells = subsetCells(comb, anteCols_, &len);
  assert(len > 0);
  int tuples = tuples_.count;
  if (cells > INT_MAX) {
    // Too many cells for int keys and their prefixes: the prefix keys kept
    // stay as they are, for the next subset that fits.
    groupWide(comb, len, true, anteGroups_.view, false,
              allKeys_.count == 0 ? nullptr : allKeys_.key.get());
    return;
  }
  // The key of tuple t is top[t] * radix + restKey[t] (just top[t] for one
  // position), top the codes of comb[0].
  const int* restKey = nullptr;
  int radix = 0;
  if (len > 1) {
    // The largest position is the most significant digit, so the key is
    // its code times the cells of the rest plus the key of the rest; the
    // generator hands out the extensions of one rest one after another.
    // The rest, ascending, is comb[len-1] .. comb[1]; the levels it shares
    // with the last rest are kept (up to prefix_.levels), the others are
    // computed each from the one below.
    PrefixKeys& pk = prefix_;
    int r = len - 2;
    int j = 0;
    while (j <= r && j < pk.depth && pk.pos[j] == comb[len - 1 - j]) ++j;
    if (!(j == r + 1 && pk.restTop == r)) {
      j = std::min(j, pk.levels + 1);
      for (; j <= r; ++j) {
        int p = comb[len - 1 - j];
        pk.pos[j] = p;
        int radix = maxKat_[anteCols_.elems[p]];
        if (j == 0) {
          pk.cells[0] = radix;
          if (!tuples_.narrow.empty()) {
            int* first = pk.first.get();
            withAnteCode(p, [&](const auto* column) {
              for (int t = 0; t < tuples; ++t) first[t] = column[t];
            });
          }
          continue;
        }
        pk.cells[j] = pk.cells[j - 1] * radix;
        const int* below = prefixLevel(j - 1);
        int* into = prefixLevel(j);
        int cellsBelow = pk.cells[j - 1];
        withAnteCode(p, [&](const auto* column) {
          for (int t = 0; t < tuples; ++t) into[t] = column[t] * cellsBelow + below[t];
        });
      }
      pk.restTop = r;
    }
    pk.depth = r + 1;
    restKey = prefixLevel(r);
    radix = pk.cells[r];
  }
  withAnteCode(comb[0], [&](const auto* top) {
    if (allKeys_.count > 0 && cells * allKeys_.count <= static_cast<long long>(countingRange(tuples))) {
      groupAnteMerged(top, restKey, radix, static_cast<int>(cells));
      return;
    }
    const int* keys = nullptr;
    int* key = scratch_.key.get();
    if (restKey != nullptr) {
      for (int t = 0; t < tuples; ++t) key[t] = top[t] * radix + restKey[t];
      keys = key;
    } else if constexpr (std::is_same<decltype(top), const int*>::value) {
      keys = top;
    } else {
      for (int t = 0; t < tuples; ++t) key[t] = top[t];
      keys = key;
    }
    GroupScratch scratch{scratch_.slot.get(), scratch_.radixA.get(), scratch_.radixB.get()};
    // With all-keys but so many (cell, all-key) combinations that few
    // tuples would merge, the tuples stay the entries, each named by its
    // all-key.
    groupByKey(keys, static_cast<int>(cells), tuples, tuples_.weight.get(), anteGroups_.view, false,
               allKeys_.count == 0 ? nullptr : allKeys_.key.get(), scratch);
  });
}

template <typename Code>
void CountingIndex::groupAnteMerged(const Code* top, const int* restKey, int radix, int cells) {
  // Few enough (cell, all-key) combinations for a table of them: one pass
  // sums each tuple's weight into its pair and its cell, and a walk over the
  // cells that occur reads each cell's entries out in ascending all-key
  // order, tuples of one all-key already merged. This replaces sorting the
  // tuples and merging them after (four passes over the tuples, two of them
  // scattered). Both tables are left all 0 again.
  int* pair = allKeys_.pairWeight.get();
  int* cellWeight = allKeys_.cellWeight.get();
  const int* weight = tuples_.weight.get();
  const int* allKey = allKeys_.key.get();
  int allKeys = allKeys_.count;
  int tuples = tuples_.count;
  CellGroups& g = anteGroups_.view;
  int groups = 0, entries = 0;
  // When the whole table of pairs is no larger than the tuples, walking all
  // of it costs less than summing each tuple into its cell as well: a
  // cell's weight is then the sum of its row (weights are positive, so a
  // cell occurs exactly when its row is not all 0).
  std::size_t pairs = static_cast<std::size_t>(cells) * allKeys;
  if (pairs <= static_cast<std::size_t>(tuples)) {
    if (restKey == nullptr) {
      for (int t = 0; t < tuples; ++t) pair[top[t] * allKeys + allKey[t]] += weight[t];
    } else {
      for (int t = 0; t < tuples; ++t) pair[(top[t] * radix + restKey[t]) * allKeys + allKey[t]] += weight[t];
    }
    // The entries of a row are taken without a branch on each (whether a
    // pair occurs is as good as random): every pair is written at the next
    // entry, and the count of entries moves on only past those that occur.
    // The order arrays have room for the one written past the last entry
    // (see GroupStore).
    for (int c = 0; c < cells; ++c) {
      int* row = pair + static_cast<std::size_t>(c) * allKeys;
      int sum = 0;
      int first = entries;
      for (int a = 0; a < allKeys; ++a) {
        int w = row[a];
        g.order[entries] = a;
        g.orderWeight[entries] = w;
        sum += w;
        row[a] = 0;
        entries += w != 0;
      }
      if (sum == 0) continue;
      g.cell[groups] = c;
      g.weight[groups] = sum;
      g.start[groups] = first;
      ++groups;
    }
    g.start[groups] = entries;
    g.groups = groups;
    return;
  }
  if (restKey == nullptr) {
    for (int t = 0; t < tuples; ++t) {
      int k = top[t];
      cellWeight[k] += weight[t];
      pair[k * allKeys + allKey[t]] += weight[t];
    }
  } else {
    for (int t = 0; t < tuples; ++t) {
      int k = top[t] * radix + restKey[t];
      cellWeight[k] += weight[t];
      pair[k * allKeys + allKey[t]] += weight[t];
    }
  }
  for (int c = 0; c < cells; ++c) {
    if (cellWeight[c] == 0) continue;
    g.cell[groups] = c;
    g.weight[groups] = cellWeight[c];
    g.start[groups] = entries;
    cellWeight[c] = 0;
    int* row = pair + static_cast<std::size_t>(c) * allKeys;
    for (int a = 0; a < allKeys; ++a) {  // without a branch, as above
      int w = row[a];
      g.order[entries] = a;
      g.orderWeight[entries] = w;
      row[a] = 0;
      entries += w != 0;
    }
    ++groups;
  }
  g.start[groups] = entries;
  g.groups = groups;
}

int CountingIndex::groupSukcByAllKey(const int* comb, CellGroups& g) {
  // The subset's cell of every all-key, then the weight of every cell; the
  // cells that occur get their ranks in ascending order.
  int len = 0;
  // All-keys are used only when the succedent columns have no more cells
  // together than there are tuples, so every subset's cells fit an int.
  std::int64_t cells = subsetCells(comb, sukcCols_, &len);
  const AllKeys& ak = allKeys_;
  assert(cells <= ak.count);
  int* key = scratch_.key.get();
  for (int a = 0; a < ak.count; ++a) {
    int k = 0;
    for (int i = 0; i < len; ++i) {
      int p = comb[i];
      int radix = maxKat_[sukcCols_.elems[p]];
      k = k * radix + a / ak.mult[p] % radix;
    }
    key[a] = k;
  }
  int* slot = scratch_.slot.get();
  std::memset(slot, 0, static_cast<std::size_t>(cells) * sizeof(int));
  for (int a = 0; a < ak.count; ++a) slot[key[a]] += ak.weight[a];
  int groups = 0;
  for (int c = 0; c < cells; ++c) {
    if (slot[c] == 0) continue;
    g.cell[groups] = c;
    g.weight[groups] = slot[c];
    slot[c] = groups++;
  }
  g.groups = groups;
  // An all-key that occurs in no tuple is never looked up.
  for (int a = 0; a < ak.count; ++a) g.rank[a] = ak.weight[a] != 0 ? slot[key[a]] : 0;
  return ak.count;
}

void CountingIndex::groupSukc(const int* comb) {
  int mask = 0;
  bool caching = !sukcCache_.entries.empty();
  if (caching) {
    for (int i = 0; i < sukcCols_.num && comb[i] != -1; ++i) mask |= 1 << comb[i];
    if (!sukcCache_.entries[mask].block.empty()) {
      sukcGroups_ = &sukcCache_.entries[mask].view;
      return;
    }
  }
  CellGroups& current = sukcCurrent_.view;
  int ranks = tuples_.count;  // entries of rank
  if (allKeys_.count > 0) {
    ranks = groupSukcByAllKey(comb, current);
  } else {
    int len = 0;
    std::int64_t cells = subsetCells(comb, sukcCols_, &len);
    if (cells > INT_MAX) {
      groupWide(comb, len, false, current, true, nullptr);
    } else {
      int* keys = scratch_.key.get();
      sukcCellIndex(comb, len, keys);
      groupByKey(keys, static_cast<int>(cells), tuples_.count, tuples_.weight.get(), current, true, nullptr,
                 GroupScratch{scratch_.slot.get(), scratch_.radixA.get(), scratch_.radixB.get()});
    }
  }
  sukcGroups_ = &current;
  if (!caching) return;
  std::size_t bytes = GroupStore::ranksBytes(current.groups, ranks);
  if (sukcCache_.bytes + bytes > sukcCache_.budget) return;
  GroupStore& kept = sukcCache_.entries[mask];
  if (!kept.tryAllocateRanks(current.groups, ranks)) return;  // the cache is only a saving
  std::memcpy(kept.view.cell, current.cell, current.groups * sizeof(std::int64_t));
  std::memcpy(kept.view.weight, current.weight, current.groups * sizeof(int));
  std::memcpy(kept.view.rank, current.rank, ranks * sizeof(int));
  sukcCache_.bytes += bytes;
  sukcGroups_ = &kept.view;
}
