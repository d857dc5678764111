// TableLoader: brings the input of vidlo-csv in as a Table: a CSV file
// (converted to UTF-8 from --encoding, or checked to be UTF-8; its separator
// and decimal mark chosen; its header read as the names, or V1, V2, ...
// with --no-header; every row handed to the column's coder), or an SPSS,
// Stata or SAS file, told by its first bytes.
//
// Owns the input's text, which it drops once the coders hold the values;
// borrows the options, which must outlive it. The header's fields are not
// kept once the names are made (a very wide header would hold a view per
// column): the check of the header gets each one back from its name. Every fault writes one
// message to standard error and makes the call return false.
#ifndef VIDLO_CSV_TABLELOADER_H
#define VIDLO_CSV_TABLELOADER_H

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Coder.h"
#include "ColumnNames.h"
#include "CsvOptions.h"
#include "CsvReader.h"
#include "InputFile.h"
#include "StatFile.h"

// One table as read, before its columns are coded.
struct Table {
  ColumnNames names;  // one per column, unique, as written
  // The header's name of each renamed column, by column, ascending; most
  // tables rename none, so a wide one keeps no string per column for it.
  std::vector<std::pair<std::size_t, std::string>> headerNames;
  std::vector<Coder> coders;  // one per column, holding its values
  char decimal = 0;           // the decimal mark of the values ('.' or ',')
  // A statistics file's format (kNone for a CSV table), and per column its
  // label, value labels and missing counts (empty for a CSV table).
  StatFormat format = StatFormat::kNone;
  std::vector<StatColumn> statColumns;
  std::vector<std::string> summaries;  // the lines on the input

  // Whether column k is a statistics file's column with value labels.
  bool hasValueLabels(std::size_t k) const {
    return !statColumns.empty() && !statColumns[k].valueLabels.empty();
  }
  // The summary's note on a renamed column k, or nothing.
  std::string renamedNote(std::size_t k) const;
};

// Makes every name of table.names differ from the others, keeping the first
// of each, as R and pandas do; the header's name of a renamed column goes
// to table.headerNames.
void makeNamesUnique(Table& table);

class TableLoader {
 public:
  explicit TableLoader(const CsvOptions& options);

  // Loads the input file whole.
  bool open();
  // The input, for the check that no output names it. REQUIRES: open().
  const InputFile& input() const { return input_; }
  // Reads the loaded input into table. REQUIRES: open() succeeded.
  bool read(Table& table);

 private:
  // Converts the text from --encoding, then checks that it is UTF-8.
  bool checkEncoding();
  // Chooses the separator (unless -s gave it) and the decimal mark, and
  // notes them in the first summary line.
  bool chooseSeparator(Table& table);
  // The CSV steps after the separator: the names, the rows, the check of
  // the header.
  bool readCsvTable(Table& table);
  // The names from the header's fields (V1, V2, ... with --no-header).
  bool readNames(const CsvReader& reader, const std::vector<std::string_view>& fields, Table& table);
  // Every row into the coders, first (the header's fields with
  // --no-header, else nothing) the first of them. Refuses a row of another
  // width and a table without rows.
  bool readRows(CsvReader& reader, const std::vector<std::string_view>& first, Table& table);
  // Decides the decimal mark from the numbers in the table unless
  // --decimal gave it, tells every coder, and puts it into the summary.
  bool chooseDecimal(Table& table) const;
  // The line on which table row row (0-based) begins.
  long lineOfRow(std::size_t row) const;
  // The header's field k as it was read, got back from the name.
  std::string headerField(const Table& table, std::size_t k) const;
  // Refuses a header that reads as a row of the table's data.
  bool headerIsNames(const Table& table) const;
  // An SPSS, Stata or SAS file instead of the CSV steps.
  bool readStatTable(Table& table);

  const CsvOptions& options_;
  char separator_;   // -s, or chosen from the first lines
  InputFile input_;  // its text is dropped once the coders hold the values
  // (row, line minus row) from each row on which the difference changes:
  // the line of a row without a record spanning lines before it is fixed.
  std::vector<std::pair<std::size_t, long>> lineShifts_;
  // The header's fields that differ from their names (control bytes shown
  // as escapes or blanks), by column, ascending; and whether the quotes
  // were taken off every name.
  std::vector<std::pair<std::size_t, std::string>> unlikeNames_;
  bool quotesStripped_ = false;
};

#endif  // VIDLO_CSV_TABLELOADER_H
