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
// bit r of the set is row r; bits past the last row are 0. Per column the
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

  // The number of items given to read.
  std::size_t items() const { return setOf_.size(); }
  // The words of one set: wordsPerSet() words, bit r for row r.
  std::size_t wordsPerSet() const { return wordsPerSet_; }
  const uint64_t* set(int item) const { return &words_[setOf_[item] * wordsPerSet_]; }
  std::size_t bytes() const { return words_.size() * sizeof(uint64_t); }

  // Rows in all of the sets (each wordsPerSet() words); all rows for none.
  int64_t countSets(const std::vector<const uint64_t*>& sets) const;
  // Rows in all of sets, written to out (wordsPerSet() words); the count.
  int64_t andSets(const std::vector<const uint64_t*>& sets, uint64_t* out) const;

 private:

  int64_t rows_ = 0;
  std::size_t wordsPerSet_ = 0;
  std::vector<uint64_t> words_;
  std::vector<std::size_t> setOf_;  // per item given to read: its set
  std::vector<int64_t> minValue_, maxValue_;
};

#endif  // VIDLO_RULES_ROWSETS_H
