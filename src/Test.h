// Test: the statistical test of one pair of column subsets (an antecedent
// subset and a succedent subset): their four-fold tables, the judgement of
// each table against the two thresholds, and the rule report of the pair.
// It is not a unit test; the unit tests live in tests/.
//
// Each combination of values of the antecedent columns is an antecedent cell,
// each combination of values of the succedent columns a succedent cell; every
// pair of cells has one four-fold table. A cell index is built digit by digit
// over the subset's columns, the first column the most significant digit,
// in 64 bits: a subset may have up to 2^63 - 1 cells, as only the cells that
// occur are ever counted.
//
// Borrows: the owning Vidlo, reached only for the two discards; the
// CountingIndex (the tuple groups of this pair, the floors, the column facts
// and the counting scratch, see CountingIndex.h); the DescFile or null; and
// the two working lists, which must not change while the Test lives. Lives
// for one pair.
//
// What it stores, and why: not every table, which would cost anteCells x
// sukcCells cells per pair and a pass over all of them for every row, but
// only the joint counts a that occur, counted over the index's entries
// (weighted tuples) cell by cell of the antecedent (memory per pair:
// O(rows + succedent cells)). b, c and d follow from the totals: a + b is the
// antecedent cell's number of rows, a + c the succedent cell's, a + b + c + d
// all rows. A table with a = 0 can pass a test only at a threshold of 0, so
// the tables kept are those that pass both tests. When both thresholds are
// 0 every table with a + b > 0 is a rule and nothing is kept: printTables
// counts each antecedent cell just before it lists the cell's tables. An
// antecedent cell of fewer rows than the support needs is counted only while
// no table of the pair has reached the minimal confidence, as that is all it
// can change. The report and the discards are byte for byte what counting
// every table would give.
#ifndef VIDLO_TEST_H
#define VIDLO_TEST_H

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "Common.h"

class CountingIndex;
class DescFile;
class Vidlo;
struct CellGroups;

class Test {
 public:
  // Reads the groups of this pair and the floors from index. Ends the
  // program with "Nedostatek pameti" (status -1) when a subset's cells do
  // not fit 64 bits.
  Test(Vidlo* owner, const CountingIndex& index, DescFile* descFile, Array ante, Array sukc);
  ~Test();

  // Counts every entry of the index into the tables and keeps the ones that
  // can become rules (nothing when both thresholds are 0: printTables
  // counts then).
  void linesToTables();
  // Counts the entry at position x of the antecedent grouping's order into
  // the succedent counts of its antecedent cell.
  void lineToTables(int x);

  // Confidence a / (a + b) in single precision; -1 when a = b = 0.
  static float fundImpl(FourCellsTable t);
  // Support a / (a + b + c + d) in single precision.
  static float support(FourCellsTable t);
  // The file's values of the columns of list for a cell index over list; a
  // new array of list.num ints (the caller frees it). Ends the program with
  // "Nedostatek pameti" and status 0 when it cannot be allocated.
  int* indToArray(std::int64_t index, Array list);
  // Writes the rules of the pair to out (with their tables when showTables
  // is 1) and discards the antecedent subset when no table reached the
  // minimal support, then the succedent subset when none reached the minimal
  // confidence.
  void printTables(FILE* out, int showTables);

 private:
  Vidlo* owner;
  const CountingIndex& index;
  DescFile* descFile;
  int rows;
  Array ante;
  Array sukc;
  const int* maxKat;
  const int* minKat;
  std::int64_t anteCells;
  std::int64_t sukcCells;

  const CellGroups* anteGroups;
  const CellGroups* sukcGroups;
  int* count;    // per succedent rank, 0 outside the group being counted
  int* touched;  // the ranks counted in the current group
  int touchedNum;
  // Scratch of CountingIndex::kDenseScratch ints for large groups over few
  // succedent cells.
  int* dense;

  // The kept tables: group g of the antecedent, key = rank << 32 | a, in
  // ascending order of (group, rank).
  int* foundGroup;
  std::uint64_t* foundKey;
  int foundNum;
  int foundCap;
  bool allTables;      // both thresholds 0: every table with a + b > 0 passes
  bool supportReached;
  bool confidenceReached;
  // A growable run of bytes (owned), for the texts of a rule. kSlack
  // bytes past len are always allocated and set, so that a rule's texts
  // can be copied in whole blocks (the first 64 bytes of a text at once).
  struct Text {
    static const std::size_t kSlack = 64;
    char* bytes = nullptr;
    std::size_t len = 0;
    std::size_t cap = 0;
    void reserve(std::size_t more);
    void append(const char* s, std::size_t n);
  };
  // "\nJestlize <items>potom " of the antecedent cell being written.
  Text prefix;
  // What follows the prefix's first item ("a ", the other items, "potom ")
  // for the antecedent cells whose higher digits (all but the last list
  // position) are prefixRestCell; -1: none yet.
  Text prefixRest;
  std::int64_t prefixRestCell = -1;
  // What follows the succedent items, up to the measures; part of each
  // succedent cell's text.
  static constexpr char kMeasuresLead[] = "\nSe spolehlivosti ";
  // The texts of succedent cells (items, then kMeasuresLead), kept for
  // the pair when it has at most kSukcTextCells of them: cell j is
  // sukcTexts[sukcStart[j] .. sukcEnd[j]) once written (sukcStart[j] < 0
  // before). Else each is decoded into scratchText when needed.
  static const int kSukcTextCells = 1 << 16;
  Text sukcTexts;
  Text scratchText;
  int* sukcStart;
  int* sukcEnd;
  // The item texts "NAME[VALUE] " of the codes of columns with at most
  // kItemCodes categories, each made once for the pair: code v of list
  // position k is slot anteBase[k] + v (sukcBase for the succedent list),
  // its text itemTexts[itemStart[slot] .. + itemLen[slot]) once made
  // (itemLen 0 before). Every text is at least "1[0] ".
  static const int kItemCodes = 1024;
  Text itemTexts;
  Text itemScratch;  // the text of an item not cached
  int* itemStart;
  int* itemLen;
  int* anteBase;
  int* sukcBase;
  // Bytes of prefix already in the report for the next rule.
  std::size_t prefixWritten;
  // Room for what follows the items of a rule: both measures and the table,
  // and the overrun of copying the texts and pieces in blocks.
  static const std::size_t kRuleTail = 192;
  // Rules written between two reads of the interrupt flag when every table
  // is a rule.
  static const int kInterruptStride = 64;

  // Counts the tuples order[from .. to) of one antecedent cell into count
  // and touched.
  void countGroup(int from, int to);
  // Sets count to 0 again after a cell: every rank's when all, else the
  // touched ones (and empties touched).
  void clearCounts(bool all);
  // Succedent ranks up to which a cell of every table's rules is counted
  // without touched and its counts all cleared after.
  static const int kFewRanks = 256;
  void keep(int group, int rank, int a);
  void closeGroup(int group);
  void startAnteCell(std::int64_t anteCell);
  void sukcText(std::int64_t sukcCell, const char** text, std::size_t* len);
  // Appends the items of cell over list ("NAME[VALUE] " each, joined by
  // "a "); base[k] is where list position k's texts start in the item
  // cache (-1: not cached).
  void appendItems(Text& text, std::int64_t cell, Array list, const int* base);
  // The text of code `code` of column col, from the item cache when slot
  // >= 0 (made there on first use), else formatted into scratch.
  void itemText(int col, int code, int slot, const char** text, std::size_t* len);
  void prepareItemCache();
  // One rule block of the current antecedent cell, into the report.
  void writeRule(std::int64_t sukcCell, FourCellsTable t, int showTables);
  // The rules of the current antecedent cell, of n >= 1 rows, when every
  // table is a rule. REQUIRES: every succedent cell's text kept, the prefix
  // and the longest of them within kMaxPiece - kRuleTail, the cell counted;
  // kEveryCell only when every succedent cell occurs (rank j is cell j).
  template <bool kShowTables, bool kEveryCell>
  void writeKnownCell(int n);
  // The texts of a rule block (what of the prefix is not in the report
  // yet, then the succedent cell's text) the long way, decoding the
  // succedent cell when it is new; returns room for the rest of the block.
  char* writeRuleTexts(std::int64_t sukcCell);

  Test(const Test&) = delete;
  Test& operator=(const Test&) = delete;
};

#endif
