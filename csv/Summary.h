// Summary: the lines vidlo-csv writes to standard error after a successful
// run: the lines on the input (the table's summaries), then one line per
// column: its name, how it was coded, its categories and missing values,
// its renaming, a note when it adds nothing to the rules, and a warning
// when it looks read wrong.
//
// A column's line is made when it is printed, from the column's coder and
// how it was coded: the texts on the coding are kept once each (few even in
// a very wide table), and a column keeps the index of its own. Owns those
// texts; the table is passed in.
#ifndef VIDLO_CSV_SUMMARY_H
#define VIDLO_CSV_SUMMARY_H

#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "TableLoader.h"

class Summary {
 public:
  // A table of columns columns, none noted yet (each reads as left out).
  void start(std::size_t columns) { howOf_.assign(columns, kLeftOut); }
  // Column k is left out (-x).
  void leftOut(std::size_t k) { howOf_[k] = kLeftOut; }
  // Column k is coded as how says.
  void coded(std::size_t k, const std::string& how);
  // Adds warning (which starts with its separator) to the end of column
  // k's line. At most one a column.
  void warn(std::size_t k, const std::string& warning);

  // The line of column k. REQUIRES: k < the columns started.
  std::string line(const Table& table, std::size_t k, bool keepDeclared) const;
  // Writes table's lines on the input, then every column's line.
  void print(const Table& table, bool keepDeclared) const;

 private:
  static constexpr std::uint32_t kLeftOut = 0xffffffffu;
  std::vector<std::uint32_t> howOf_;  // by column: into hows_, or kLeftOut
  std::vector<std::string> hows_;
  std::unordered_map<std::string, std::uint32_t> howIds_;
  // The warnings added to columns' lines, by column, ascending; most
  // tables have none.
  std::vector<std::pair<std::size_t, std::string>> warnings_;
};

#endif  // VIDLO_CSV_SUMMARY_H
