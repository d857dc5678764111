#include "Test.h"

#include <algorithm>
#include <cassert>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "CountingIndex.h"
#include "DescFile.h"
#include "Vidlo.h"

// Collects the rule blocks of a pair and hands them to the stream in large
// writes; formats "%d" and "%3.2f" itself, byte for byte as printf does.
class ReportBuffer {
 public:
  explicit ReportBuffer(FILE* out) : out_(out) {}
  ~ReportBuffer() { flush(); }

  void put(const char* s, std::size_t n) {
    if (len_ + n > sizeof buf_) {
      flush();
      if (n > sizeof buf_) {
        std::fwrite(s, 1, n, out_);
        return;
      }
    }
    std::memcpy(buf_ + len_, s, n);
    len_ += n;
  }
  void put(const char* s) { put(s, std::strlen(s)); }

  // "%d"
  void putInt(long long v) {
    char digits[24];
    int n = 0;
    bool negative = v < 0;
    unsigned long long u = negative ? 0ULL - static_cast<unsigned long long>(v)
                                    : static_cast<unsigned long long>(v);
    do {
      digits[n++] = static_cast<char>('0' + u % 10);
      u /= 10;
    } while (u != 0);
    char text[24];
    int len = 0;
    if (negative) text[len++] = '-';
    while (n > 0) text[len++] = digits[--n];
    put(text, len);
  }

  // "%3.2f" of the measure times 100. The measure is a float, so the value
  // times 10000 is exact in double precision, and rounding it to an integer
  // (ties to even) gives the two decimals printf would.
  void putPercent(float measure) {
    double hundredths = std::nearbyint(static_cast<double>(measure) * 10000.0);
    long long v = static_cast<long long>(hundredths);
    if (v < 0) {
      put("-", 1);
      v = -v;
    }
    putInt(v / 100);
    char frac[3] = {'.', static_cast<char>('0' + v % 100 / 10), static_cast<char>('0' + v % 10)};
    put(frac, 3);
  }

  void flush() {
    if (len_ > 0) std::fwrite(buf_, 1, len_, out_);
    len_ = 0;
  }

 private:
  FILE* out_;
  char buf_[16384];
  std::size_t len_ = 0;
};

Test::Test(Vidlo* owner, const CountingIndex& index, DescFile* descFile, Array ante, Array sukc)
    : owner(owner), index(index), descFile(descFile), rows(index.rows()), ante(ante),
      sukc(sukc), maxKat(index.maxKat()), minKat(index.minKat()), touchedNum(0),
      foundGroup(nullptr), foundKey(nullptr), foundNum(0), foundCap(0), pending(nullptr) {
  long long cells = 1;
  for (int k = 0; k < ante.num; ++k)
    if ((cells *= maxKat[ante.elems[k]]) > INT_MAX) failMemory();
  anteCells = static_cast<int>(cells);
  cells = 1;
  for (int k = 0; k < sukc.num; ++k)
    if ((cells *= maxKat[sukc.elems[k]]) > INT_MAX) failMemory();
  sukcCells = static_cast<int>(cells);

  anteGroups = &index.anteGroups();
  sukcGroups = &index.sukcGroups();
  count = index.countScratch();
  touched = index.touchedScratch();
  dense = index.denseScratch();

  allTables = index.allTables();
  // At a threshold of 0 every table with a + b > 0 passes, and there is one
  // in every pair (the table has at least one row).
  supportReached = index.supportAlwaysReached();
  confidenceReached = index.confidenceAlwaysReached();
}

Test::~Test() {
  // The next Test counts into the same scratch.
  assert(touchedNum == 0);
  assert(std::all_of(count, count + index.tupleCount(), [](int c) { return c == 0; }));
  std::free(foundGroup);
  std::free(foundKey);
}

float Test::fundImpl(FourCellsTable t) { return confidenceOf(t); }

float Test::support(FourCellsTable t) { return supportOf(t); }

void Test::lineToTables(int x) {
  int r = sukcGroups->rank[anteGroups->order[x]];
  if (count[r] == 0) touched[touchedNum++] = r;
  count[r] += anteGroups->orderWeight[x];
}

void Test::keep(int group, int rank, int a) {
  if (foundNum == foundCap) {
    int grown = foundCap == 0 ? 64 : foundCap * 2;
    void* g = reallocMem(foundGroup, grown * sizeof(int));
    if (g == nullptr) failMemory();
    foundGroup = static_cast<int*>(g);
    void* k = reallocMem(foundKey, grown * sizeof(std::uint64_t));
    if (k == nullptr) failMemory();
    foundKey = static_cast<std::uint64_t*>(k);
    foundCap = grown;
  }
  foundGroup[foundNum] = group;
  foundKey[foundNum] = static_cast<std::uint64_t>(rank) << 32 | static_cast<std::uint32_t>(a);
  ++foundNum;
}

void Test::closeGroup(int group) {
  int first = foundNum;
  if (allTables) {
    for (int k = 0; k < touchedNum; ++k) keep(group, touched[k], count[touched[k]]);
  } else {
    int maxA = 0;
    for (int k = 0; k < touchedNum; ++k) maxA = std::max(maxA, count[touched[k]]);
    int supportFloor = index.supportFloor();
    int supportExact = index.supportExactCount();
    bool supportPossible =
        maxA >= supportFloor || (supportExact >= 0 && maxA >= supportExact);
    if (supportPossible || !confidenceReached) {
      int n = anteGroups->weight[group];
      int confFloor = index.confidenceFloor(n);
      int confExact = index.confidenceExactCount(n);
      if (supportPossible || maxA >= confFloor || (confExact >= 0 && maxA >= confExact)) {
        for (int k = 0; k < touchedNum; ++k) {
          int a = count[touched[k]];
          bool s = a >= supportFloor || a == supportExact;
          bool c = a >= confFloor || a == confExact;
          supportReached |= s;
          confidenceReached |= c;
          if (s && c) keep(group, touched[k], a);
        }
      }
    }
  }
  if (foundNum - first > 1 && !std::is_sorted(foundKey + first, foundKey + foundNum))
    std::sort(foundKey + first, foundKey + foundNum);
  for (int k = 0; k < touchedNum; ++k) count[touched[k]] = 0;
  touchedNum = 0;
}

void Test::countGroup(int from, int to) {
  const int* rank = sukcGroups->rank;
  const int* order = anteGroups->order;
  const int* weight = anteGroups->orderWeight;
  int ranks = sukcGroups->groups;
  if (to - from == 1) {
    // One tuple: one table with a > 0.
    int r = rank[order[from]];
    count[r] = weight[from];
    touched[0] = r;
    touchedNum = 1;
    return;
  }
  if (ranks > CountingIndex::kDenseRanks || to - from < 2 * ranks) {
    for (int x = from; x < to; ++x) lineToTables(x);
    return;
  }
  // A large group over few succedent cells: four interleaved counters per
  // cell, so that runs of one cell do not wait on each other's additions.
  int* h = dense;
  std::memset(h, 0, 4 * ranks * sizeof(int));
  int x = from;
  for (; x + 4 <= to; x += 4) {
    h[rank[order[x]]] += weight[x];
    h[ranks + rank[order[x + 1]]] += weight[x + 1];
    h[2 * ranks + rank[order[x + 2]]] += weight[x + 2];
    h[3 * ranks + rank[order[x + 3]]] += weight[x + 3];
  }
  for (; x < to; ++x) h[rank[order[x]]] += weight[x];
  for (int r = 0; r < ranks; ++r) {
    int a = h[r] + h[ranks + r] + h[2 * ranks + r] + h[3 * ranks + r];
    if (a != 0) {
      count[r] = a;
      touched[touchedNum++] = r;
    }
  }
}

void Test::linesToTables() {
  const int* start = anteGroups->start;
  const int* weight = anteGroups->weight;
  // A group of fewer rows than the smallest a that passes the support test
  // can give no rule; its only effect is on the confidence counter, so it is
  // counted only while no table of the pair has reached the confidence yet.
  int minA = allTables ? 0 : index.countFloor();
  bool skipped = false;
  for (int g = 0; g < anteGroups->groups; ++g) {
    if (weight[g] < minA) {
      skipped = true;
      continue;
    }
    countGroup(start[g], start[g + 1]);
    closeGroup(g);
    checkInterrupt();
  }
  for (int g = 0; skipped && !confidenceReached && g < anteGroups->groups; ++g) {
    if (weight[g] >= minA) continue;
    int n = weight[g];
    int confFloor = index.confidenceFloor(n);
    int confExact = index.confidenceExactCount(n);
    countGroup(start[g], start[g + 1]);
    for (int k = 0; k < touchedNum; ++k) {
      int a = count[touched[k]];
      if (a >= confFloor || a == confExact) confidenceReached = true;
      count[touched[k]] = 0;
    }
    touchedNum = 0;
  }
}

int* Test::indToArray(int index, Array list) {
  int n = list.num;
  int* values = static_cast<int*>(allocMem(n * sizeof(int)));
  if (values == nullptr) {
    // What was written of the report before stays in it, up to the block in
    // progress.
    if (pending != nullptr) pending->flush();
    failMemoryStatusZero();
  }
  for (int k = n - 1; k >= 1; --k) {
    int column = list.elems[k];
    values[k] = index % maxKat[column] + minKat[column];
    index /= maxKat[column];
  }
  values[0] = index + minKat[list.elems[0]];
  return values;
}

void Test::writeItems(ReportBuffer& block, int cell, Array list) {
  int* values = indToArray(cell, list);
  // The working lists hold the columns in the reverse of the typed order;
  // written from the last entry, a rule names them as the user typed them.
  for (int k = list.num - 1; k >= 0; --k) {
    if (k != list.num - 1) block.put("a ", 2);
    if (descFile != nullptr)
      block.put(descFile->lines[list.elems[k]]);
    else
      block.putInt(static_cast<long long>(list.elems[k]) + 1);
    block.put("[", 1);
    block.putInt(values[k]);
    block.put("] ", 2);
  }
  std::free(values);
}

void Test::writeRule(ReportBuffer& block, int anteCell, int sukcCell, FourCellsTable t,
                     int showTables) {
  block.put("\nJestlize ", 10);
  writeItems(block, anteCell, ante);
  block.put("potom ", 6);
  writeItems(block, sukcCell, sukc);
  block.put("\nSe spolehlivosti ");
  block.putPercent(fundImpl(t));
  block.put("% a podporou ");
  block.putPercent(support(t));
  block.put("%\n");
  if (showTables == 1) {
    block.put("\t", 1);
    block.putInt(t.a);
    block.put(" ", 1);
    block.putInt(t.b);
    block.put("\n\t", 2);
    block.putInt(t.c);
    block.put(" ", 1);
    block.putInt(t.d);
    block.put("\n", 1);
  }
}

void Test::printTables(FILE* out, int showTables) {
  ReportBuffer block(out);
  pending = &block;
  const CellGroups& ag = *anteGroups;
  const CellGroups& sg = *sukcGroups;
  if (!allTables) {
    for (int k = 0; k < foundNum; ++k) {
      int g = foundGroup[k];
      int r = static_cast<int>(foundKey[k] >> 32);
      int a = static_cast<int>(foundKey[k] & 0xffffffffu);
      int n = ag.weight[g];
      int m = sg.weight[r];
      writeRule(block, ag.cell[g], sg.cell[r],
                FourCellsTable{a, n - a, m - a, (rows - n) - (m - a)}, showTables);
      if (interruptRequested) {
        block.flush();
        endInterrupted();
      }
    }
  } else {
    // Every table of an occurring antecedent cell is a rule, in the order of
    // the cell indices; the kept counts supply the tables with a > 0.
    int k = 0;
    long written = 0;
    for (int g = 0; g < ag.groups; ++g) {
      int n = ag.weight[g];
      int r = 0;
      for (int j = 0; j < sukcCells; ++j) {
        while (r < sg.groups && sg.cell[r] < j) ++r;
        int m = r < sg.groups && sg.cell[r] == j ? sg.weight[r] : 0;
        int a = 0;
        if (m > 0 && k < foundNum && foundGroup[k] == g &&
            static_cast<int>(foundKey[k] >> 32) == r) {
          a = static_cast<int>(foundKey[k] & 0xffffffffu);
          ++k;
        }
        writeRule(block, ag.cell[g], j, FourCellsTable{a, n - a, m - a, (rows - n) - (m - a)},
                  showTables);
        if (interruptRequested) {
          block.flush();
          endInterrupted();
        }
        if (++written % 4096 == 0) {
          block.flush();
          if (std::ferror(out)) checkReport();
        }
      }
    }
  }
  block.flush();
  pending = nullptr;
  if (!supportReached) owner->vyradAnte();
  if (!confidenceReached) owner->vyradSukce();
}
