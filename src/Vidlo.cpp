#include "Vidlo.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "Parser.h"
#include "Progress.h"
#include "Test.h"

namespace {

// Lack of memory for counting a pair ends the program like a failed table
// allocation: status -1, the report of earlier pairs kept.
[[noreturn]] void noMemory() { fatal(-1, "%s", kMsgNoMemory); }

void* need(void* p) {
  if (p == nullptr) noMemory();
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

// Sorts the tuples by key (stable) and fills g: the distinct keys ascending,
// each with its weighted count, the grouped tuple order and every tuple's
// group. g's arrays have room for tuples entries (start for one more).
void groupByKey(const int* key, int keyRange, int tuples, const int* weight,
                CellGroups& g) {
  int* order = g.order;
  if (static_cast<long long>(keyRange) <= 4LL * tuples + 1024) {
    // Counting sort over the whole key range.
    int* slot = static_cast<int*>(need(allocZeroed(static_cast<std::size_t>(keyRange) + 1,
                                                  sizeof(int))));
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
    checkInterrupt();
    for (int t = 0; t < tuples; ++t) order[slot[key[t]]++] = t;
    std::free(slot);
  } else {
    // Radix sort of (key, tuple) pairs, eleven bits of the key a pass, only
    // as many passes as the key range needs; the counts of every pass come
    // from one read of the keys.
    std::uint64_t* a = static_cast<std::uint64_t*>(need(allocMem(tuples * sizeof(std::uint64_t))));
    std::uint64_t* b = static_cast<std::uint64_t*>(need(allocMem(tuples * sizeof(std::uint64_t))));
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
      checkInterrupt();  // each pass over millions of tuples takes a while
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
      order[x] = static_cast<int>(a[x] & 0xffffffffu);
    }
    g.start[groups] = tuples;
    g.groups = groups;
    std::free(a);
    std::free(b);
  }
  checkInterrupt();
  for (int gi = 0; gi < g.groups; ++gi) {
    int sum = 0;
    for (int x = g.start[gi]; x < g.start[gi + 1]; ++x) {
      int t = order[x];
      g.orderWeight[x] = weight[t];
      g.rank[t] = gi;
      sum += weight[t];
    }
    g.weight[gi] = sum;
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

Vidlo::Vidlo(Parser* parser, Array ante, Array sukc, FILE* out, int showTables,
             DescFile* descFile)
    : parser(parser), anteComb(nullptr), sukcComb(nullptr), anteCols(ante),
      sukcCols(sukc), curAnte{nullptr, 0}, curSukc{nullptr, 0},
      descFile(descFile), minSupport(0), minConfidence(0), out(out),
      showTables(showTables), minSupportExact{0, 1}, minConfidenceExact{0, 1},
      tuples(0), tupleWeight(nullptr), anteCodes(nullptr), sukcCodes(nullptr),
      countScratch(nullptr), touchedScratch(nullptr), keyScratch(nullptr),
      denseScratch(nullptr),
      supportFloor(0), supportExactCount(-1), countFloor(0),
      confCacheSize(0), confFloorCache(nullptr), confExactCache(nullptr),
      pairsRun(0), anteGroups{},
      sukcCache(nullptr), sukcCacheSize(0), sukcCacheBytes(0), sukcCacheBudget(0), sukcCurrent{},
      sukcGroups(nullptr) {
  anteComb = new (std::nothrow) Combinations(anteCols.num);
  sukcComb = new (std::nothrow) Combinations(sukcCols.num);
  if (anteComb == nullptr || sukcComb == nullptr) fatal(0, "%s", kMsgNoMemory);
  curAnte.elems = static_cast<int*>(allocMem(anteCols.num * sizeof(int)));
  curSukc.elems = static_cast<int*>(allocMem(sukcCols.num * sizeof(int)));
  if (curAnte.elems == nullptr || curSukc.elems == nullptr) fatal(0, "%s", kMsgNoMemory);
}

Vidlo::~Vidlo() {
  delete anteComb;
  delete sukcComb;
  std::free(curAnte.elems);
  std::free(curSukc.elems);
  if (anteCodes != nullptr)
    for (int k = 0; k < anteCols.num; ++k) std::free(anteCodes[k]);
  if (sukcCodes != nullptr)
    for (int k = 0; k < sukcCols.num; ++k) std::free(sukcCodes[k]);
  std::free(anteCodes);
  std::free(sukcCodes);
  std::free(tupleWeight);
  std::free(countScratch);
  std::free(touchedScratch);
  std::free(keyScratch);
  std::free(denseScratch);
  std::free(confFloorCache);
  std::free(confExactCache);
  freeGroups(anteGroups);
  if (sukcCache != nullptr) {
    for (int m = 0; m < sukcCacheSize; ++m) {
      if (sukcCache[m] == nullptr) continue;
      std::free(sukcCache[m]->cell);
      std::free(sukcCache[m]->weight);
      std::free(sukcCache[m]->rank);
      std::free(sukcCache[m]);
    }
    std::free(sukcCache);
  }
  freeGroups(sukcCurrent);
}

void Vidlo::vyradAnte() { anteComb->vyrad(); }

void Vidlo::vyradSukce() { sukcComb->vyrad(); }

void Vidlo::prepareTuples() {
  int rows = parser->getRows();
  int** data = parser->getData();
  int* maxKat = parser->getMaxKat();
  int chosen = anteCols.num + sukcCols.num;
  int* columns = newInts(chosen);
  for (int k = 0; k < anteCols.num; ++k) columns[k] = anteCols.elems[k];
  for (int k = 0; k < sukcCols.num; ++k) columns[anteCols.num + k] = sukcCols.elems[k];

  // When the chosen columns have fewer value combinations than the table has
  // rows, equal rows are collapsed into one weighted tuple: tall tables with
  // few categories shrink from millions of rows to thousands.
  std::uint64_t combos = 1;
  for (int k = 0; k < chosen && combos <= static_cast<std::uint64_t>(rows); ++k)
    combos *= static_cast<std::uint64_t>(maxKat[columns[k]]);
  bool collapse = combos <= static_cast<std::uint64_t>(rows) && rows > 1;

  int** codes = static_cast<int**>(need(allocZeroed(chosen, sizeof(int*))));
  anteCodes = codes;
  sukcCodes = static_cast<int**>(need(allocZeroed(sukcCols.num, sizeof(int*))));
  if (collapse) {
    int size = static_cast<int>(combos);
    int* count = static_cast<int*>(need(allocZeroed(size, sizeof(int))));
    for (int i = 0; i < rows; ++i) {
      if ((i & 0xffff) == 0) checkInterrupt();  // tall tables take a while
      const int* row = data[i];
      int key = row[columns[0]];
      for (int k = 1; k < chosen; ++k) key = key * maxKat[columns[k]] + row[columns[k]];
      ++count[key];
    }
    tuples = 0;
    for (int key = 0; key < size; ++key)
      if (count[key] != 0) ++tuples;
    for (int k = 0; k < chosen; ++k) codes[k] = newInts(tuples);
    tupleWeight = newInts(tuples);
    int t = 0;
    for (int key = 0; key < size; ++key) {
      if (count[key] == 0) continue;
      tupleWeight[t] = count[key];
      int rest = key;
      for (int k = chosen - 1; k > 0; --k) {
        codes[k][t] = rest % maxKat[columns[k]];
        rest /= maxKat[columns[k]];
      }
      codes[0][t] = rest;
      ++t;
    }
    std::free(count);
  } else {
    // Too many value combinations for a dense count: equal rows are found by
    // hashing instead. Correlated data (surveys) often repeat a row many
    // times even over a dozen columns.
    std::size_t cap = 16;
    while (cap < 2 * static_cast<std::size_t>(rows)) cap *= 2;
    int* slot = newInts(cap);
    std::memset(slot, 0xff, cap * sizeof(int));
    for (int k = 0; k < chosen; ++k) codes[k] = newInts(rows);
    tupleWeight = newInts(rows);
    tuples = 0;
    for (int i = 0; i < rows; ++i) {
      if ((i & 0xffff) == 0) checkInterrupt();
      const int* row = data[i];
      std::uint64_t h = 0x9e3779b97f4a7c15ULL;
      for (int k = 0; k < chosen; ++k)
        h = (h ^ static_cast<std::uint32_t>(row[columns[k]])) * 0xff51afd7ed558ccdULL;
      std::size_t s = static_cast<std::size_t>(h ^ (h >> 29)) & (cap - 1);
      for (;; s = (s + 1) & (cap - 1)) {
        int t = slot[s];
        if (t < 0) {
          t = tuples++;
          slot[s] = t;
          for (int k = 0; k < chosen; ++k) codes[k][t] = row[columns[k]];
          tupleWeight[t] = 1;
          break;
        }
        int k = 0;
        while (k < chosen && codes[k][t] == row[columns[k]]) ++k;
        if (k == chosen) {
          ++tupleWeight[t];
          break;
        }
      }
    }
    std::free(slot);
  }
  // The succedent columns' codes sit behind the antecedent ones.
  for (int k = 0; k < sukcCols.num; ++k) {
    sukcCodes[k] = codes[anteCols.num + k];
    codes[anteCols.num + k] = nullptr;
  }
  std::free(columns);

  countScratch = static_cast<int*>(need(allocZeroed(tuples, sizeof(int))));
  touchedScratch = newInts(tuples);
  keyScratch = newInts(tuples);
  denseScratch = newInts(4096);
  allocGroups(anteGroups, tuples);

  // Succedent subsets recur for every antecedent subset: keep their indices
  // when there are few enough of them.
  std::size_t matrix = static_cast<std::size_t>(rows) * parser->getCols() * sizeof(int);
  sukcCacheBudget = std::min(kSukcCacheBudget, matrix / 2 + kSukcCacheFloor);
  if (sukcCols.num <= 16) {
    sukcCacheSize = 1 << sukcCols.num;
    sukcCache = static_cast<CellGroups**>(need(allocZeroed(sukcCacheSize, sizeof(CellGroups*))));
  }
  allocGroups(sukcCurrent, tuples);
}

void Vidlo::prepareSupport() {
  // Support is a / rows for every table, so the tables that pass are those
  // with a at least some floor; find it once for the run.
  int rows = parser->getRows();
  int lo = 0, hi = rows + 1;  // the floor lies in [lo, hi]
  while (lo < hi) {
    int mid = lo + (hi - lo) / 2;
    FourCellsTable t{mid, 0, 0, rows - mid};
    if (Test::support(t) >= minSupport)
      hi = mid;
    else
      lo = mid + 1;
  }
  supportFloor = lo;
  supportExactCount = -1;
  Ratio r = minSupportExact;
  if (r.den > 0 && (r.num * rows) % r.den == 0) supportExactCount = static_cast<int>(r.num * rows / r.den);
  countFloor = supportFloor;
  if (supportExactCount >= 0 && supportExactCount < countFloor) countFloor = supportExactCount;

  // Small groups are the many ones; large ones are few and computed anew.
  confCacheSize = rows < kConfCacheSize ? rows + 1 : kConfCacheSize;
  confFloorCache = newInts(confCacheSize);
  confExactCache = newInts(confCacheSize);
  for (int n = 0; n < confCacheSize; ++n) confFloorCache[n] = confExactCache[n] = -2;
}

int Vidlo::confidenceFloor(int n) {
  int unused = -2;
  int& cached = n < confCacheSize ? confFloorCache[n] : unused;
  if (cached != -2) return cached;
  // The confidence a / n is monotone in a: start at the real-valued floor
  // and step to where single precision puts it.
  float threshold = minConfidence;
  auto passes = [n, threshold](int a) {
    return Test::fundImpl(FourCellsTable{a, n - a, 0, 0}) >= threshold;
  };
  double guess = std::ceil(static_cast<double>(threshold) * n);
  int a = guess < 0 ? 0 : guess > n ? n + 1 : static_cast<int>(guess);
  while (a > 0 && passes(a - 1)) --a;
  while (a <= n && !passes(a)) ++a;
  cached = a;
  return a;
}

int Vidlo::confidenceExactCount(int n) {
  int unused = -2;
  int& cached = n < confCacheSize ? confExactCache[n] : unused;
  if (cached != -2) return cached;
  Ratio r = minConfidenceExact;
  cached = -1;
  if (r.den > 0 && (r.num * n) % r.den == 0) cached = static_cast<int>(r.num * n / r.den);
  return cached;
}

int Vidlo::cellIndex(const int* comb, int n, int** codes, const Array& cols, int* keys) {
  int* maxKat = parser->getMaxKat();
  long long cells = 1;
  int len = 0;
  while (len < n && comb[len] != -1) {
    cells *= maxKat[cols.elems[comb[len]]];
    // The cell numbers of a subset must fit an int; beyond that no table
    // set of this pair could be held.
    if (cells > INT_MAX) noMemory();
    ++len;
  }
  const int* first = codes[comb[0]];
  for (int t = 0; t < tuples; ++t) keys[t] = first[t];
  for (int k = 1; k < len; ++k) {
    const int* column = codes[comb[k]];
    int radix = maxKat[cols.elems[comb[k]]];
    for (int t = 0; t < tuples; ++t) keys[t] = keys[t] * radix + column[t];
  }
  return static_cast<int>(cells);
}

void Vidlo::groupAnte(const int* comb) {
  int cells = cellIndex(comb, anteCols.num, anteCodes, anteCols, keyScratch);
  groupByKey(keyScratch, cells, tuples, tupleWeight, anteGroups);
}

void Vidlo::groupSukc(const int* comb) {
  int mask = 0;
  if (sukcCache != nullptr) {
    for (int i = 0; i < sukcCols.num && comb[i] != -1; ++i) mask |= 1 << comb[i];
    if (sukcCache[mask] != nullptr) {
      sukcGroups = sukcCache[mask];
      return;
    }
  }
  int cells = cellIndex(comb, sukcCols.num, sukcCodes, sukcCols, keyScratch);
  groupByKey(keyScratch, cells, tuples, tupleWeight, sukcCurrent);
  sukcGroups = &sukcCurrent;
  if (sukcCache == nullptr) return;
  std::size_t bytes = (static_cast<std::size_t>(tuples) + 2 * sukcCurrent.groups) * sizeof(int);
  if (sukcCacheBytes + bytes > sukcCacheBudget) return;
  CellGroups* kept = static_cast<CellGroups*>(allocZeroed(1, sizeof(CellGroups)));
  if (kept == nullptr) return;  // the cache is only a saving
  kept->groups = sukcCurrent.groups;
  kept->cell = static_cast<int*>(allocMem(kept->groups * sizeof(int)));
  kept->weight = static_cast<int*>(allocMem(kept->groups * sizeof(int)));
  kept->rank = static_cast<int*>(allocMem(tuples * sizeof(int)));
  if (kept->cell == nullptr || kept->weight == nullptr || kept->rank == nullptr) {
    std::free(kept->cell);
    std::free(kept->weight);
    std::free(kept->rank);
    std::free(kept);
    return;
  }
  std::memcpy(kept->cell, sukcCurrent.cell, kept->groups * sizeof(int));
  std::memcpy(kept->weight, sukcCurrent.weight, kept->groups * sizeof(int));
  std::memcpy(kept->rank, sukcCurrent.rank, tuples * sizeof(int));
  sukcCacheBytes += bytes;
  sukcCache[mask] = kept;
  sukcGroups = kept;
}

void Vidlo::run() {
  prepareTuples();
  prepareSupport();
  for (;;) {
    int* ante = anteComb->nextComb();
    if (ante == nullptr) return;
    // The working list names the columns in the reverse of the user's order,
    // as the combination lists its positions in decreasing order.
    int i = 0;
    for (; i < anteCols.num && ante[i] != -1; ++i) curAnte.elems[i] = anteCols.elems[ante[i]];
    curAnte.num = i;
    groupAnte(ante);
    checkInterrupt();
    for (;;) {
      int* sukc = sukcComb->nextComb();
      if (sukc == nullptr) {
        sukcComb->reset();
        progressAnteDone();  // progress
        break;
      }
      int j = 0;
      for (; j < sukcCols.num && sukc[j] != -1; ++j) curSukc.elems[j] = sukcCols.elems[sukc[j]];
      curSukc.num = j;
      groupSukc(sukc);

      Test* test = new (std::nothrow) Test(this, parser, curAnte, curSukc);
      if (test == nullptr) noMemory();
      test->linesToTables();
      test->printTables(out, showTables);
      delete test;
      ++pairsRun;
      progressPairDone();  // progress: may redraw the status line

      checkInterrupt();
      // A full disk stops the search at the pair that met it.
      if (std::ferror(out)) checkReport();
    }
  }
}
