// RowSets: the rows of a vidlo data file as the codes of the items asked
// for, for counting the four-fold tables of rules on data (the file's form
// is DataFile's).
//
// An item is a column (1-based) and a value as the file holds it (the
// value a report shows in brackets). Only the columns of the items asked
// for are kept, and the file is read as a stream, never whole. Stricter
// than vidlo, which reads no further than the last value:
// the file must end with a line end after it (else it may be cut inside
// that value) and hold only white space there (else its counts are not
// its own). The columns declared are checked against those the caller
// expects before any memory is taken for them, and what a pipe or device
// declares gets memory only as its rows arrive.
//
// Representation: each column with items has one code per row, 1 .. its
// items' count for the value of one of its items (in ascending value), 0
// for any other, stored in as few bytes as its count needs (1, 2 or 4).
// A value takes at least two bytes of the file (a digit and a separator):
// so the codes of columns of up to 255 items take at most half the bytes
// the file spends on them, those of up to 65535 items at most as many.
// Only the columns with items have codes (a slot each); per column of the
// file, 12 bytes: its slot, and its smallest and largest value for range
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
  // (which may repeat; a repeated item shares its code). A file that
  // declares other than exactColumns columns (when above 0) or fewer than
  // minColumns is refused at once. On a fault returns false with a one-line
  // message naming the file in error.
  bool read(const std::string& path, const std::vector<DataItem>& items, std::string& error,
            int exactColumns = 0, int minColumns = 0);

  int64_t rows() const { return rows_; }
  int columns() const { return static_cast<int>(slotOf_.size()); }
  // Smallest and largest value of a column (1-based) in the file.
  int64_t minValue(int column) const { return minValue_[column - 1]; }
  int64_t maxValue(int column) const { return maxValue_[column - 1]; }

  // The column (1-based) and code of an item; 0 for a column beyond the
  // file's.
  int itemColumn(int item) const { return itemColumn_[item]; }
  int itemCode(int item) const { return itemCode_[item]; }
  // How many codes a column has (its items' count + 1; 0 when it has no
  // items), and the code of one row (0-based).
  int codeCount(int column) const {
    int slot = slotOf_[column - 1];
    return slot < 0 ? 0 : codeCount_[slot];
  }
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
  std::vector<int32_t> minValue_, maxValue_;  // per column of the file
  std::vector<int> slotOf_;                    // per column: its slot, or -1
  std::vector<int> itemColumn_, itemCode_;
  std::vector<std::vector<uint8_t>> codes_;  // per slot: rows x width bytes
  std::vector<int> codeCount_, codeWidth_;   // per slot
};

#endif  // VIDLO_RULES_ROWSETS_H
