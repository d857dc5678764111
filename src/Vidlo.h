// Vidlo: one search task and the loop that runs it.
//
// Holds the user's antecedent and succedent column lists (borrowed: the ints
// stay the caller's and must outlive the Vidlo), the Parser and the optional
// DescFile (borrowed), the report stream (borrowed), the two thresholds, and
// owns the two subset generators, the two working lists of the pair under
// test and the CountingIndex of the run.
//
// run() builds the index, then pairs every antecedent subset with every
// succedent subset; each pair gets a fresh Test that reads the index (one
// const reference), writes the rules that pass and reports back through
// vyradAnte / vyradSukce, the only way a Test reaches its Vidlo.
#ifndef VIDLO_VIDLO_H
#define VIDLO_VIDLO_H

#include <cstdio>

#include "Combinations.h"
#include "Common.h"
#include "CountingIndex.h"

class DescFile;
class Parser;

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

  // Pairs of subsets counted so far (for tests and the benchmark; the
  // status line keeps its own counters, see Progress).
  long getPairsRun() const { return pairsRun; }

 private:
  // The data; the counting index reads it, the search keeps it as its task.
  [[maybe_unused]] Parser* parser;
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
  CountingIndex index;
  long pairsRun;

  Vidlo(const Vidlo&) = delete;
  Vidlo& operator=(const Vidlo&) = delete;
};

#endif
