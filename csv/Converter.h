// Converter: the vidlo-csv program: reads the command line, loads the CSV
// file (converting it to UTF-8 from --encoding, or checking that it is
// UTF-8), chooses the separator and decimal mark, codes every column (as the
// column options ask, or by the coding rules) and writes the data file, the
// column description file and the codebook for vidlo; on success it then
// writes a line on the input and one summary line per column to standard
// error.
//
// Owns the input text, one Coder per column, the column names and options
// for one run. Every fault writes one message to standard error and makes
// run return -1; in that case no output file has been created or changed.
#ifndef VIDLO_CSV_CONVERTER_H
#define VIDLO_CSV_CONVERTER_H

#include <cstdint>
#include <cstdio>
#include <deque>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Coder.h"
#include "ColumnOption.h"
#include "CsvOptions.h"
#include "InputFile.h"
#include "StatFile.h"

class Converter {
 public:
  Converter();

  // Runs the whole program; returns its exit status (0 or -1; 0 after
  // printing the usage for -h or --help).
  int run(int argc, char** argv);

 private:
  // Each of these writes its own message on failure and returns false.
  bool loadInput();
  // Converts the text from --encoding, then checks that it is UTF-8.
  bool checkEncoding();
  // Chooses the separator (unless -s gave it) and the decimal mark.
  bool chooseSeparator();
  bool checkOutputsDiffer() const;
  bool parseCsv();
  // Decides the decimal mark from the numbers in the table unless
  // --decimal gave it, and tells every coder.
  bool chooseDecimal();
  // The line on which table row row (0-based) begins.
  long lineOfRow(std::size_t row) const;
  // Reads an SPSS, Stata or SAS file (told by its first bytes) into the
  // coders instead of loadInput's CSV steps.
  bool readStatInput();
  // Whether column k is a statistics file's column with value labels.
  bool hasValueLabels(std::size_t k) const {
    return !statColumns_.empty() && !statColumns_[k].valueLabels.empty();
  }
  // The name the description file and the codebook give column k: its
  // variable label with --labels, where it has one, else its name.
  std::string writtenName(std::size_t k) const;
  // Makes every name of names_ differ from the others, keeping the first
  // of each; the header's name of a renamed column goes to headerNames_.
  void makeNamesUnique();
  // The summary's note on a renamed column k, or nothing.
  std::string renamedNote(std::size_t k) const;
  // Checks the column options against the table, then codes every column.
  bool codeColumns();
  // Codes column k by option (null: the coding rules) and notes its summary.
  void codeColumn(std::size_t k, const ColumnOption* option);
  // The coding a column not named by any option gets; null for the rules
  // of Coder::finish. May add the coding to defaults_ (whose entries stay put).
  const ColumnOption* defaultOption(std::size_t k, const ColumnOption* allColumns);
  // Checks that column k can be cut into bins by the option letter.
  bool checkBinnable(std::size_t k, char letter) const;
  // The column named name, or false with the message written.
  bool findColumn(const std::string& name, std::size_t& k) const;
  // Chooses the holdout rows; false (with the message) when a part would
  // be empty.
  bool splitRows();
  bool writeOutputs();

  // Writes the rows whose holdout mark equals holdout (all rows when no
  // holdout part is asked for and holdout is false).
  void writeData(std::FILE* out, bool holdout) const;
  void writeDesc(std::FILE* out) const;
  void writeCodes(std::FILE* out) const;

  CsvOptions options_;
  char separator_;       // -s, or chosen from the first lines
  char decimal_;         // '.' or ','; 0 until chosen (--decimal forces it)

  // The statistics file read instead of a CSV table: its format (kNone for
  // a CSV table), and per column its name, label, value labels and
  // missing counts.
  StatFormat statFormat_ = StatFormat::kNone;
  std::vector<StatColumn> statColumns_;

  InputFile input_;  // its text is dropped once the coders hold the values

  std::vector<std::string> names_;        // unique, as written
  // The header's name of each renamed column, by column, ascending; most
  // tables rename none, so a wide one keeps no string per column for it.
  std::vector<std::pair<std::size_t, std::string>> headerNames_;
  std::vector<Coder> coders_;
  // (row, line minus row) from each row on which the difference changes:
  // the line of a row without a record spanning lines before it is fixed.
  std::vector<std::pair<std::size_t, long>> lineShifts_;
  std::deque<ColumnOption> defaults_;   // codings chosen for columns no option names
  std::vector<std::size_t> kept_;       // the columns written, in order
  std::vector<std::string> summaries_;  // the lines on the input
  // The summary line of each column is made when it is printed, from the
  // column's coder and how it was coded: an index into hows_ (the distinct
  // texts on the coding, few even in a very wide table), or kLeftOut.
  static constexpr std::uint32_t kLeftOut = 0xffffffffu;
  // The most classes a target of -m may have: more would be cut against
  // raw values (a numeric target) rather than against classes.
  static constexpr std::size_t kMaxClasses = 20;
  std::vector<std::uint32_t> howOf_;
  std::vector<std::string> hows_;
  std::unordered_map<std::string, std::uint32_t> howIds_;
  // Warnings added to the summary line of a column coded by its levels
  // (numbers read another way, or more than kManyLevels levels), by
  // column, ascending; most tables have none.
  static constexpr std::size_t kManyLevels = 100;
  std::vector<std::pair<std::size_t, std::string>> warnings_;
  // The warning on a column about to be coded by its levels whose values
  // are 90 % numbers in another reading, or "". REQUIRES: not yet coded.
  std::string numericWarning(std::size_t k) const;
  // The summary line of column k. REQUIRES: column k is coded.
  std::string summaryLine(std::size_t k) const;

  // With --holdout: per row whether it goes to BASE.holdout.dat.
  std::vector<bool> holdoutMask_;
  std::size_t holdoutCount_ = 0;
};

#endif
