// Parser: normalisation and the getters that load on first use.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Parser.h"
#include "RunVidlo.h"

namespace {

struct Loaded {
  int rows, cols;
  std::vector<int> minKat, maxKat;
  std::vector<std::vector<int>> codes;
};

Loaded load(const std::string& content, bool rowsFirst = false) {
  ScratchDir dir;
  dir.write("d.dat", content);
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
  };
  for (const NormCase& c : cases) {
    for (bool rowsFirst : {false, true}) {
      Loaded l = load(c.content, rowsFirst);
      EXPECT_EQ(l.rows, static_cast<int>(c.codes.size())) << c.name;
      EXPECT_EQ(l.minKat, c.minKat) << c.name;
      EXPECT_EQ(l.maxKat, c.maxKat) << c.name;
      EXPECT_EQ(l.codes, c.codes) << c.name << (rowsFirst ? ", rows first" : "");
    }
  }
}

}  // namespace
