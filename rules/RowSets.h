// RowSets: the rows of a vidlo data file as the codes of the items asked
// for, for counting the four-fold tables of rules on data (the file's form
// is DataFile's).
//
// An item is a column (1-based) and a value as the file holds it (the
// value a report shows in brackets). Only the columns of the items asked
// for are kept, and the file is read as a stream, never whole.
//
// Representation: each column with items has one code per row, 1 .. its
// items' count for the value of one of its items (in ascending value), 0
// for any other, stored in as few bytes as its count needs (1, 2 or 4).
// A value takes at least two bytes of the file (a digit and a separator):
// so the codes of columns of up to 255 items take at most half the bytes
// the file spends on them, those of up to 65535 items at most as many.
// Per column the smallest and largest value of the file are kept for range
// checks. Owns all of it.
#ifndef VIDLO_RULES_ROWSETS_H
#define VIDLO_RULES_ROWSETS_H

#include <cstdint>
#include <string>
#include <vector>

struct DataItem {
  int column = 0;     // 1-based
  int64_t value = 0;  // as in the file
};

class RowSets {
 public:
  // Reads the data file at path, keeping the codes of the columns of items
  // (which may repeat; a repeated item shares its code). On a fault returns false with
  // a one-line message naming the file in error.
  bool read(const std::string& path, const std::vector<DataItem>& items, std::string& error);

  int64_t rows() const { return rows_; }
  int columns() const { return static_cast<int>(minValue_.size()); }
  // Smallest and largest value of a column (1-based) in the file.
  int64_t minValue(int column) const { return minValue_[column - 1]; }
  int64_t maxValue(int column) const { return maxValue_[column - 1]; }

  // The column (1-based) and code of an item; 0 for a column beyond the
  // file's.
  int itemColumn(int item) const { return itemColumn_[item]; }
  int itemCode(int item) const { return itemCode_[item]; }
  // How many codes a column has (its items' count + 1; 0 when it has no
  // items), and the code of one row (0-based).
  int codeCount(int column) const { return codeCount_[column - 1]; }
  uint32_t code(int column, int64_t row) const;
  // For the rows first .. first+n-1 (0-based): cells[j] += code of row
  // first+j x stride. REQUIRES: the column has items.
  void addCodes(int column, int64_t first, std::size_t n, uint32_t stride, uint32_t* cells) const;
  // Writes the bit set of an item (wordsPerSet() words, bit r for row r,
  // bits past the last row 0).
  void fillSet(int item, uint64_t* out) const;

  // The number of items given to read.
  std::size_t items() const { return itemColumn_.size(); }
  std::size_t wordsPerSet() const { return wordsPerSet_; }
  // The size of the file read (0 for one that is not a regular file).
  std::size_t fileBytes() const { return fileBytes_; }
  // Drops the codes, keeping the counts and the columns' value ranges.
  void dropRows();

  // Rows in all of the sets (each wordsPerSet() words); all rows for none.
  int64_t countSets(const std::vector<const uint64_t*>& sets) const;
  // Rows in all of sets, written to out (wordsPerSet() words); the count.
  int64_t andSets(const std::vector<const uint64_t*>& sets, uint64_t* out) const;

 private:

  int64_t rows_ = 0;
  std::size_t fileBytes_ = 0;
  std::size_t wordsPerSet_ = 0;
  std::vector<int64_t> minValue_, maxValue_;
  std::vector<int> itemColumn_, itemCode_;
  std::vector<std::vector<uint8_t>> codes_;  // per column: rows x width bytes
  std::vector<int> codeCount_, codeWidth_;
};

#endif  // VIDLO_RULES_ROWSETS_H
