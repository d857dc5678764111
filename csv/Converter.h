// Converter: the vidlo-csv program: reads the command line, loads the CSV
// file, codes every column and writes the data file, the column description
// file and the codebook for vidlo.
//
// Owns the input text, one Coder per column and the column names for one
// run. Every fault writes one message to standard error and makes run
// return -1; in that case no output file has been created or changed.
#ifndef VIDLO_CSV_CONVERTER_H
#define VIDLO_CSV_CONVERTER_H

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "Coder.h"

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
  bool writeOutputs();

  void writeData(std::FILE* out) const;
  void writeDesc(std::FILE* out) const;
  void writeCodes(std::FILE* out) const;

  std::string inputPath_;
  std::string outputBase_;
  std::string title_;
  bool haveTitle_;
  char separator_;

  std::unique_ptr<char[]> text_;
  std::size_t textSize_;
  unsigned long long inputDev_;
  unsigned long long inputIno_;

  std::vector<std::string> names_;
  std::vector<Coder> coders_;
};

#endif
