// RowSets: the rows of a vidlo data file in which each of a few items holds,
// one bit set per item, for counting the four-fold tables of rules on data.
//
// An item is a column (1-based) and a value as the file holds it (the
// value a report shows in brackets). Only the items asked for are kept:
// memory is rows/8 bytes per item plus a few ints per column, and the file
// is read as a stream, never whole. The file format is vidlo's: a title
// line, the number of rows and of columns, then rows x columns integers in
// the form of "%d", separated by any white space; whatever follows the
// last value is not read.
//
// Representation: item k's set is words_[k*wordsPerSet_ .. +wordsPerSet_),
// bit r of the set is row r; bits past the last row are 0. Each column with
// items also has one small code per row (1 .. its items' count for the
// value of one of its items, 0 for any other), so that all the items of a
// column are counted in one pass over some rows; that is 2 bytes per row
// and column, no more than the file spends on a value. Per column the
// smallest and largest value of the file are kept for range checks.
// Counting an intersection is one pass over the sets' words. Owns all of it.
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
  // Reads the data file at path, keeping the row sets of items (which may
  // repeat; a repeated item shares its set). On a fault returns false with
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
  // Codes of a column per row, and how many codes it has (0 when it has
  // none kept).
  const uint16_t* codes(int column) const { return codes_[column - 1].data(); }
  int codeCount(int column) const { return codeCount_[column - 1]; }

  // The number of items given to read.
  std::size_t items() const { return setOf_.size(); }
  // The words of one set: wordsPerSet() words, bit r for row r.
  std::size_t wordsPerSet() const { return wordsPerSet_; }
  const uint64_t* set(int item) const { return &words_[setOf_[item] * wordsPerSet_]; }
  std::size_t bytes() const { return words_.size() * sizeof(uint64_t); }
  // The size of the file read (0 for one that is not a regular file).
  std::size_t fileBytes() const { return fileBytes_; }

  // Rows in all of the sets (each wordsPerSet() words); all rows for none.
  int64_t countSets(const std::vector<const uint64_t*>& sets) const;
  // Rows in all of sets, written to out (wordsPerSet() words); the count.
  int64_t andSets(const std::vector<const uint64_t*>& sets, uint64_t* out) const;

 private:

  int64_t rows_ = 0;
  std::size_t fileBytes_ = 0;
  std::size_t wordsPerSet_ = 0;
  std::vector<uint64_t> words_;
  std::vector<std::size_t> setOf_;  // per item given to read: its set
  std::vector<int64_t> minValue_, maxValue_;
  static constexpr std::size_t kMaxCodes = 65535;
  std::vector<int> itemColumn_, itemCode_;
  std::vector<std::vector<uint16_t>> codes_;
  std::vector<int> codeCount_;
};

#endif  // VIDLO_RULES_ROWSETS_H
