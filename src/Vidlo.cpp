/*
 * Drives the search as two nested loops: the outer takes an antecedent subset, the inner tests it
 * against each succedent subset its generator yields. For a pair, the working lists and the index
 * groupings are set first, then a Test counts and reports, and may discard subsets through
 * vyradAnte and vyradSukce. The thresholds must be set before run, which hands them to the index
 * once.
 */
#include "Vidlo.h"

#include <cstdlib>
#include <new>

#include "Exit.h"
#include "Memory.h"
#include "Progress.h"
#include "ReportWriter.h"
#include "Test.h"

Vidlo::Vidlo(Parser* parser, Array ante, Array sukc, FILE* out, int showTables,
             DescFile* descFile)
    : parser(parser), anteComb(nullptr), sukcComb(nullptr), anteCols(ante),
      sukcCols(sukc), curAnte{nullptr, 0}, curSukc{nullptr, 0},
      descFile(descFile), minSupport(0), minConfidence(0), out(out),
      showTables(showTables), minSupportExact{0, 1}, minConfidenceExact{0, 1},
      index(parser, ante, sukc), pairsRun(0) {
  anteComb = new (std::nothrow) Combinations(anteCols.num);
  sukcComb = new (std::nothrow) Combinations(sukcCols.num);
  if (anteComb == nullptr || sukcComb == nullptr) failMemoryStatusZero();
  // Sized for the largest subset, which takes every column of the list.
  curAnte.elems = static_cast<int*>(allocMem(anteCols.num * sizeof(int)));
  curSukc.elems = static_cast<int*>(allocMem(sukcCols.num * sizeof(int)));
  if (curAnte.elems == nullptr || curSukc.elems == nullptr) failMemoryStatusZero();
}

Vidlo::~Vidlo() {
  delete anteComb;
  delete sukcComb;
  std::free(curAnte.elems);
  std::free(curSukc.elems);
}

void Vidlo::vyradAnte() { anteComb->vyrad(); }

void Vidlo::vyradSukce() { sukcComb->vyrad(); }

void Vidlo::run() {
  index.build(Thresholds{minSupport, minConfidence, minSupportExact, minConfidenceExact});
  ReportWriter::attach(out);
  progressAnteColumns(anteCols.num);
  for (;;) {
    int* ante = anteComb->nextComb();
    if (ante == nullptr) {
      // The report must reach its file before the search counts as done.
      ReportWriter::detach();
      return;
    }
    // The working list names the columns in the reverse of the user's order,
    // as the combination lists its positions in decreasing order.
    int i = 0;
    // A subset shorter than the list ends at -1: positions 2, 0, -1 over columns 4, 7, 9 give 9, 4
    // and num 2.
    for (; i < anteCols.num && ante[i] != -1; ++i) curAnte.elems[i] = anteCols.elems[ante[i]];
    curAnte.num = i;
    progressAnteStarts(i);  // progress
    index.groupAnte(ante);
    checkInterrupt();
    for (;;) {
      int* sukc = sukcComb->nextComb();
      if (sukc == nullptr) {
        // Rewound so that the next antecedent subset meets the succedent subsets from the start.
        sukcComb->reset();
        progressAnteDone();  // progress
        break;
      }
      int j = 0;
      for (; j < sukcCols.num && sukc[j] != -1; ++j) curSukc.elems[j] = sukcCols.elems[sukc[j]];
      curSukc.num = j;
      index.groupSukc(sukc);

      Test* test = new (std::nothrow) Test(this, index, descFile, curAnte, curSukc);
      if (test == nullptr) failMemory();
      test->linesToTables();
      // Discards are made in here, while both generators still stand on this pair; discarding the
      // antecedent subset does not end the inner loop.
      test->printTables(out, showTables);
      delete test;
      ++pairsRun;
      progressPairDone();  // progress: may redraw the status line

      checkInterrupt();
    }
  }
}
