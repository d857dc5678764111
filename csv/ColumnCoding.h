// ColumnCoding: codes every column of a table, as the column options ask
// (-q, -w, -c, -m, -l, -x) or, for the columns no option names, by the
// coding rules: few dense integers keep their numbers, few sparse ones and
// a statistics file's labelled values become codes 1..k by value, text
// becomes levels, decimals and many integers are cut into bins (by -q K,
// -w K or -m TARGET without a name where given, else 4 of equal frequency).
//
// First the options are checked against the table (the columns exist, can
// be binned, the cut points lie within the values; a target of -m is
// coded before the columns cut against it, and may be neither left out nor
// cut against them); a fault writes one message to standard error and
// makes codeAll return false. Borrows the table (whose coders it finishes) and the
// options; owns the codings it chose for columns no option names.
#ifndef VIDLO_CSV_COLUMNCODING_H
#define VIDLO_CSV_COLUMNCODING_H

#include <cstddef>
#include <deque>
#include <string>
#include <vector>

#include "ColumnOption.h"
#include "CsvOptions.h"
#include "Summary.h"
#include "TableLoader.h"

class ColumnCoding {
 public:
  ColumnCoding(Table& table, const CsvOptions& options) : table_(table), options_(options) {}

  // Codes every column, noting each in summary; kept gets the columns to
  // write, in order. False (with the message) when an option does not fit
  // the table or every column is left out.
  bool codeAll(Summary& summary, std::vector<std::size_t>& kept);

 private:
  // Codes column k by option (null: the coding rules of Coder::finish).
  void codeColumn(std::size_t k, const ColumnOption* option, Summary& summary);
  // The coding a column not named by any option gets; null for the rules
  // of Coder::finish. The codings it makes are shared by every column
  // that gets them (a wide table has a million such columns): they name no
  // column, and defaults_ holds each once.
  const ColumnOption* defaultOption(std::size_t k, const ColumnOption* allColumns);
  // Checks that column k can be cut into bins by the option letter.
  bool checkBinnable(std::size_t k, char letter) const;
  // The warning on a column about to be coded by its levels whose values
  // are 90 % numbers in another reading, or "". REQUIRES: not yet coded.
  std::string numericWarning(std::size_t k) const;
  // The column named name, or false with the message written. The last
  // name found is remembered: -m for every column looks its target up once
  // per column, and a scan of a million names each time would be quadratic.
  bool findColumn(const std::string& name, std::size_t& k) const;

  // The most classes a target of -m may have: more would be cut against
  // raw values (a numeric target) rather than against classes.
  static constexpr std::size_t kMaxClasses = 20;
  // A column coded by more levels than this gets a warning in the summary.
  static constexpr std::size_t kManyLevels = 100;

  Table& table_;
  const CsvOptions& options_;
  std::deque<ColumnOption> defaults_;  // codings chosen for columns no option names
  // findColumn's last success (the names do not change while coding).
  mutable bool found_ = false;
  mutable std::string foundName_;
  mutable std::size_t foundIndex_ = 0;
  ColumnOption* byValue_ = nullptr;    // in defaults_: -l by the coding rules
  ColumnOption* quartiles_ = nullptr;  // in defaults_: -q 4 by the coding rules
};

#endif  // VIDLO_CSV_COLUMNCODING_H
