// TUI: the console dialogue. Asks for the antecedent and succedent columns
// and for the two thresholds, tests every answer, reports a faulty one on
// standard error and asks again until the answer is acceptable.
//
// Questions go to standard output without a line end and are flushed before
// the answer is read; answers are read a line at a time from the console
// (readConsoleChar). At the end of the input, before any character of an
// answer, the program ends with "\nNeocekavany konec vstupu\n" and status -1,
// so no question repeats without end. The TUI also owns the usage text. It
// needs setCols() before readCols().
#ifndef VIDLO_TUI_H
#define VIDLO_TUI_H

#include "Common.h"

class Vidlo;

class TUI {
 public:
  // Writes the usage text to standard output.
  static void printUsage();
  void setCols(int number) { cols = number; }

  // Reads one answer line and returns every number in it, in order (maybe
  // none). The caller owns elems.
  Array readIntArray();
  // Asks until the answer is acceptable; returns 0-based column indices in
  // the order typed: at least one, at most cols, none twice.
  Array readCols(int kind);
  // Which threshold readFloat asks for; the value indexes textsProc.
  enum Threshold { kSupport = 0, kConfidence = 1 };
  // Asks until the answer is acceptable; returns the percentage typed, from
  // 0 to 100, in single precision.
  float readFloat(Threshold kind);
  // The last percentage readFloat accepted, divided by 100 exactly (in
  // lowest terms; den 0 when no exact value can equal a measure).
  Ratio getLastExact() const { return lastExact; }
  // Asks for the minimal confidence, then the minimal support, and hands
  // each to the search both as the single-precision fraction and exactly.
  void askThresholds(Vidlo* vidlo);

  // The words naming the list asked for and the threshold asked for.
  static const char* const texts[2];
  static const char* const textsProc[2];

 private:
  int cols;
  Ratio lastExact;

  // Reads one line into line (at most 511 characters and a zero byte);
  // ends the program at the end of the input.
  void readLine(char* line);
};

// The interrupt handler: records that the interrupt key was pressed.
void sighndl(int signal);

#endif
