// Converter: the vidlo-csv program: reads the command line (CsvOptions),
// loads the table (TableLoader: a CSV file, or an SPSS, Stata or SAS file),
// codes every column (ColumnCoding), chooses the holdout rows, and writes
// the data file, the column description file and the codebook for vidlo
// (with --holdout also the holdout data file); on success it then writes
// the summary (Summary) to standard error.
//
// Owns the options, the table and the choice of rows for one run. Every
// fault writes one message to standard error and makes run return -1; in
// that case no output file has been created or changed.
#ifndef VIDLO_CSV_CONVERTER_H
#define VIDLO_CSV_CONVERTER_H

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

#include "CsvOptions.h"
#include "TableLoader.h"

class Converter {
 public:
  // Runs the whole program; returns its exit status (0 or -1; 0 after
  // printing the usage for -h or --help).
  int run(int argc, char** argv);

 private:
  // Each of these writes its own message on failure and returns false.
  bool checkOutputsDiffer(const TableLoader& loader) const;
  // Chooses the holdout rows; false (with the message) when a part would
  // be empty.
  bool splitRows();
  bool writeOutputs();

  // The name the description file and the codebook give column k: its
  // variable label with --labels, where it has one, else its name.
  std::string writtenName(std::size_t k) const;
  // Writes the rows whose holdout mark equals holdout (all rows when no
  // holdout part is asked for and holdout is false).
  void writeData(std::FILE* out, bool holdout) const;
  void writeDesc(std::FILE* out) const;
  void writeCodes(std::FILE* out) const;

  CsvOptions options_;
  Table table_;
  std::vector<std::size_t> kept_;  // the columns written, in order
  // With --holdout: per row whether it goes to BASE.holdout.dat.
  std::vector<bool> holdoutMask_;
  std::size_t holdoutCount_ = 0;
};

#endif  // VIDLO_CSV_CONVERTER_H
