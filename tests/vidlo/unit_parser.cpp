// Parser: normalisation and the getters that load on first use.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "Parser.h"
#include "RunVidlo.h"
#include "SeededRng.h"

namespace {

// A copy of all that the parser returned, so the results can be compared after the parser and its
// scratch directory are gone.
struct Loaded {
  int rows, cols;
  std::vector<int> minKat, maxKat;
  std::vector<std::vector<int>> codes;
};

// The first getter called triggers the loading, so rowsFirst chooses which of the two has to do
// it.
Loaded load(const std::string& content, bool rowsFirst = false) {
  ScratchDir dir;
  dir.write("d.dat", content);
  // The parser takes a pointer to writable characters, hence a named string that outlives it
  // instead of a temporary.
  std::string path = dir.file("d.dat");
  Parser parser(&path[0]);
  Loaded l;
  if (rowsFirst) {
    l.rows = parser.getRows();
    l.cols = parser.getCols();
  } else {
    l.cols = parser.getCols();
    l.rows = parser.getRows();
  }
  int** data = parser.getData();
  // The getter is called once for each end of the range, so both calls must return the same array.
  l.minKat.assign(parser.getMinKat(), parser.getMinKat() + l.cols);
  l.maxKat.assign(parser.getMaxKat(), parser.getMaxKat() + l.cols);
  for (int i = 0; i < l.rows; ++i) l.codes.emplace_back(data[i], data[i] + l.cols);
  return l;
}

struct NormCase {
  std::string name;
  std::string content;
  std::vector<int> minKat, maxKat;
  std::vector<std::vector<int>> codes;
};

TEST(Parser, NormalisesEveryColumnToCodesFromZero) {
  // The extreme range runs from -2147483647 to -1, which makes 2147483647 codes, the largest count
  // an int can hold. In the white space case a sign also starts a new number, so "4-5" is read as
  // 4 and -5; with -5 as the minimum, the -1 of the first row becomes code 4.
  const std::vector<NormCase> cases = {
      {"example", "Pruzkum\n3 2\n1 5\n2 5\n1 7\n", {1, 5}, {2, 3}, {{0, 0}, {1, 0}, {0, 2}}},
      {"negative values", "T\n3 1\n-2\n0\n1\n", {-2}, {4}, {{0}, {2}, {3}}},
      {"constant column", "T\n2 2\n9 3\n9 4\n", {9, 3}, {1, 2}, {{0, 0}, {0, 1}}},
      {"minimum zero keeps values", "T\n2 1\n0\n6\n", {0}, {7}, {{0}, {6}}},
      {"gaps are categories", "T\n2 1\n1\n5\n", {1}, {5}, {{0}, {4}}},
      {"extreme range that fits", "T\n2 1\n-2147483647\n-1\n", {-2147483647}, {2147483647},
       {{0}, {2147483646}}},
      {"int limits in separate columns", "T\n1 2\n-2147483648 2147483647\n",
       {-2147483648, 2147483647}, {1, 1}, {{0, 0}}},
      {"byte limits", "T\n2 2\n0 255\n255 0\n", {0, 0}, {256, 256}, {{0, 255}, {255, 0}}},
      {"a value past a byte widens what was read", "T\n3 2\n1 2\n256 4\n5 6\n", {1, 2}, {256, 5},
       {{0, 0}, {255, 2}, {4, 4}}},
      {"short limits as codes of two bytes", "T\n2 1\n-32768\n32767\n", {-32768}, {65536},
       {{0}, {65535}}},
      {"bytes, then shorts, then ints", "T\n4 1\n1\n300\n-70000\n2\n", {-70000}, {70301},
       {{70001}, {70300}, {0}, {70002}}},
      {"a negative value first", "T\n2 1\n-1\n40000\n", {-1}, {40002}, {{0}, {40001}}},
      {"signs, leading zeros and every kind of white space",
       "T\n3 2\n+3\t-1\r\n\v00000000000007\f 2\n4-5\n", {3, -5}, {5, 8}, {{0, 4}, {4, 7}, {1, 0}}},
      {"no newline after the last value", "T\n2 1\n3\n12", {3}, {10}, {{0}, {9}}},
  };
  for (const NormCase& c : cases) {
    // Each table is loaded in both orders, since the result must not depend on which getter comes
    // first.
    for (bool rowsFirst : {false, true}) {
      Loaded l = load(c.content, rowsFirst);
      EXPECT_EQ(l.rows, static_cast<int>(c.codes.size())) << c.name;
      EXPECT_EQ(l.minKat, c.minKat) << c.name;
      EXPECT_EQ(l.maxKat, c.maxKat) << c.name;
      EXPECT_EQ(l.codes, c.codes) << c.name << (rowsFirst ? ", rows first" : "");
    }
  }
}

// Tables larger than the reading buffer, their values split by runs of
// mixed white space, so that numbers straddle every kind of buffer end; a
// value that needs wider codes comes after the first megabytes. Each code
// read back must be its value less its column's minimum.
//
// The run cases are tables as survey data gives them: one-digit values,
// one blank between them and a newline after each row, which the loader
// reads many values at a time; now and then a value of more digits, another
// white space or a sign breaks a run, and the columns start anywhere in a
// group (column counts that are no multiple of the group, and more columns
// than the loader tracks by table).
struct BigCase {
  const char* name;
  int rows;
  int low, high;     // the values of every row but one
  int late;          // the value of one row near the end (its column 0)
  int cols = 3;
  bool runs = false;  // mostly one digit and one blank or newline
};

TEST(Parser, LargeTablesReadBackExactly) {
  const BigCase cases[] = {
      {"bytes throughout", 400000, 0, 255, 7},
      {"shorts from a late value on", 400000, 1, 200, 30000},
      {"ints from a late value on", 400000, 1, 9, -5000000},
      {"runs of digits, 8 columns", 300000, 0, 9, 4, 8, true},
      {"runs of digits, 7 columns", 300000, 1, 5, 3, 7, true},
      {"runs of digits, 13 columns", 200000, 2, 6, 9, 13, true},
      {"runs of digits, shorts from a late value on", 300000, 0, 9, 300, 6, true},
      {"runs of digits, ints from a late value on", 300000, 0, 9, -70000, 9, true},
      {"runs of digits, 4100 columns", 300, 0, 9, 1, 4100, true},
  };
  const char* spaces[] = {" ", "\n", "\t", "  ", " \r\n", "\v\f"};
  for (const BigCase& c : cases) {
    const int cols = c.cols;
    SeededRng rng(static_cast<std::uint64_t>(c.rows) + c.late + cols);
    std::vector<int> values(static_cast<std::size_t>(c.rows) * cols);
    std::string text = "Velka\n" + std::to_string(c.rows) + " " + std::to_string(cols) + "\n";
    for (std::size_t i = 0; i < values.size(); ++i) {
      // In the run cases each column has a range of its own, so that a
      // value counted in the wrong column moves some column's extremes.
      int j = static_cast<int>(i % cols);
      int low = c.low, high = c.high;
      if (c.runs) low += (j * 7) % 3, high -= (j * 5) % 2;
      values[i] = i == values.size() - 2 * cols ? c.late : rng.range(low, high);
      // The first values are clean runs: the loader judges the table by them.
      bool breaks = c.runs && i > 256;
      if (breaks && rng.below(700) == 0) text += "+";
      if (breaks && rng.below(500) == 0) text += "0";  // the same value in two digits
      text += std::to_string(values[i]);
      if (!c.runs || (breaks && rng.below(300) == 0))
        text += spaces[rng.below(6)];
      else
        text += (i + 1) % cols == 0 ? "\n" : " ";
    }
    ScratchDir dir;
    dir.write("d.dat", text);
    std::string path = dir.file("d.dat");
    Parser parser(&path[0]);
    ASSERT_EQ(parser.getRows(), c.rows) << c.name;
    int** data = parser.getData();
    std::vector<int> low(cols, INT_MAX), high(cols, INT_MIN);
    for (std::size_t i = 0; i < values.size(); ++i) {
      low[i % cols] = std::min(low[i % cols], values[i]);
      high[i % cols] = std::max(high[i % cols], values[i]);
    }
    int wrong = 0;
    for (int r = 0; r < c.rows && wrong < 5; ++r)
      for (int j = 0; j < cols; ++j)
        if (data[r][j] != values[static_cast<std::size_t>(r) * cols + j] - low[j]) {
          ADD_FAILURE() << c.name << ": row " << r << " column " << j;
          ++wrong;
        }
    for (int j = 0; j < cols; ++j) {
      EXPECT_EQ(parser.getMinKat()[j], low[j]) << c.name;
      EXPECT_EQ(parser.getMaxKat()[j], high[j] - low[j] + 1) << c.name;
    }
  }
}

}  // namespace
