// Unit tests of the CSV splitting and of the column coding.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Binning.h"
#include "HoldoutSplit.h"
#include "Coder.h"
#include "CsvReader.h"
#include "TextEncoding.h"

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

// The first records as each candidate separator splits them, quotes honoured.
TEST(CsvReader, CountsFieldsPerRecordWithoutChangingTheText) {
  struct Case {
    std::string text;
    char sep;
    std::size_t max;
    std::vector<std::size_t> counts;
  };
  const Case cases[] = {
      {"a;b;c\n1;2;3\n", ';', 10, {3, 3}},
      {"a;b;c\n1;2;3\n", ',', 10, {1, 1}},
      {"a,\"b;c\"\n1,\"x\ny\"\n", ',', 10, {2, 2}},  // quoted separator and line break
      {"a,\"b;c\"\n", ';', 10, {2}},                  // a quote inside a field is literal
      {"\"a\"x;b\n", ';', 10, {}},                     // text after a closing quote
      {"a|b\r\n1|2\r\n3|4", '|', 2, {2, 2}},          // stops at max records
      {"\xEF\xBB\xBF" "a\tb\n", '\t', 10, {2}},
      {"a,\"open\n", ',', 10, {}},                    // never closed
      {"a,b,\n1,2,", ',', 10, {3, 3}},                // a last field left empty
  };
  for (const Case& c : cases) {
    std::string copy = c.text;
    EXPECT_EQ(fieldsPerRecord(copy.data(), copy.size(), c.sep, c.max), c.counts) << c.text;
    EXPECT_EQ(copy, c.text);
  }
}

TEST(TextEncoding, FindsTheFirstByteThatIsNotUtf8) {
  struct Case {
    std::string text;
    std::size_t offset;  // size when valid
  };
  const Case cases[] = {
      {"plain ascii text, longer than eight bytes", 41},
      {"P\xC5\x99\xC3\xADjmen\xC3\xAD", 11},         // Příjmení
      {"\xF0\x9F\x98\x80 ok", 7},                     // U+1F600
      {"abc\x9E" "def", 3},                           // cp1250 ž
      {"\xC0\xAF", 0},                                // overlong /
      {"\xE0\x80\xAF", 0},                            // overlong, three bytes
      {"ab\xED\xA0\x80", 2},                          // a surrogate
      {"\xF4\x90\x80\x80", 0},                        // above U+10FFFF
      {"12345678\xC5", 8},                            // cut off at the end
      {"\xC5" "a", 0},                                // a lead byte without its tail
  };
  for (const Case& c : cases)
    EXPECT_EQ(firstInvalidUtf8(c.text.data(), c.text.size()), c.offset) << c.text;
}

TEST(TextEncoding, ConvertsIntoUtf8OrNamesTheBadByte) {
  std::string text = "obec;v\xFD\x9Aka\nT\xF8" "eb\xED\xE8;405\n";  // výška, Třebíč in cp1250
  std::string message;
  ASSERT_TRUE(convertToUtf8("cp1250", text, message)) << message;
  EXPECT_EQ(text, "obec;v\xC3\xBD\xC5\xA1ka\nT\xC5\x99" "eb\xC3\xAD\xC4\x8D;405\n");

  const std::string latin = "a\nb\nc\xFF";
  std::string bad = latin;
  EXPECT_FALSE(convertToUtf8("ASCII", bad, message));
  EXPECT_EQ(message, "Chyba v souboru CSV na radku 3: bajt 5 (pocitano od 0) neni znak kodovani ASCII\n");
  EXPECT_EQ(bad, latin);
  EXPECT_FALSE(convertToUtf8("no-such-encoding", bad, message));
  EXPECT_EQ(message, "Nezname kodovani no-such-encoding (parametr --encoding)\n");
  EXPECT_FALSE(convertToUtf8("cp\x1b[2J1250\n", bad, message));
  EXPECT_EQ(message, "Nezname kodovani cp\\x1b[2J1250\\x0a (parametr --encoding)\n");
  // In wide encodings the line counts characters U+000A, not the bytes 0x0A
  // inside other characters (U+010A, U+0A0A, U+0A00): two line ends before
  // a lone surrogate (UTF-16) or a value above U+10FFFF (UTF-32).
  const struct {
    const char* encoding;
    std::string text;
    const char* message;
  } wide[] = {
      {"UTF-16LE", std::string("a\0\n\0\x0a\x01\n\0\x0a\x0a\0\xd8", 12),
       "Chyba v souboru CSV na radku 3: bajt 10 (pocitano od 0) neni znak kodovani UTF-16LE\n"},
      {"UTF-16BE", std::string("\0a\0\n\x01\x0a\0\n\x0a\x0a\xdc\0", 12),
       "Chyba v souboru CSV na radku 3: bajt 10 (pocitano od 0) neni znak kodovani UTF-16BE\n"},
      {"UTF-32LE", std::string("\n\0\0\0\0\x0a\0\0\n\0\0\0\0\0\x11\0", 16),
       "Chyba v souboru CSV na radku 3: bajt 12 (pocitano od 0) neni znak kodovani UTF-32LE\n"},
  };
  for (const auto& w : wide) {
    std::string t = w.text;
    EXPECT_FALSE(convertToUtf8(w.encoding, t, message)) << w.encoding;
    EXPECT_EQ(message, w.message);
  }
  // A stateful encoding ends in its initial state; an empty text stays empty.
  std::string empty;
  EXPECT_TRUE(convertToUtf8("cp1250", empty, message));
  EXPECT_EQ(empty, "");
}

TEST(Binning, ReadsDecimalCommasOnlyWhenAsked) {
  struct Case {
    const char* text;
    char decimal;
    bool ok;
    double value;
  };
  const Case cases[] = {
      {"3,5", ',', true, 3.5},   {"-0,25", ',', true, -0.25}, {"3,5", '.', false, 0},
      {"3.5", ',', false, 0},    {"12", ',', true, 12},       {"3,", ',', true, 3},
      {",5", ',', true, 0.5},    {"+1,5e2", ',', true, 150},  {"1,2,3", ',', false, 0},
      {"1.5e2", ',', false, 0},
      {"0,1234567890123456789012345678901234567890123456789012345678901234567890", ',', true,
       0.12345678901234568},
  };
  for (const Case& c : cases) {
    double v = 0;
    bool fraction = false;
    EXPECT_EQ(parseNumber(c.text, v, fraction, c.decimal), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(v, c.value) << c.text;
    }
  }
}

// Equal-frequency bins when one value would swallow the boundaries.
TEST(Binning, GivesADominantValueItsOwnBin) {
  using Counts = std::vector<std::pair<double, std::size_t>>;
  struct Case {
    const char* what;
    Counts counts;
    int k;
    std::vector<double> edges;
    bool dominant;
  };
  const Case cases[] = {
      {"no ties: plain quartiles", {{1, 1}, {2, 1}, {3, 1}, {4, 1}}, 4, {2, 3, 4}, false},
      {"glass Ba: 176 zeros and 38 values above", {{0, 176}, {0.5, 13}, {1, 12}, {2, 13}}, 4,
       {0.5, 1, 2}, true},
      {"dominant at the top", {{1, 2}, {2, 2}, {3, 2}, {9, 30}}, 3, {2, 9}, true},
      {"dominant in the middle: bins on both sides", {{1, 3}, {2, 3}, {5, 40}, {7, 3}, {8, 3}}, 4,
       {2, 5, 7}, true},
      {"one value above the dominant one", {{1, 7}, {2, 1}}, 4, {2}, true},
  };
  for (const Case& c : cases) {
    bool dominant = false;
    double value = 0;
    EXPECT_EQ(balancedFrequencyEdges(c.counts, c.k, &dominant, &value), c.edges) << c.what;
    EXPECT_EQ(dominant, c.dominant) << c.what;
  }
}

// Cut points worked out by hand with the criterion of Fayyad and Irani:
// accept a cut when gain > (log2(n - 1) + log2(3^k - 2) - (k E - k1 E1 - k2 E2)) / n.
TEST(Binning, CutsBySupervisedMdl) {
  using Pairs = std::vector<std::pair<double, std::uint32_t>>;
  struct Case {
    const char* what;
    Pairs pairs;
    std::size_t classes;
    std::vector<double> edges;
  };
  const Case cases[] = {
      // n = 8, gain 1 bit > (log2 7 + log2 7 - 2) / 8 = 0.45: one cut, pure halves stay
      {"two pure halves", {{1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 1}, {6, 1}, {7, 1}, {8, 1}}, 2, {4.5}},
      // the order of the cases does not matter
      {"unsorted input", {{8, 1}, {1, 0}, {7, 1}, {2, 0}}, 2, {4.5}},
      // alternating classes: the best cut gains 0.19 bit, far below 0.87
      {"alternating classes", {{1, 0}, {2, 1}, {3, 0}, {4, 1}, {5, 0}, {6, 1}}, 2, {}},
      // ties: cuts fall only between distinct values
      {"tied values", {{1, 0}, {1, 0}, {1, 0}, {2, 1}, {2, 1}, {2, 1}}, 2, {1.5}},
      // three classes in three runs: the halves are cut again
      {"three runs", {{1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 1}, {6, 1}, {7, 1}, {8, 1},
                      {9, 2}, {10, 2}, {11, 2}, {12, 2}}, 3, {4.5, 8.5}},
      // the same with a target of many levels: entropies kept up to date per case
      {"three runs among 100 classes", {{1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 1}, {6, 1}, {7, 1}, {8, 1},
                                        {9, 99}, {10, 99}, {11, 99}, {12, 99}}, 100, {4.5, 8.5}},
      {"alternating among 100 classes", {{1, 0}, {2, 1}, {3, 0}, {4, 1}, {5, 0}, {6, 1}}, 100, {}},
      {"one class only", {{1, 0}, {2, 0}, {3, 0}}, 2, {}},
      {"a single case", {{1, 0}}, 2, {}},
      {"no case", {}, 2, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(mdlEdges(c.pairs, c.classes), c.edges) << c.what;
}

// Neighbours above half the largest double: the midpoint must not overflow
// (it once gave the edge inf and put every case into the first bin), and
// the mirror case below zero must not fall back to a neighbour.
TEST(Binning, SupervisedCutBetweenHugeValuesIsFinite) {
  for (double sign : {1.0, -1.0}) {
    std::vector<std::pair<double, std::uint32_t>> pairs;
    for (int i = 0; i < 20; ++i) pairs.emplace_back(sign * 1e308, 0);
    for (int i = 0; i < 20; ++i) pairs.emplace_back(sign * 1.7e308, 1);
    std::vector<double> edges = mdlEdges(pairs, 2);
    ASSERT_EQ(edges.size(), 1u);
    EXPECT_EQ(edges[0], sign * 1.35e308);
    EXPECT_EQ(binOf(edges, std::min(sign * 1e308, sign * 1.7e308)), 1);
    EXPECT_EQ(binOf(edges, std::max(sign * 1e308, sign * 1.7e308)), 2);
  }
  EXPECT_EQ(midpointOf(1.0, 2.0), 1.5);
  EXPECT_EQ(midpointOf(-1.7e308, 1.7e308), 0.0);
}

// Cells added a block at a time (lookups overlapped, the table growing in
// the middle of a block) get the codes one at a time would give; long and
// short values, repeats and missing values mixed.
TEST(Coder, AddsABlockAsCellByCell) {
  std::vector<std::string> cells;
  unsigned state = 12345;
  for (int i = 0; i < 5000; ++i) {
    state = state * 1103515245u + 12345u;
    unsigned r = (state >> 8) % 1000;
    if (r < 30) cells.push_back(r < 15 ? "" : "?");
    else if (r < 500) cells.push_back(std::to_string(r));  // short, repeating
    else if (r < 700) cells.push_back("a long level of more than sixteen bytes " + std::to_string(r % 50));
    else cells.push_back("v" + std::to_string(i));  // new every time: the table grows
  }
  std::vector<std::string_view> views(cells.begin(), cells.end());
  Coder one, many;
  for (std::string_view v : views) one.add(v);
  many.addMany(views.data(), 7, 1);  // a short first block, then the rest
  many.addMany(views.data() + 7, views.size() - 7, 1);
  EXPECT_EQ(many.distinctValues(), one.distinctValues());
  EXPECT_TRUE(many.hasValue("a long level of more than sixteen bytes 3"));
  EXPECT_FALSE(many.hasValue("a long level of more than sixteen bytes 51"));
  one.finish();
  many.finish();
  ASSERT_EQ(many.rows(), one.rows());
  for (std::size_t r = 0; r < one.rows(); ++r) ASSERT_EQ(many.code(r), one.code(r)) << r;
  EXPECT_EQ(many.codebook(), one.codebook());
  EXPECT_EQ(many.missingCount(), one.missingCount());
}

// Cells read as whole words from their text: the bytes after each value
// differ from cell to cell and must not split one value into two levels,
// at every length around the 8- and 16-byte words (the last ones, near
// the end of the text, are read byte by byte).
TEST(Coder, WordKeysIgnoreTheBytesAfterThem) {
  const std::string word = "0123456789abcdefgh";
  std::string text;
  std::vector<std::pair<std::size_t, std::size_t>> spans;  // offset, length
  unsigned state = 99;
  for (int i = 0; i < 400; ++i) {
    std::size_t len = static_cast<std::size_t>(i % 19);
    spans.emplace_back(text.size(), len);
    text += word.substr(0, len);
    state = state * 1103515245u + 12345u;
    text += static_cast<char>('A' + (state >> 16) % 26);  // a different byte after each
  }
  std::vector<std::string_view> views;
  for (const auto& span : spans) views.emplace_back(text.data() + span.first, span.second);
  Coder one, padded;
  for (std::string_view v : views) one.add(v);
  padded.addMany(views.data(), views.size(), 1, text.data() + text.size());
  EXPECT_EQ(padded.distinctValues(), 18u);  // lengths 1..18; the empty cells are missing
  EXPECT_EQ(padded.distinctValues(), one.distinctValues());
  for (std::size_t len = 1; len <= 18; ++len) EXPECT_TRUE(padded.hasValue(word.substr(0, len))) << len;
  one.finish();
  padded.finish();
  for (std::size_t r = 0; r < one.rows(); ++r) ASSERT_EQ(padded.code(r), one.code(r)) << r;
  EXPECT_EQ(padded.codebook(), one.codebook());
}

// Plain decimals found by their digits give the codes that hashing gives:
// texts of one number in other forms (1.5 and 1.50, 7 and 07), other
// scales, signs, values past the table's limit and long ones stay apart.
TEST(Coder, DenseTableCodesAsHashing) {
  const std::vector<std::string> values = {
      "1.5", "1.50", "0.05", "0.5", "2.25", "07", "7", "-1.5", "", "?", "0", "00", "0.0", "0.00",
      "99.99", "100.00", "123456.78", "1.2.3", "1.", ".5", "1,5", "12345678.9", "x", "1e3"};
  for (char decimal : {'.', ','}) {
    std::vector<std::string_view> cells;
    for (int round = 0; round < 3; ++round)
      for (const std::string& v : values) cells.emplace_back(v);
    Coder hashed(decimal), dense(decimal);
    dense.useDenseTable(10000);  // 100.00 and above do not fit
    for (std::string_view v : cells) hashed.add(v);
    dense.addMany(cells.data(), cells.size(), 1);
    EXPECT_EQ(dense.distinctValues(), hashed.distinctValues());
    for (const std::string& v : values) {
      if (v.empty() || v == "?") continue;
      EXPECT_TRUE(dense.hasValue(v)) << v;
    }
    EXPECT_FALSE(dense.hasValue("1.25"));
    EXPECT_FALSE(dense.hasValue("3.50"));
    dense.finishByValue();
    hashed.finishByValue();
    EXPECT_EQ(dense.codebook(), hashed.codebook());
    for (std::size_t r = 0; r < cells.size(); ++r) ASSERT_EQ(dense.code(r), hashed.code(r)) << r;
  }
}

// A column of a few short values over fewer than 256 rows is held in the
// compact form (in the coder, then with its ids in a block), any other in
// the full one; a coder made to take the full form from the start (by a
// hint of many rows) must answer and code every such column alike, up to
// and across each limit of the compact form.
TEST(Coder, CompactAndFullFormsCodeAlike) {
  // Values "v0", "v1", ... of width bytes each.
  auto many = [](std::size_t n, std::size_t width) {
    std::vector<std::string> values;
    for (std::size_t i = 0; i < n; ++i) {
      std::string v = "v" + std::to_string(i);
      values.push_back(v + std::string(width > v.size() ? width - v.size() : 0, 'x'));
    }
    return values;
  };
  struct Case {
    std::vector<std::string> values;  // cycled through the rows
    std::size_t rows;
    bool compact;  // the form the column ends in
    std::size_t hintAfter = 0;  // told of a tall column after this many rows
  } cases[] = {
      {{"1", "2", "", "3"}, 5, true},
      {{"0", "1", "2", "3", "4", "5", "6"}, 12, true},
      {{"0", "1", "2", "3", "4", "5", "6"}, 13, true},
      {{"6", "?", "5", "0"}, 65, true},
      {{"0", "1", "2", "3", "4", "5", "6"}, 255, true},
      {{"0", "1", "2", "3", "4", "5", "6"}, 256, false},
      {{"0", "1", "2", "3", "4", "5", "6", "7"}, 8, false},    // an eighth value
      {{"abcde", "fghijk"}, 2, true},                          // beyond the object's bytes
      {{"0.125", "?", "0.25", "0.375", "0.5", "0.625"}, 13, true},  // the values move with the ids
      {{"10.125", "20.25", "", "30.375", "40.5", "0.625", "7.75"}, 70, true},
      {{std::string(200, 'x'), std::string(55, 'y')}, 66, true},   // 255 bytes
      {{std::string(200, 'x'), std::string(56, 'y')}, 3, false},   // 256 bytes
      {{"b", "a10", "a9", "?", "", "a9"}, 30, true},            // text in natural order
      {{"1.5", "1.50", "2", ".5"}, 9, true},                    // a number in two forms
      {{"3,25", "1", "2,5"}, 4, true},
      {{"4294967296", ""}, 3, true},                            // beyond 32 bits
      {{"-5", "7", "", "0"}, 20, true},                         // missing below the lowest
      {{"", "?"}, 4, true},                                     // nothing but missing
      // Full by its values: the small table and ids a byte each, until
      // more than 255 rows, 255 levels, 64 KiB of levels or a hint.
      {many(40, 5), 255, false},
      {many(40, 5), 300, false},
      {many(300, 4), 300, false},
      {many(12, 7000), 40, false},
      {many(20, 3), 100, false, 30},
  };
  for (const Case& c : cases) {
    std::vector<std::string_view> cells;
    for (std::size_t r = 0; r < c.rows; ++r) cells.emplace_back(c.values[r % c.values.size()]);
    std::string shown = c.values[0] + "... over " + std::to_string(c.rows) + " rows";
    for (int finishing = 0; finishing < 3; ++finishing) {
      SCOPED_TRACE(shown + ", finishing " + std::to_string(finishing));
      Coder few, full;
      full.reserve(100000);
      ASSERT_FALSE(full.compact());
      few.addMany(cells.data(), 3 < cells.size() ? 3 : cells.size(), 1);
      for (std::size_t r = 3; r < cells.size(); ++r) {
        if (c.hintAfter != 0 && r == c.hintAfter) few.reserve(100000);
        few.add(cells[r]);
      }
      full.addMany(cells.data(), cells.size(), 1);
      EXPECT_EQ(few.compact(), c.compact);
      ASSERT_EQ(few.rows(), full.rows());
      EXPECT_EQ(few.distinctValues(), full.distinctValues());
      EXPECT_EQ(few.allNumbers(), full.allNumbers());
      EXPECT_EQ(few.allIntegers(), full.allIntegers());
      EXPECT_EQ(few.anyFraction(), full.anyFraction());
      EXPECT_EQ(few.noNumbers(), full.noNumbers());
      EXPECT_EQ(few.firstNonNumber(), full.firstNonNumber());
      EXPECT_EQ(few.marks().firstPoint, full.marks().firstPoint);
      EXPECT_EQ(few.marks().firstComma, full.marks().firstComma);
      EXPECT_EQ(few.numberCells(','), full.numberCells(','));
      for (const std::string& v : c.values) EXPECT_EQ(few.hasValue(v), full.hasValue(v)) << v;
      EXPECT_FALSE(few.hasValue("9"));
      if (few.allIntegers()) {
        EXPECT_EQ(few.span(), full.span());
      }
      for (std::uint32_t id = 1; id <= few.distinctValues(); ++id) {
        EXPECT_EQ(few.level(id), full.level(id));
        EXPECT_EQ(few.firstRowOf(id), full.firstRowOf(id));
      }
      if (finishing == 2 && few.allNumbers()) {
        EXPECT_EQ(few.valueCounts(), full.valueCounts());
        std::vector<double> edges = equalFrequencyEdges(few.valueCounts(), 2);
        few.finishBins(edges);
        full.finishBins(edges);
        EXPECT_EQ(few.compact(), c.compact);  // a compact column keeps its bins
      } else if (finishing == 1) {
        few.finishByValue();
        full.finishByValue();
      } else {
        few.finish();
        full.finish();
      }
      EXPECT_EQ(few.codebook(), full.codebook());
      EXPECT_EQ(few.categories(), full.categories());
      EXPECT_EQ(few.missingCount(), full.missingCount());
      EXPECT_EQ(few.isIntegerColumn(), full.isIntegerColumn());
      EXPECT_EQ(few.distinctValues(), full.distinctValues());
      EXPECT_EQ(few.classCount(), full.classCount());
      for (std::size_t r = 0; r < few.rows(); ++r) ASSERT_EQ(few.code(r), full.code(r)) << r;
      // A finished column moved into the full form keeps its codes.
      few.relabel({{c.values[0], "first"}});
      full.relabel({{c.values[0], "first"}});
      EXPECT_FALSE(few.compact());
      EXPECT_EQ(few.codebook(), full.codebook());
      for (std::size_t r = 0; r < few.rows(); ++r) ASSERT_EQ(few.code(r), full.code(r)) << r;
    }
  }
}

}  // namespace

namespace {

// The holdout part is round(F × rows) with halves rounded up, worked out
// from F as written: in doubles 0.7 × 45 is 31.499999999999996.
TEST(HoldoutSplit, RoundsTheShareOfRowsExactly) {
  struct Case {
    const char* fraction;
    std::size_t rows, chosen;
  };
  const Case cases[] = {
      {"0.7", 45, 32},   {"0.70", 45, 32},  {"7e-1", 45, 32},   {"+.7", 45, 32},  {"0.07E1", 45, 32},
      {"0.5", 2201, 1101}, {"0.3", 2201, 660}, {"0.1", 5, 1},   {"0.25", 2, 1},   {"0.001", 499, 0},
      {"0.001", 500, 1}, {"0.9999999999999999999999", 3, 3},    {"0.5", 1, 1},
      {"0.49999999999999999999", 1, 0},  // a double would read 0.5
      {"0.7", 4294967296ull, 3006477107ull},
  };
  for (const Case& c : cases) EXPECT_EQ(holdoutRows(c.fraction, c.rows), c.chosen) << c.fraction << " " << c.rows;
  // Every row count up to 100,000 for F = 0.7: 7 rows / 10, halves up.
  for (std::size_t rows = 1; rows <= 100000; ++rows)
    ASSERT_EQ(holdoutRows("0.7", rows), (7 * rows + 5) / 10) << rows;
}

}  // namespace
