// Descriptions: the column description file of a vidlo run (-p), both its
// writer (vidlo-csv) and its reader (vidlo-rules), read as vidlo reads it:
// line k names column k, carriage returns are dropped wherever they stand.
//
// vidlo-rules does not know how many columns the data had, so every
// non-empty line is taken as the name of its column; empty lines (which a
// valid file can only have after its last column) name nothing. Owns its
// names.
#ifndef VIDLO_TOOLS_DESCRIPTIONS_H
#define VIDLO_TOOLS_DESCRIPTIONS_H

#include <string>
#include <string_view>
#include <vector>

#include "Sink.h"

// Writes the line that names the next column.
// REQUIRES: name is not empty and holds no line end.
inline void writeDescription(Sink& out, std::string_view name) {
  out.put(name);
  out.put('\n');
}

class Descriptions {
 public:
  // Reads the names from the text of a description file; returns false with
  // a message in error when the text names no column at all.
  bool parse(const std::string& text, std::string& error);

  struct Column {
    std::string name;
    int number;  // 1-based line number, the column's number in vidlo
  };
  // Every named column, in file order.
  const std::vector<Column>& columns() const { return columns_; }

 private:
  std::vector<Column> columns_;
};

#endif  // VIDLO_TOOLS_DESCRIPTIONS_H
