// Codebook: the levels behind the codes of a table, as vidlo-csv writes them
// and examples/ ships them: comment lines starting with '#', then one line
// per code with four TAB-separated fields: column number, column name,
// code, level; a fifth field "missing" marks the code that stands for the
// column's missing value (older codebooks have no fifth field).
//
// Owns its entries. Lookups are by column number, or by column name when the
// report names columns by descriptions and no description file was given.
#ifndef VIDLO_RULES_CODEBOOK_H
#define VIDLO_RULES_CODEBOOK_H

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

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
  const Entry* entry(int column, int64_t code) const;

  // The level of code in column, or null when the codebook has none.
  const std::string* level(int column, int64_t code) const {
    const Entry* e = entry(column, code);
    return e == nullptr ? nullptr : &e->level;
  }

  // The columns whose name field is name, in ascending order.
  std::vector<int> columnsNamed(const std::string& name) const;

 private:
  std::map<std::pair<int, int64_t>, Entry> levels_;
  std::multimap<std::string, int> names_;
};

#endif  // VIDLO_RULES_CODEBOOK_H
