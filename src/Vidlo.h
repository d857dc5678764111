// Vidlo: one search task and the loop that runs it.
//
// Holds the user's antecedent and succedent column lists (borrowed: the ints
// stay the caller's and must outlive the Vidlo), the Parser and the optional
// DescFile (borrowed), the report stream (borrowed), the two thresholds, and
// owns the two subset generators and the two working lists of the pair under
// test.
//
// run() pairs every antecedent subset with every succedent subset; each pair
// gets a fresh Test that counts its four-fold tables, writes the rules that
// pass and reports back through vyradAnte / vyradSukce.
//
// To make that fast, run() also prepares what every Test reads:
//  - the data rows collapsed into weighted tuples over the chosen columns
//    (rows that agree on every chosen column count once, with their number
//    as weight; found by a dense count when the columns have fewer value
//    combinations than the table has rows, else by hashing), held column by
//    column;
//  - for the current antecedent subset, the tuples grouped by antecedent
//    cell (computed once, used by all its succedent subsets);
//  - for each succedent subset, every tuple's succedent cell as a rank among
//    the cells that occur (cached for the run while memory allows);
//  - the support floor (smallest a that passes) once per run, and the
//    confidence floor of an antecedent cell cached by its number of rows.
// Every Test sees the same four-fold tables the literal count would give.
#ifndef VIDLO_VIDLO_H
#define VIDLO_VIDLO_H

#include <cstdint>
#include <cstdio>

#include "Combinations.h"
#include "Common.h"

class DescFile;
class Parser;

// Tuples grouped by one cell index: the groups in ascending cell order, the
// tuples of a group in ascending order.
struct CellGroups {
  int groups;        // number of distinct cells that occur
  int* cell;         // cell index of each group, ascending
  int* weight;       // weighted number of rows in each group
  int* start;        // the group's tuples are order[start[g] .. start[g+1])
  int* order;        // tuple numbers, grouped
  int* orderWeight;  // the weight of order[x]
  int* rank;         // group of each tuple
};

class Vidlo {
 public:
  Vidlo(Parser* parser, Array ante, Array sukc, FILE* out, int showTables,
        DescFile* descFile);
  ~Vidlo();

  void setMinSupport(float value) { minSupport = value; }
  void setMinConfidence(float value) { minConfidence = value; }
  // The thresholds as the user typed them, exactly: a table whose measure
  // equals the typed percentage passes even where single precision rounds
  // the threshold above it.
  void setMinSupportExact(Ratio value) { minSupportExact = value; }
  void setMinConfidenceExact(Ratio value) { minConfidenceExact = value; }
  float getMinSupport() { return minSupport; }
  float getMinConfidence() { return minConfidence; }
  Ratio getMinSupportExact() { return minSupportExact; }
  Ratio getMinConfidenceExact() { return minConfidenceExact; }
  DescFile* getDescFile() { return descFile; }

  // Discard the current antecedent / succedent subset.
  void vyradAnte();
  void vyradSukce();

  // The whole search; writes every rule found to out.
  void run();

  // What the Test of the current pair reads (valid while it lives).
  const CellGroups& getAnteGroups() const { return anteGroups; }
  const CellGroups& getSukcGroups() const { return *sukcGroups; }
  int getTupleCount() const { return tuples; }
  // Scratch of getTupleCount() ints, all 0 between uses.
  int* getCountScratch() { return countScratch; }
  int* getTouchedScratch() { return touchedScratch; }
  // Scratch of 4096 ints for the counting of large groups.
  int* getDenseScratch() { return denseScratch; }
  // The smallest a that passes the support test in single precision
  // (rows + 1 when none), and the a whose support equals the typed value
  // exactly (-1 when none).
  int getSupportFloor() const { return supportFloor; }
  int getSupportExactCount() const { return supportExactCount; }
  // The smallest a that can pass the support test either way.
  int getCountFloor() const { return countFloor; }
  // For an antecedent cell of n rows: the smallest a whose confidence a / n
  // passes in single precision (n + 1 when none), and the a whose confidence
  // equals the typed value exactly (-1 when none). Cached by n for the run.
  int confidenceFloor(int n);
  int confidenceExactCount(int n);
  // Number of pairs counted so far (for tests and the benchmark).
  long getPairsRun() const { return pairsRun; }

 private:
  Parser* parser;
  Combinations* anteComb;
  Combinations* sukcComb;
  Array anteCols;
  Array sukcCols;
  Array curAnte;
  Array curSukc;
  DescFile* descFile;
  float minSupport;
  float minConfidence;
  FILE* out;
  int showTables;

  Ratio minSupportExact;
  Ratio minConfidenceExact;

  // Weighted tuples, column by column: anteCodes[k] holds the codes of
  // column anteCols.elems[k], sukcCodes[k] those of sukcCols.elems[k].
  int tuples;
  int* tupleWeight;
  int** anteCodes;
  int** sukcCodes;
  int* countScratch;
  int* touchedScratch;
  int* keyScratch;
  int* denseScratch;
  int supportFloor;
  int supportExactCount;
  int countFloor;
  int confCacheSize;
  int* confFloorCache;  // confCacheSize entries, -2 where not computed yet
  int* confExactCache;
  long pairsRun;

  CellGroups anteGroups;
  // Succedent subsets by the bit mask of their positions; null entries are
  // not computed yet. Without a cache only sukcCurrent is used.
  CellGroups** sukcCache;
  int sukcCacheSize;
  std::size_t sukcCacheBytes;
  std::size_t sukcCacheBudget;
  CellGroups sukcCurrent;
  const CellGroups* sukcGroups;

  void prepareTuples();
  void prepareSupport();
  void groupAnte(const int* comb);
  void groupSukc(const int* comb);
  // Cell index over the subset (positions in combination form) of every
  // tuple into keys; returns the number of cells (ends the program when it
  // does not fit an int).
  int cellIndex(const int* comb, int n, int** codes, const Array& cols, int* keys);

  Vidlo(const Vidlo&) = delete;
  Vidlo& operator=(const Vidlo&) = delete;
};

#endif
