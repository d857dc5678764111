// Unit tests of the CSV splitting and of the column coding.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Coder.h"
#include "CsvReader.h"

namespace {

using Records = std::vector<std::vector<std::string>>;

Records split(std::string text, char sep) {
  CsvReader reader(text.data(), text.size(), sep);
  Records out;
  std::vector<std::string_view> fields;
  while (reader.nextRecord(fields)) out.emplace_back(fields.begin(), fields.end());
  EXPECT_FALSE(reader.failed()) << reader.error();
  return out;
}

struct SplitCase {
  std::string text;
  char sep;
  Records expected;
};

TEST(CsvReader, SplitsRecordsAndFields) {
  const SplitCase cases[] = {
      {"a,b\n1,2\n", ',', {{"a", "b"}, {"1", "2"}}},
      {"a,b\r\n1,2\r\n", ',', {{"a", "b"}, {"1", "2"}}},
      {"a,b\n1,2", ',', {{"a", "b"}, {"1", "2"}}},
      {"\xEF\xBB\xBF" "a\n1\n", ',', {{"a"}, {"1"}}},
      {"a,\"b,c\"\n", ',', {{"a", "b,c"}}},
      {"\"say \"\"hi\"\"\",\"\"\n", ',', {{"say \"hi\"", ""}}},
      {"\"two\r\nlines\",x\r\n", ',', {{"two\r\nlines", "x"}}},
      {"\"a\nb\"\n", ',', {{"a\nb"}}},
      {",,\n", ',', {{"", "", ""}}},
      {"a,\n", ',', {{"a", ""}}},
      {"a,", ',', {{"a", ""}}},
      {"\n\n", ',', {{""}, {""}}},
      {"5'11\",x\"y\n", ',', {{"5'11\"", "x\"y"}}},
      {" a , b \n", ',', {{" a ", " b "}}},
      {"a\r,b\n", ',', {{"a\r", "b"}}},
      {"a;b,c\n", ';', {{"a", "b,c"}}},
      {"a\tb c\n", '\t', {{"a", "b c"}}},
      {"\"x\";\"y\"\n", ';', {{"x", "y"}}},
  };
  for (const SplitCase& c : cases) EXPECT_EQ(split(c.text, c.sep), c.expected) << "input: " << c.text;
}

TEST(CsvReader, CountsLinesInsideQuotedFields) {
  std::string text = "h\n\"a\nb\nc\"\nx\n";
  CsvReader reader(text.data(), text.size(), ',');
  std::vector<std::string_view> fields;
  std::vector<long> starts;
  while (reader.nextRecord(fields)) starts.push_back(reader.recordLine());
  EXPECT_EQ(starts, (std::vector<long>{1, 2, 5}));
  EXPECT_EQ(reader.currentLine(), 6);
}

struct ErrorCase {
  std::string text;
  std::string message;
};

TEST(CsvReader, ReportsBrokenQuotingWithItsLine) {
  const ErrorCase cases[] = {
      {"a\n\"open\n", "Chyba v souboru CSV na radku 2: neukoncene uvozovky\n"},
      {"a\nb\n\"x\n\ny", "Chyba v souboru CSV na radku 3: neukoncene uvozovky\n"},
      {"a\n\"x\"y\n", "Chyba v souboru CSV na radku 2: za uvozovkami smi byt jen oddelovac nebo konec radku\n"},
      {"\"x\n\" y\n", "Chyba v souboru CSV na radku 2: za uvozovkami smi byt jen oddelovac nebo konec radku\n"},
      {"\"x\"\r", "Chyba v souboru CSV na radku 1: za uvozovkami smi byt jen oddelovac nebo konec radku\n"},
  };
  for (const ErrorCase& c : cases) {
    std::string text = c.text;
    CsvReader reader(text.data(), text.size(), ',');
    std::vector<std::string_view> fields;
    while (reader.nextRecord(fields)) {
    }
    EXPECT_TRUE(reader.failed()) << "input: " << c.text;
    EXPECT_EQ(reader.error(), c.message) << "input: " << c.text;
  }
}

TEST(NaturalOrder, ComparesDigitRunsAsNumbers) {
  // Each pair is in strictly ascending order.
  const std::pair<std::string, std::string> pairs[] = {
      {"item2", "item10"}, {"a9b", "a10a"},  {"2", "10"},       {"x", "y"},
      {"007", "7"},        {"7", "08"},      {"a", "a1"},        {"A", "a"},
      {"1a", "1b"},        {"", "0"},        {"v1.9", "v1.10"},  {"00", "0a"},
      {"99999999999999999999", "100000000000000000000"},
  };
  for (const auto& p : pairs) {
    EXPECT_TRUE(naturalLess(p.first, p.second)) << p.first << " < " << p.second;
    EXPECT_FALSE(naturalLess(p.second, p.first)) << p.second << " < " << p.first;
  }
  EXPECT_FALSE(naturalLess("item2", "item2"));
}

TEST(PlainInt, AcceptsOnlyCanonical32BitIntegers) {
  const std::pair<std::string, bool> cases[] = {
      {"0", true},     {"-1", true},  {"42", true},          {"2147483647", true},
      {"-2147483648", true},          {"2147483648", false}, {"-2147483649", false},
      {"007", false},  {"-0", false}, {"+1", false},         {"1.0", false},
      {" 1", false},   {"1 ", false}, {"-", false},          {"", false},
      {"12345678901", false},         {"1e3", false},
  };
  for (const auto& c : cases) {
    long long v = 99;
    EXPECT_EQ(parsePlainInt(c.first, v), c.second) << "value: '" << c.first << "'";
  }
  long long v = 0;
  ASSERT_TRUE(parsePlainInt("-2147483648", v));
  EXPECT_EQ(v, -2147483648LL);
}

struct CodingCase {
  std::vector<std::string> cells;
  bool integer;
  std::vector<int> codes;
  std::vector<std::pair<int, std::string>> codebook;
};

TEST(Coder, CodesColumns) {
  const CodingCase cases[] = {
      // integers keep their values; missing goes one below the smallest
      {{"3", "", "-2", "?", "3"}, true, {3, -3, -2, -3, 3}, {{-3, "?"}, {-2, "-2"}, {3, "3"}}},
      {{"5", "1"}, true, {5, 1}, {{1, "1"}, {5, "5"}}},
      {{"1", "?"}, true, {1, 0}, {{0, "?"}, {1, "1"}}},
      // levels in natural order, missing 0
      {{"item10", "item2", "", "item2"}, false, {2, 1, 0, 1}, {{0, "?"}, {1, "item2"}, {2, "item10"}}},
      {{"b", "a", "B"}, false, {3, 2, 1}, {{1, "B"}, {2, "a"}, {3, "b"}}},
      // one non-integer makes the whole column levels
      {{"10", "2", "x"}, false, {2, 1, 3}, {{1, "2"}, {2, "10"}, {3, "x"}}},
      {{"7", "007"}, false, {2, 1}, {{1, "007"}, {2, "7"}}},
      // only missing values
      {{"?", ""}, false, {0, 0}, {{0, "?"}}},
      // codes or category counts that vidlo could not hold become levels
      {{"-2147483648", "?"}, false, {1, 0}, {{0, "?"}, {1, "-2147483648"}}},
      {{"-1", "2147483647"}, false, {1, 2}, {{1, "-1"}, {2, "2147483647"}}},
      {{"0", "2147483646"}, true, {0, 2147483646}, {{0, "0"}, {2147483646, "2147483646"}}},
      {{"-2147483648", "-2"}, true, {-2147483648, -2}, {{-2147483648, "-2147483648"}, {-2, "-2"}}},
  };
  for (const CodingCase& c : cases) {
    std::string shown;
    for (const std::string& s : c.cells) shown += "'" + s + "' ";
    Coder coder;
    for (const std::string& s : c.cells) coder.add(s);
    coder.finish();
    EXPECT_EQ(coder.isIntegerColumn(), c.integer) << shown;
    std::vector<int> codes;
    for (std::size_t r = 0; r < coder.rows(); ++r) codes.push_back(coder.code(r));
    EXPECT_EQ(codes, c.codes) << shown;
    EXPECT_EQ(coder.codebook(), c.codebook) << shown;
  }
}

TEST(Coder, KeepsIdsApartWhenTheHashTableGrows) {
  Coder coder;
  const int n = 5000;
  for (int round = 0; round < 2; ++round)
    for (int i = 0; i < n; ++i) coder.add("v" + std::to_string(i));
  coder.finish();
  ASSERT_EQ(coder.codebook().size(), static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    EXPECT_EQ(coder.code(i), coder.code(i + n));
    ASSERT_EQ(coder.codebook()[coder.code(i) - 1].second, "v" + std::to_string(i));
  }
}

}  // namespace
