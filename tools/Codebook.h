// Codebook: the file of the levels behind the codes of a table, both its
// writer (vidlo-csv) and its reader (vidlo-rules), as examples/ ships them
// too: comment lines starting with '#', then one line per code with four
// TAB-separated fields: column number, column name, code, level; a fifth
// field "missing" marks the code that stands for the column's missing
// value (older codebooks have no fifth field).
//
// Codebook owns its entries. Lookups are by column number, or by column
// name when the report names columns by descriptions and no description
// file was given. CodebookWriter borrows its Sink.
#ifndef VIDLO_TOOLS_CODEBOOK_H
#define VIDLO_TOOLS_CODEBOOK_H

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "Sink.h"

// The fifth field of the code that stands for a column's missing value.
constexpr char kMissingMark[] = "missing";

// Writes a codebook, line by line, in the form Codebook reads.
class CodebookWriter {
 public:
  explicit CodebookWriter(Sink& out) : out_(out) {}
  // The comment line that opens the file; dataFile is the data file's name
  // (without its directory).
  void header(const std::string& dataFile);
  // The line of one code of a column (1-based). The level is made one field
  // (TAB and line ends become blanks, control characters escapes).
  // REQUIRES: name is one field already (it is the description file's line).
  void entry(long long column, std::string_view name, long long code, std::string_view level,
             bool missing);

 private:
  Sink& out_;
};

class Codebook {
 public:
  // Reads the codebook text; on a malformed line returns false with a
  // message naming the line in error.
  bool parse(const std::string& text, std::string& error);

  struct Entry {
    std::string level;
    bool missing = false;  // the code stands for a missing value
  };

  // The entry of code in column (1-based), or null when the codebook has
  // none.
  const Entry* entry(int column, int64_t code) const {
    int64_t i = indexOf(column, code);
    return i < 0 ? nullptr : &entries_[static_cast<std::size_t>(i)];
  }

  // Entries by number, 0 .. size() - 1 in the order of the file, so that a
  // caller can keep an entry in 32 bits: the number of code in column, or
  // -1 when the codebook has none.
  int64_t indexOf(int column, int64_t code) const;
  std::size_t size() const { return entries_.size(); }
  // REQUIRES: index < size().
  const Entry& at(std::size_t index) const { return entries_[index]; }

  // The level of code in column, or null when the codebook has none.
  const std::string* level(int column, int64_t code) const {
    const Entry* e = entry(column, code);
    return e == nullptr ? nullptr : &e->level;
  }

  // The smallest and largest code of column (1-based); false when the
  // codebook has no code for it.
  bool codeRange(int column, int64_t& lo, int64_t& hi) const;

  // The highest column number that has a code; 0 for an empty codebook.
  int lastColumn() const { return levels_.empty() ? 0 : levels_.rbegin()->first.first; }

  // The columns whose name field is name, in ascending order.
  std::vector<int> columnsNamed(const std::string& name) const;

  // The name field of every column the codebook lists, by column number
  // (the first line's name when a column's lines disagree).
  const std::map<int, std::string>& columnNames() const { return columnNames_; }

 private:
  std::vector<Entry> entries_;
  std::map<std::pair<int, int64_t>, uint32_t> levels_;  // into entries_
  std::multimap<std::string, int> names_;
  std::map<int, std::string> columnNames_;
};

#endif  // VIDLO_TOOLS_CODEBOOK_H
