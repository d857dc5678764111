// Converter: the vidlo-csv program: reads the command line, loads the CSV
// file, codes every column (as the column options ask, or by the coding
// rules) and writes the data file, the column description file and the
// codebook for vidlo; on success it then writes one summary line per column
// to standard error.
//
// Owns the input text, one Coder per column, the column names and options
// for one run. Every fault writes one message to standard error and makes
// run return -1; in that case no output file has been created or changed.
#ifndef VIDLO_CSV_CONVERTER_H
#define VIDLO_CSV_CONVERTER_H

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "Coder.h"
#include "ColumnOption.h"
#include "InputFile.h"

class Converter {
 public:
  Converter();

  // Runs the whole program; returns its exit status (0 or -1).
  int run(int argc, char** argv);

  static void printUsage();

 private:
  // Each of these writes its own message on failure and returns false.
  bool parseCommandLine(int argc, char** argv);
  bool loadInput();
  bool checkOutputsDiffer() const;
  bool parseCsv();
  // Makes every name of names_ differ from the others, keeping the first
  // of each; the header's name of a renamed column goes to headerNames_.
  void makeNamesUnique();
  // The summary's note on a renamed column k, or nothing.
  std::string renamedNote(std::size_t k) const;
  // Checks the column options against the table, then codes every column.
  bool codeColumns();
  // Codes column k by option (null: the coding rules) and notes its summary.
  void codeColumn(std::size_t k, const ColumnOption* option);
  bool writeOutputs();

  void writeData(std::FILE* out) const;
  void writeDesc(std::FILE* out) const;
  void writeCodes(std::FILE* out) const;

  std::string inputPath_;
  std::string outputBase_;
  std::string title_;
  bool haveTitle_;
  char separator_;

  InputFile input_;  // its text is dropped once the coders hold the values

  std::vector<std::string> names_;        // unique, as written
  std::vector<std::string> headerNames_;  // as in the header when renamed, else empty
  std::vector<Coder> coders_;
  std::vector<ColumnOption> options_;   // in command-line order
  std::vector<std::size_t> kept_;       // the columns written, in order
  std::vector<std::string> summaries_;  // one line per column of the CSV
};

#endif
