// Run: one run of the search from its files to its report, set up in the
// one order the user meets it: the data file (Parser), the description file
// (DescFile), the columns, the search (Vidlo), the thresholds, the search
// itself. main, the tests and the benchmark all set their runs up here, so
// what they exercise is what the program does.
//
// The columns and thresholds come from the dialogue (TUI) or, where a test
// knows them, from the caller. The objects of a run live in static storage
// until the next run starts: a fatal end that skips destructors leaves them
// reachable, not lost, and a test that catches fatal ends does not leak.
#ifndef VIDLO_RUN_H
#define VIDLO_RUN_H

#include <cstdio>

#include "Common.h"

class TUI;

// The columns and thresholds of a run, as the dialogue would hand them on.
struct RunChoices {
  Array ante;  // 0-based columns in the typed order (borrowed)
  Array sukc;
  float minConfidence;  // fractions of 1, in single precision
  float minSupport;
  Ratio minConfidenceExact;  // den 0: no exact value
  Ratio minSupportExact;
};

struct RunSetup {
  char* dataPath = nullptr;
  char* descPath = nullptr;  // null: no description file
  FILE* out = nullptr;             // the report (borrowed, left open)
  int showTables = 0;
  // Asks the columns and thresholds (borrowed) and lists the descriptions
  // first; null: they are taken from `given`.
  TUI* dialogue = nullptr;
  RunChoices given{};
  // The program's own run: says that the search starts and keeps the status
  // line while it goes.
  bool console = false;
};

// Sets up and runs one search, writing its rules to setup.out; returns the
// pairs of subsets counted. Every failure ends the program through Exit.
// REQUIRES: dataPath set; dialogue or given columns set.
long runSearch(const RunSetup& setup);

#endif
