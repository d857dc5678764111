// CsvOptions: vidlo-csv's command line: the table of its options (the one
// place an option is named, parsed and explained), what a run was asked
// for, and the usage text made from the table.
//
// Callers may rely on a read that returns kRun having checked every value's
// form, the column options against each other (no column named twice, one
// option for all columns at most), --seed only with --holdout, and exactly
// two file names; nothing is checked against the table yet.
#ifndef VIDLO_CSV_CSVOPTIONS_H
#define VIDLO_CSV_CSVOPTIONS_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "ColumnOption.h"
#include "CommandLine.h"

struct CsvOptions {
  std::string inputPath, outputBase;
  std::string title;        // -n
  bool haveTitle = false;
  char separator = ',';     // -s, when separatorGiven; else chosen from the first lines
  bool separatorGiven = false;
  char decimal = 0;         // --decimal: '.' or ','; 0 when not given
  bool noHeader = false;    // --no-header: the first line is data, names V1, V2, ...
  std::string encoding;     // --encoding: converted from it into UTF-8
  // Statistics files only: --labels (the description file holds the
  // variable labels) and --keep-declared-missing (declared missing values
  // stay categories).
  bool labels = false;
  bool keepDeclared = false;
  std::vector<ColumnOption> columns;  // -q -w -c -m -l -x, in command-line order
  bool haveAllColumns = false;        // one of columns has allColumns
  // --holdout F and --seed N: the fraction (0: no holdout part) and the
  // seed, with their texts as given.
  double holdoutFraction = 0;
  std::string holdoutText, seedText = "1";
  uint64_t seed = 1;
  bool seedGiven = false;
};

// Reads the command line into options. kUsage and kFailed have written
// their message (kUsage also for a wrong number of file names, with none);
// kUsage asks the caller for the usage text.
commandline::Result readCsvOptions(int argc, char** argv, CsvOptions& options);

// The usage text, to out: standard output when it was asked for (-h, or
// no arguments at all), standard error after a faulty command line.
void printCsvUsage(std::FILE* out);

#endif  // VIDLO_CSV_CSVOPTIONS_H
