#include "Test.h"

#include <algorithm>
#include <cassert>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "CountingIndex.h"
#include "DescFile.h"
#include "Exit.h"
#include "Memory.h"
#include "Progress.h"
#include "ReportWriter.h"
#include "Vidlo.h"

namespace {

// Copies n bytes of s to p in blocks of 16 and returns p + n. The texts of
// a rule are short and of every length, where fixed-size copies beat a
// call of memcpy; up to 32 bytes (a short item list) take two blocks, up
// to 64 (nearly every item list) four, and no loop. Every block stored
// counts when every table is a rule (the copies are most of the work), and
// the test on n goes the same way for the texts of one place in a rule.
// REQUIRES: 64 readable bytes past s (a Text's slack) and 64 writable past
// p, and 15 of each past s + n and p + n.
inline char* copyBlocks(char* p, const char* s, std::size_t n) {
  std::memcpy(p, s, 16);
  std::memcpy(p + 16, s + 16, 16);
  if (n > 32) {
    std::memcpy(p + 32, s + 32, 16);
    std::memcpy(p + 48, s + 48, 16);
    for (std::size_t k = 64; k < n; k += 16) std::memcpy(p + k, s + k, 16);
  }
  return p + n;
}

// What follows a rule's confidence up to its b: "% a podporou <support>%\n",
// then "\t<a> " when the tables are shown. Given every row's count it is a
// function of a alone (the support's whole is every row), so each text is
// made once and copied for every rule of that a: one table, direct-mapped
// by a, key a + 1 (0 marks a free entry), valid for one number of rows and
// one showTables (those of the last printTables; another of either empties
// it).
struct alignas(64) SupportPiece {  // one cache line, found by a shift
  std::uint32_t key;
  std::uint8_t len;
  char text[59];  // at most 13 + 7 + 2 + 1 + 10 + 1 bytes
};
const int kSupportPieces = 2048;
SupportPiece supportPieces[kSupportPieces];
int supportPiecesRows = -1;
int supportPiecesShow = -1;
bool supportPiecesMade = false;  // an entry was made since the last emptying

// Bytes of a piece copied at once: more than the longest piece.
const std::size_t kPieceCopy = 40;

// Makes entry e the piece of a; out of line, so that the copying path
// stays small.
void makeSupportPiece(SupportPiece& e, std::uint32_t key, int a, int rows, int showTables) {
  char text[64] = {};
  char* q = text;
  std::memcpy(q, "% a podporou ", 13);
  q += 13;
  q = ReportWriter::formatPercent(q, supportOf(FourCellsTable{a, 0, 0, rows - a}));
  *q++ = '%';
  *q++ = '\n';
  if (showTables == 1) {
    *q++ = '\t';
    q = ReportWriter::formatCount(q, a);
    *q++ = ' ';
  }
  std::memcpy(e.text, text, sizeof e.text);
  e.len = static_cast<std::uint8_t>(q - text);
  e.key = key;
  supportPiecesMade = true;
}

// Writes the piece of a at p and returns its end. REQUIRES: 0 <= a <= rows,
// the table set for rows and showTables, kPieceCopy bytes of room.
inline char* supportPiece(char* p, int a, int rows, int showTables) {
  SupportPiece& e = supportPieces[static_cast<unsigned>(a) % kSupportPieces];
  std::uint32_t key = static_cast<std::uint32_t>(a) + 1;
  if (e.key != key) makeSupportPiece(e, key, a, rows, showTables);
  std::memcpy(p, e.text, kPieceCopy);
  return p + e.len;
}

// What follows a rule's succedent items up to its c, for an antecedent
// cell of n >= 1 rows and a joint count a: the confidence, the support
// piece above and, with the tables, "<b>\n\t" (b is n - a). Given every
// row's count and showTables it is a function of n and a; the rules of one
// antecedent cell share n, and a report repeats few fractions a of n (when
// every table is a rule, most a of a cell are a few small numbers), so each
// text is made once and copied whole. Direct-mapped, keyed by n << 32 | a
// (n >= 1, so key 0 marks a free entry), the slot chosen so that the a of
// one n fall in neighbouring slots; valid for the rows and showTables of
// the support pieces, emptied with them. The entries are few (64 KiB), as
// each page of them that a run touches costs it a page fault.
struct alignas(64) RulePiece {
  std::uint64_t key;
  char text[55];  // at most 7 + 13 + 7 + 3 + 10 + 1 + 10 + 2 bytes
  std::uint8_t len;
};
const int kRulePieces = 1024;
// One more entry than slots: a piece is copied in 64-byte blocks from its
// text, which ends in the next entry.
RulePiece rulePieces[kRulePieces + 1];
bool rulePiecesMade = false;  // an entry was made since the last emptying

// Sets the pieces' tables for rows and showTables, emptying them when they
// were set for others.
void useSupportPieces(int rows, int showTables) {
  if (rows == supportPiecesRows && showTables == supportPiecesShow) return;
  if (supportPiecesMade) std::memset(supportPieces, 0, sizeof supportPieces);
  if (rulePiecesMade) std::memset(rulePieces, 0, sizeof rulePieces);
  supportPiecesMade = false;
  rulePiecesMade = false;
  supportPiecesRows = rows;
  supportPiecesShow = showTables;
}

// The measures of a rule up to its c at p: the confidence of t, the
// support piece and, with the tables, "<b>\n\t"; returns the end.
// REQUIRES: the pieces' tables set for rows and showTables, room for the
// text and kPieceCopy bytes more.
inline char* measuresUpToC(char* p, FourCellsTable t, int rows, int showTables) {
  // A confidence of 0 without formatting it.
  p = t.a == 0 && t.b > 0 ? static_cast<char*>(std::memcpy(p, "0.00", 4)) + 4
                          : ReportWriter::formatPercent(p, confidenceOf(t));
  p = supportPiece(p, t.a, rows, showTables);
  if (showTables == 1) {
    p = ReportWriter::formatCount(p, t.b);
    *p++ = '\n';
    *p++ = '\t';
  }
  return p;
}

// Makes the rule piece of n and a in slot; out of line, so that the copying
// path stays small.
void makeRulePiece(int slot, std::uint64_t key, int n, int a, int rows, int showTables) {
  char text[sizeof(RulePiece) + kPieceCopy] = {};
  char* q = measuresUpToC(text, FourCellsTable{a, n - a, 0, rows - n}, rows, showTables);
  RulePiece& e = rulePieces[slot];
  std::memcpy(e.text, text, sizeof e.text);
  e.len = static_cast<std::uint8_t>(q - text);
  e.key = key;
  rulePiecesMade = true;
}

// Writes the rule piece of n and a at p and returns its end. REQUIRES:
// 0 <= a <= n <= rows, n >= 1, the tables set for rows and showTables,
// 64 bytes of room.
inline char* rulePiece(char* p, int n, int a, int rows, int showTables) {
  std::uint64_t key = static_cast<std::uint64_t>(n) << 32 | static_cast<std::uint32_t>(a);
  int slot = static_cast<int>((static_cast<unsigned>(n) * 16 + static_cast<unsigned>(a)) % kRulePieces);
  const RulePiece& e = rulePieces[slot];
  if (e.key != key) makeRulePiece(slot, key, n, a, rows, showTables);
  // Three blocks hold nearly every piece (those with counts of up to five
  // digits).
  std::memcpy(p, e.text, 16);
  std::memcpy(p + 16, e.text + 16, 16);
  std::memcpy(p + 32, e.text + 32, 16);
  if (e.len > 48) std::memcpy(p + 48, e.text + 48, 16);
  return p + e.len;
}

// The measures of a rule and, when showTables is 1, its table, at p;
// returns the end. REQUIRES: t's counts sum to rows, the pieces' tables
// set for rows and showTables, room for the measures and table and for the
// pieces' block copies (Test::kRuleTail holds both).
inline char* writeMeasures(char* p, FourCellsTable t, int rows, int showTables) {
  assert(static_cast<long long>(t.a) + t.b + t.c + t.d == rows);
  if (t.a + t.b > 0) {
    p = rulePiece(p, t.a + t.b, t.a, rows, showTables);
  } else {
    // An antecedent cell of no rows: a confidence of -1.
    p = measuresUpToC(p, t, rows, showTables);
  }
  if (showTables == 1) {
    p = ReportWriter::formatCount(p, t.c);
    *p++ = ' ';
    p = ReportWriter::formatCount(p, t.d);
    *p++ = '\n';
  }
  return p;
}

}  // namespace

Test::Test(Vidlo* owner, const CountingIndex& index, DescFile* descFile, Array ante, Array sukc)
    : owner(owner), index(index), descFile(descFile), rows(index.rows()), ante(ante),
      sukc(sukc), maxKat(index.maxKat()), minKat(index.minKat()), touchedNum(0),
      foundGroup(nullptr), foundKey(nullptr), foundNum(0), foundCap(0), sukcStart(nullptr), sukcEnd(nullptr),
      itemStart(nullptr), itemLen(nullptr), anteBase(nullptr), sukcBase(nullptr), prefixWritten(0) {
  // The products of the category counts, in 64 bits (the index has
  // checked that they fit when it grouped the pair).
  auto cellsOf = [this](Array list) {
    std::int64_t cells = 1;
    for (int k = 0; k < list.num; ++k) {
      std::int64_t radix = maxKat[list.elems[k]];
      if (cells > INT64_MAX / radix) failMemory();
      cells *= radix;
    }
    return cells;
  };
  anteCells = cellsOf(ante);
  sukcCells = cellsOf(sukc);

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
  std::free(sukcStart);
  std::free(itemStart);
  std::free(anteBase);
  std::free(itemTexts.bytes);
  std::free(itemScratch.bytes);
  std::free(prefix.bytes);
  std::free(prefixRest.bytes);
  std::free(sukcTexts.bytes);
  std::free(scratchText.bytes);
}

float Test::fundImpl(FourCellsTable t) { return confidenceOf(t); }

float Test::support(FourCellsTable t) { return supportOf(t); }

void Test::lineToTables(int x) {
  // Without a branch on whether r is new (as good as random): r is written
  // at the next place of touched, which counts it only when it is new
  // (touched has room for one more than there are ranks).
  int r = sukcGroups->rank[anteGroups->order[x]];
  touched[touchedNum] = r;
  touchedNum += count[r] == 0;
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
    // Without a branch, as in lineToTables (count is 0 where a is).
    count[r] = a;
    touched[touchedNum] = r;
    touchedNum += a != 0;
  }
}

void Test::linesToTables() {
  // When every table is a rule, printTables counts each antecedent cell as
  // it lists the cell's tables: no count needs keeping until then.
  if (allTables) return;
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
    if ((g & 255) == 255) progressTick();  // progress: a pair of many cells
  }
  for (int g = 0; skipped && !confidenceReached && g < anteGroups->groups; ++g) {
    if (weight[g] >= minA) continue;
    if ((g & 0xfff) == 0) checkInterrupt();  // millions of small groups take a while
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
    checkInterrupt();
  }
}

int* Test::indToArray(std::int64_t index, Array list) {
  int n = list.num;
  int* values = static_cast<int*>(allocMem(n * sizeof(int)));
  // What was written of the report before stays in it, up to the block in
  // progress (the end of the program flushes the report buffer).
  if (values == nullptr) failMemoryStatusZero();
  for (int k = n - 1; k >= 1; --k) {
    int column = list.elems[k];
    values[k] = static_cast<int>(index % maxKat[column]) + minKat[column];
    index /= maxKat[column];
  }
  values[0] = static_cast<int>(index) + minKat[list.elems[0]];
  return values;
}

void Test::Text::reserve(std::size_t more) {
  if (len + more + kSlack <= cap) return;
  std::size_t grown = cap == 0 ? 256 : cap;
  while (grown < len + more + kSlack) grown *= 2;
  void* bigger = reallocMem(bytes, grown);
  if (bigger == nullptr) failMemory();
  bytes = static_cast<char*>(bigger);
  cap = grown;
}

void Test::Text::append(const char* s, std::size_t n) {
  reserve(n);
  std::memcpy(bytes + len, s, n);
  len += n;
  // The slack is read by copyBlocks, so it holds known bytes.
  std::memset(bytes + len, 0, kSlack);
}

void Test::prepareItemCache() {
  // Slots for every code of each column of at most kItemCodes categories,
  // the antecedent list's positions first.
  int positions = ante.num + sukc.num;
  anteBase = static_cast<int*>(allocMem(static_cast<std::size_t>(positions) * sizeof(int)));
  if (anteBase == nullptr) failMemory();
  sukcBase = anteBase + ante.num;
  std::size_t slots = 0;
  for (int k = 0; k < positions; ++k) {
    int col = k < ante.num ? ante.elems[k] : sukc.elems[k - ante.num];
    anteBase[k] = -1;
    if (maxKat[col] <= kItemCodes) {
      anteBase[k] = static_cast<int>(slots);
      slots += static_cast<std::size_t>(maxKat[col]);
    }
  }
  itemStart = static_cast<int*>(allocZeroed(2 * slots + 1, sizeof(int)));
  if (itemStart == nullptr) failMemory();
  itemLen = itemStart + slots;
}

void Test::itemText(int col, int code, int slot, const char** text, std::size_t* len) {
  if (slot >= 0 && itemLen[slot] > 0) {
    *text = itemTexts.bytes + itemStart[slot];
    *len = static_cast<std::size_t>(itemLen[slot]);
    return;
  }
  Text& into = slot >= 0 ? itemTexts : itemScratch;
  if (slot < 0) into.len = 0;
  std::size_t from = into.len;
  if (descFile != nullptr) {
    const char* line = descFile->lines[col];
    into.append(line, std::strlen(line));
  } else {
    into.reserve(24);
    into.len = ReportWriter::formatInt(into.bytes + into.len, static_cast<long long>(col) + 1) - into.bytes;
  }
  into.append("[", 1);
  into.reserve(24);
  into.len = ReportWriter::formatInt(into.bytes + into.len, static_cast<long long>(code) + minKat[col]) -
             into.bytes;
  into.append("] ", 2);
  if (slot >= 0) {
    itemStart[slot] = static_cast<int>(from);
    itemLen[slot] = static_cast<int>(into.len - from);
  }
  *text = into.bytes + from;
  *len = into.len - from;
}

void Test::appendItems(Text& text, std::int64_t cell, Array list, const int* base) {
  // The cell's code in each column of the list, the first column the most
  // significant digit; long lists take the general decoding.
  const int kShort = 16;
  int local[kShort];
  int* codes = local;
  int* values = nullptr;
  if (list.num > kShort) {
    values = indToArray(cell, list);
    for (int k = 0; k < list.num; ++k) values[k] -= minKat[list.elems[k]];
    codes = values;
  } else {
    for (int k = list.num - 1; k >= 1; --k) {
      int radix = maxKat[list.elems[k]];
      codes[k] = static_cast<int>(cell % radix);
      cell /= radix;
    }
    codes[0] = static_cast<int>(cell);
  }
  // The working lists hold the columns in the reverse of the typed order;
  // written from the last entry, a rule names them as the user typed them.
  // Known texts are copied in blocks (both Texts keep their slack), the
  // slack set once at the end.
  for (int k = list.num - 1; k >= 0; --k) {
    const char* item;
    std::size_t len;
    int slot = base[k] >= 0 ? base[k] + codes[k] : -1;
    if (slot >= 0 && itemLen[slot] > 0) {
      item = itemTexts.bytes + itemStart[slot];
      len = static_cast<std::size_t>(itemLen[slot]);
    } else {
      itemText(list.elems[k], codes[k], slot, &item, &len);
    }
    text.reserve(len + 2);
    if (k != list.num - 1) {
      std::memcpy(text.bytes + text.len, "a ", 2);
      text.len += 2;
    }
    copyBlocks(text.bytes + text.len, item, len);
    text.len += len;
  }
  std::memset(text.bytes + text.len, 0, Text::kSlack);
  std::free(values);
}

void Test::startAnteCell(std::int64_t anteCell) {
  // "\nJestlize <items>potom " is the same for every rule of the cell.
  prefix.len = 0;
  prefix.append("\nJestlize ", 10);
  // The first rule of the cell is begun in the report before its items are
  // decoded, so a failure there leaves the block begun, as for every rule.
  ReportWriter::put(prefix.bytes, prefix.len);
  prefixWritten = prefix.len;
  if (ante.num == 1) {
    appendItems(prefix, anteCell, ante, anteBase);
    prefix.append("potom ", 6);
    return;
  }
  // The text names the last list position first, the least significant
  // digit of the cell, and the cells come in ascending order: consecutive
  // ones mostly differ in that position alone. What follows its item ("a "
  // and the other items, then "potom ") is kept for the cell's higher
  // digits and made again only when they change.
  int last = ante.num - 1;
  std::int64_t radix = maxKat[ante.elems[last]];
  std::int64_t high = anteCell / radix;
  int code = static_cast<int>(anteCell % radix);
  if (high != prefixRestCell) {
    prefixRest.len = 0;
    prefixRest.append("a ", 2);
    appendItems(prefixRest, high, Array{ante.elems, last}, anteBase);
    prefixRest.append("potom ", 6);
    prefixRestCell = high;
  }
  const char* item;
  std::size_t len;
  int slot = anteBase[last] >= 0 ? anteBase[last] + code : -1;
  itemText(ante.elems[last], code, slot, &item, &len);
  // Both texts keep their slack, so they are copied in blocks.
  prefix.reserve(len + prefixRest.len);
  char* p = copyBlocks(prefix.bytes + prefix.len, item, len);
  copyBlocks(p, prefixRest.bytes, prefixRest.len);
  prefix.len += len + prefixRest.len;
  std::memset(prefix.bytes + prefix.len, 0, Text::kSlack);
}

void Test::sukcText(std::int64_t sukcCell, const char** text, std::size_t* len) {
  if (sukcStart != nullptr && sukcStart[sukcCell] >= 0) {
    *text = sukcTexts.bytes + sukcStart[sukcCell];
    *len = static_cast<std::size_t>(sukcEnd[sukcCell] - sukcStart[sukcCell]);
    return;
  }
  Text* into = &sukcTexts;
  if (sukcStart == nullptr) {
    into = &scratchText;
    into->len = 0;
  }
  std::size_t from = into->len;
  appendItems(*into, sukcCell, sukc, sukcBase);
  into->append(kMeasuresLead, sizeof kMeasuresLead - 1);
  if (sukcStart != nullptr) {
    sukcStart[sukcCell] = static_cast<int>(from);
    sukcEnd[sukcCell] = static_cast<int>(into->len);
  }
  *text = into->bytes + from;
  *len = into->len - from;
}

char* Test::writeRuleTexts(std::int64_t sukcCell) {
  const char* lead = prefix.bytes + prefixWritten;
  std::size_t leadLen = prefix.len - prefixWritten;
  prefixWritten = 0;
  // Decoding may end the program: what goes before it is in the report.
  ReportWriter::put(lead, leadLen);
  const char* items;
  std::size_t itemsLen;
  sukcText(sukcCell, &items, &itemsLen);
  ReportWriter::put(items, itemsLen);
  return ReportWriter::room(kRuleTail);
}

// Inline: it runs once per rule, and a report can hold millions of rules.
// The compiler's own estimate leaves it out of line, at a cost of a tenth
// of the output-bound run, so it is asked to inline it.
#if defined(__GNUC__)
__attribute__((always_inline))
#endif
inline void Test::writeRule(std::int64_t sukcCell, FourCellsTable t, int showTables) {
  std::size_t leadLen = prefix.len - prefixWritten;
  int from = sukcStart != nullptr ? sukcStart[sukcCell] : -1;
  std::size_t itemsLen = from >= 0 ? static_cast<std::size_t>(sukcEnd[sukcCell] - from) : 0;
  char* p;
  if (from >= 0 && leadLen + itemsLen <= ReportWriter::kMaxPiece - kRuleTail) {
    // Both texts known and short: one room for the whole block.
    p = ReportWriter::room(leadLen + itemsLen + kRuleTail);
    p = copyBlocks(p, prefix.bytes + prefixWritten, leadLen);
    p = copyBlocks(p, sukcTexts.bytes + from, itemsLen);
    prefixWritten = 0;
  } else {
    p = writeRuleTexts(sukcCell);
  }
  p = writeMeasures(p, t, rows, showTables);
  ReportWriter::advance(p);
  progressRule();  // progress: may redraw the status line
}

template <bool kShowTables, bool kEveryCell>
void Test::writeKnownCell(int n) {
  // The report's bytes are stored through char pointers, which may alias
  // any member as far as the compiler knows: what the loop reads is held
  // in locals, so that it is not read again after every store.
  const CellGroups& sg = *sukcGroups;
  const char* lead = prefix.bytes + prefixWritten;
  std::size_t leadLen = prefix.len - prefixWritten;
  const char* const whole = prefix.bytes;
  const std::size_t wholeLen = prefix.len;
  const int* const start = sukcStart;
  const int* const end = sukcEnd;
  const char* const texts = sukcTexts.bytes;
  const int* const weight = sg.weight;
  const std::int64_t* const cellOf = sg.cell;
  const int* const counts = count;
  const int groups = sg.groups;
  // Texts are kept only for pairs of at most kSukcTextCells succedent
  // cells, so their number fits an int here.
  const int cells = static_cast<int>(sukcCells);
  const int all = rows;
  const int rest = all - n;  // rows outside the antecedent cell: c + d
  prefixWritten = 0;
  // The succedent cells that occur come in ascending order; r is the next
  // of them (when every cell occurs, cell j is rank j). The interrupt flag
  // and the status line are seen to once per stride of rules.
  int r = 0;
  std::int64_t nextCell = groups > 0 ? cellOf[0] : cells;
  for (int from = 0; from < cells; from += kInterruptStride) {
    int to = cells - from > kInterruptStride ? from + kInterruptStride : cells;
    for (int j = from; j < to; ++j) {
      int m = 0;
      int a = 0;
      if (kEveryCell) {
        m = weight[j];
        a = counts[j];
      } else if (j == nextCell) {
        m = weight[r];
        a = counts[r];
        ++r;
        nextCell = r < groups ? cellOf[r] : cells;
      }
      std::size_t itemsLen = static_cast<std::size_t>(end[j] - start[j]);
      char* p = ReportWriter::room(leadLen + itemsLen + kRuleTail);
      p = copyBlocks(p, lead, leadLen);
      p = copyBlocks(p, texts + start[j], itemsLen);
      lead = whole;
      leadLen = wholeLen;
      p = rulePiece(p, n, a, all, kShowTables ? 1 : 0);
      if (kShowTables) {
        p = ReportWriter::formatCount(p, m - a);
        *p++ = ' ';
        p = ReportWriter::formatCount(p, rest - (m - a));
        *p++ = '\n';
      }
      ReportWriter::advance(p);
    }
    progressRules(to - from);  // progress: may redraw the status line
    checkInterrupt();
  }
}

void Test::clearCounts(bool all) {
  if (all) {
    std::memset(count, 0, static_cast<std::size_t>(sukcGroups->groups) * sizeof(int));
  } else {
    for (int k = 0; k < touchedNum; ++k) count[touched[k]] = 0;
    touchedNum = 0;
  }
}

void Test::printTables(FILE* out, int showTables) {
  // The search attaches the report once for all pairs; a Test used on its
  // own writes through the buffer all the same.
  bool own = ReportWriter::stream() != out;
  if (own) ReportWriter::attach(out);
  useSupportPieces(rows, showTables);
  if (anteBase == nullptr && (allTables || foundNum > 0)) prepareItemCache();
  const CellGroups& ag = *anteGroups;
  const CellGroups& sg = *sukcGroups;
  // The succedent cells' texts recur in every antecedent cell: keep them
  // for the pair while there are not too many.
  if (sukcCells <= kSukcTextCells && (allTables || foundNum > 0)) {
    sukcStart = static_cast<int*>(allocMem(2 * static_cast<std::size_t>(sukcCells) * sizeof(int)));
    if (sukcStart == nullptr) failMemory();
    sukcEnd = sukcStart + sukcCells;
    for (std::int64_t j = 0; j < sukcCells; ++j) sukcStart[j] = -1;
  }
  if (!allTables) {
    int lastGroup = -1;
    for (int k = 0; k < foundNum; ++k) {
      int g = foundGroup[k];
      int r = static_cast<int>(foundKey[k] >> 32);
      int a = static_cast<int>(foundKey[k] & 0xffffffffu);
      int n = ag.weight[g];
      int m = sg.weight[r];
      if (g != lastGroup) startAnteCell(ag.cell[g]);
      lastGroup = g;
      writeRule(sg.cell[r], FourCellsTable{a, n - a, m - a, (rows - n) - (m - a)}, showTables);
      checkInterrupt();
    }
  } else {
    // Every table of an occurring antecedent cell is a rule, in the order of
    // the cell indices. Each cell is counted here, just before its rules are
    // written, so its counts are read straight from the scratch. Once
    // every succedent cell's text is known (after the first cell, when they
    // are kept), the cells' rules take the writer for known texts.
    bool known = false;
    std::size_t longestItems = 0;
    // Over few succedent ranks, a small cell is counted without the list
    // of touched ranks (every count is read anyway), and all of them are
    // set to 0 again after.
    const int ranks = sg.groups;
    const bool fewRanks = ranks <= kFewRanks;
    for (int g = 0; g < ag.groups; ++g) {
      int n = ag.weight[g];
      int from = ag.start[g], to = ag.start[g + 1];
      bool plain = fewRanks && to - from < 2 * ranks;
      if (plain) {
        const int* rank = sg.rank;
        const int* order = ag.order;
        const int* weight = ag.orderWeight;
        for (int x = from; x < to; ++x) count[rank[order[x]]] += weight[x];
      } else {
        countGroup(from, to);
      }
      startAnteCell(ag.cell[g]);
      // The succedent cells that occur come in ascending order; r is the
      // next of them.
      if (known && prefix.len + longestItems <= ReportWriter::kMaxPiece - kRuleTail) {
        bool every = sg.groups == sukcCells;
        if (showTables == 1)
          every ? writeKnownCell<true, true>(n) : writeKnownCell<true, false>(n);
        else
          every ? writeKnownCell<false, true>(n) : writeKnownCell<false, false>(n);
        clearCounts(plain);
        continue;
      }
      // The interrupt flag is read once per stride of rules.
      int r = 0;
      std::int64_t nextCell = sg.groups > 0 ? sg.cell[0] : sukcCells;
      for (std::int64_t from = 0; from < sukcCells; from += kInterruptStride) {
        std::int64_t to = sukcCells - from > kInterruptStride ? from + kInterruptStride : sukcCells;
        for (std::int64_t j = from; j < to; ++j) {
          int m = 0;
          int a = 0;
          if (j == nextCell) {
            m = sg.weight[r];
            a = count[r];
            ++r;
            nextCell = r < sg.groups ? sg.cell[r] : sukcCells;
          }
          writeRule(j, FourCellsTable{a, n - a, m - a, (rows - n) - (m - a)}, showTables);
        }
        checkInterrupt();
      }
      clearCounts(plain);
      // The first cell has made every succedent cell's text.
      if (!known && sukcStart != nullptr) {
        known = true;
        for (std::int64_t j = 0; j < sukcCells; ++j)
          longestItems = std::max(longestItems, static_cast<std::size_t>(sukcEnd[j] - sukcStart[j]));
      }
    }
  }
  if (own) ReportWriter::detach();
  if (!supportReached) owner->vyradAnte();
  if (!confidenceReached) owner->vyradSukce();
}
