// ColumnOption: how the command line asks one column to be coded (-q, -w,
// -c, -l, -m, -x), read from the option's value and checked for its form.
// -q K, -w K and -m TARGET without a column name ask it for every column
// that would otherwise be cut into bins by default (allColumns).
//
// A plain value type; it owns its name and cut points. What can only be
// checked against the table (that the column exists and holds numbers, that
// the cut points lie within its values) is the converter's job.
#ifndef VIDLO_CSV_COLUMNOPTION_H
#define VIDLO_CSV_COLUMNOPTION_H

#include <string>
#include <vector>

struct ColumnOption {
  enum Method { kEqualFrequency, kEqualWidth, kCutPoints, kByValue, kLeaveOut, kSupervised };

  // The most bins -q and -w may ask for; more would only make empty or
  // one-value bins, and the codebook lists every bin.
  static const int kMaxBins = 10000;

  Method method = kLeaveOut;
  char letter = 'x';         // the option's letter: q, w, c, l, m or x
  std::string name;          // the column's header name; empty when allColumns
  std::string target;        // -m: the column whose levels the bins separate
  bool allColumns = false;   // -q K, -w K, -m TARGET: no column named
  int bins = 0;              // -q and -w: the number of bins asked for
  std::vector<double> cuts;  // -c: the cut points, ascending
  std::vector<std::string> cutTexts;  // -c: the cut points as written, for the labels
  bool byDefault = false;    // not asked for: a numeric column's -q NAME=4

  // Reads the value of option -LETTER into out. On a bad form returns false
  // with message set to the complete line for standard error.
  // REQUIRES: letter is one of q, w, c, l, m, x.
  static bool parse(char letter, const std::string& value, ColumnOption& out,
                    std::string& message);
};

#endif
