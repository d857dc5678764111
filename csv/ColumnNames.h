// ColumnNames: the names of a table's columns, in column order, held as one
// run of bytes and the end of each name in it, so that a header of a
// million short names costs its bytes and eight more a name rather than a
// string object (and its allocation) each.
//
// A plain value type; owns the bytes. A view it hands out is valid until
// the next name is added (or the names are replaced).
#ifndef VIDLO_CSV_COLUMNNAMES_H
#define VIDLO_CSV_COLUMNNAMES_H

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

class ColumnNames {
 public:
  std::size_t size() const { return ends_.size(); }
  bool empty() const { return ends_.empty(); }
  // The name of column k. REQUIRES: k < size().
  std::string_view operator[](std::size_t k) const {
    std::size_t begin = k == 0 ? 0 : ends_[k - 1];
    return std::string_view(bytes_.data() + begin, ends_[k] - begin);
  }
  // The same, copied (for messages).
  std::string str(std::size_t k) const { return std::string((*this)[k]); }
  // Makes room for names names of bytes bytes in all; only a hint.
  void reserve(std::size_t names, std::size_t bytes) {
    ends_.reserve(names);
    bytes_.reserve(bytes);
  }
  void push_back(std::string_view name) {
    bytes_.append(name.data(), name.size());
    ends_.push_back(bytes_.size());
  }
  void clear() {
    bytes_.clear();
    ends_.clear();
  }

 private:
  std::string bytes_;               // every name, one after another
  std::vector<std::size_t> ends_;   // where each name ends in bytes_
};

#endif  // VIDLO_CSV_COLUMNNAMES_H
