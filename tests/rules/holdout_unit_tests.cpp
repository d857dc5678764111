// Counting rules on a data file: the four-fold table and the productive p
// value of two worked examples against exact values (hypergeometric sums in
// rational arithmetic, Python's math.comb), the data file's faults, and
// every way of counting agreeing with a scan on a larger random table.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "RowSets.h"
#include "RuleCounter.h"
#include "SeededRng.h"
#include "TestSupport.h"

namespace {

// 16 rows of three columns; the rule is 1=1 & 2=1 -> 3=1.
const char kTable[] =
    "worked example\n16 3\n"
    "1 1 1\n1 1 1\n1 1 1\n1 1 1\n1 1 2\n1 2 1\n1 2 2\n1 2 2\n"
    "2 1 1\n2 1 2\n2 1 2\n2 2 2\n2 2 2\n2 2 1\n1 1 1\n2 1 2\n";

// Items 0: 1=1, 1: 2=1, 2: 3=1.
const std::vector<DataItem> kItems = {{1, 1}, {2, 1}, {3, 1}};

TEST(RuleCounter, WorkedExampleMatchesExactValues) {
  ScratchDir dir;
  dir.write("t.dat", kTable);
  RowSets data;
  std::string error;
  ASSERT_TRUE(data.read(dir / "t.dat", kItems, error)) << error;
  EXPECT_EQ(data.rows(), 16);
  EXPECT_EQ(data.columns(), 3);
  RuleCounter counter(data);
  FisherExact fisher;
  FourCells t = counter.table({0, 1}, {2});
  EXPECT_EQ(std::vector<int64_t>({t.a, t.b, t.c, t.d}), std::vector<int64_t>({5, 1, 3, 7}));
  // Against 2=1 without 1=1: (5 1 | 1 3), p 0.119...; against 1=1 without
  // 2=1: (5 1 | 1 2), p 0.226...: the larger one counts.
  EXPECT_NEAR(std::exp(counter.productiveLogP({0, 1}, {2}, fisher)), 0.2261904761904762, 1e-13);
  EXPECT_NEAR(std::exp(counter.productiveLogP({1, 0}, {2}, fisher)), 0.2261904761904762, 1e-13);
  // A one-item antecedent is tested against the rest: the rule's own test.
  t = counter.table({0}, {2});
  EXPECT_EQ(std::vector<int64_t>({t.a, t.b, t.c, t.d}), std::vector<int64_t>({6, 3, 2, 5}));
  EXPECT_NEAR(std::exp(counter.productiveLogP({0}, {2}, fisher)), 0.15734265734265734, 1e-13);
}

// A two-item rule far better than each one-item generalisation, yet no
// better than the succedent's base rate: A=1 & B=1 holds in 20 rows, Y=1 in
// 12 of them; A=1 alone and B=1 alone in 20 rows each, Y=1 in 4; neither in
// 60, Y=1 in 48. Against A=1 (and against B=1) p 0.0112, against the empty
// antecedent (its own test, lift 1.06) p 0.470: not productive.
TEST(RuleCounter, ProductiveAgainstTheBaseRateToo) {
  std::string text = "base rate\n120 3\n";
  auto rows = [&text](int n, const char* withY, int y, const char* withoutY) {
    for (int k = 0; k < n; ++k) text += k < y ? withY : withoutY;
  };
  rows(20, "1 1 1\n", 12, "1 1 2\n");
  rows(20, "1 2 1\n", 4, "1 2 2\n");
  rows(20, "2 1 1\n", 4, "2 1 2\n");
  rows(60, "2 2 1\n", 48, "2 2 2\n");
  ScratchDir dir;
  dir.write("t.dat", text);
  RowSets data;
  std::string error;
  ASSERT_TRUE(data.read(dir / "t.dat", kItems, error)) << error;
  FisherExact fisher;
  for (bool planned : {false, true}) {
    RuleCounter counter(data);
    if (planned) counter.plan({{0, 1}, {0}}, {{2}, {2}}, true);
    FourCells t = counter.table({0, 1}, {2});
    EXPECT_EQ(std::vector<int64_t>({t.a, t.b, t.c, t.d}), std::vector<int64_t>({12, 8, 56, 44}));
    EXPECT_NEAR(std::exp(counter.productiveLogP({0, 1}, {2}, fisher)), 0.4702440607147942, 1e-13)
        << "planned " << planned;
    // A=1 -> Y=1 (16 of 40 against 52 of 80) is no rule at all.
    EXPECT_NEAR(std::exp(counter.productiveLogP({0}, {2}, fisher)),
                std::exp(fisher.logUpperTail(16, 24, 52, 28)), 1e-15);
  }
}

TEST(RowSets, RefusesBrokenDataFiles) {
  struct Case {
    const char* what;
    const char* text;
    const char* message;  // after "Chyba v souboru s daty PATH: "
  };
  const Case cases[] = {
      {"empty", "", "chybi radek s nazvem, pocet radku nebo pocet sloupcu\n"},
      {"no line end after the title", "3 1 1 1 1", "chybi radek s nazvem, pocet radku nebo pocet sloupcu\n"},
      {"no counts", "t\n", "chybi radek s nazvem, pocet radku nebo pocet sloupcu\n"},
      {"zero rows", "t\n0 2\n", "chybi radek s nazvem, pocet radku nebo pocet sloupcu\n"},
      {"a value short", "t\n2 2\n1 2\n3\n", "radek dat 2, sloupec 2: chybi hodnota nebo neni cele cislo\n"},
      {"a fraction", "t\n2 2\n1 2.5\n3 4\n", "radek dat 2, sloupec 1: chybi hodnota nebo neni cele cislo\n"},
      {"beyond 32 bits", "t\n1 2\n1 2147483648\n", "radek dat 1, sloupec 2: chybi hodnota nebo neni cele cislo\n"},
      // vidlo reads no further than the last value; these files are cut or
      // hold more than they declare.
      {"no line end after the last value", "t\n2 2\n1 2\n3 12", "soubor je useknuty: za posledni hodnotou chybi konec radku\n"},
      {"blanks but no line end after it", "t\n2 2\n1 2\n3 12 \t", "soubor je useknuty: za posledni hodnotou chybi konec radku\n"},
      {"a row beyond those declared", "t\n2 2\n1 2\n3 4\n5 6\n", "za 2 radky dat, ktere soubor uvadi, nasleduji dalsi hodnoty\n"},
      {"text after the last row", "t\n1 2\n1 2\n\njunk", "za 1 radky dat, ktere soubor uvadi, nasleduji dalsi hodnoty\n"},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    dir.write("t.dat", c.text);
    RowSets data;
    std::string error;
    EXPECT_FALSE(data.read(dir / "t.dat", kItems, error)) << c.what;
    EXPECT_EQ(error, "Chyba v souboru s daty " + (dir / "t.dat") + ": " + c.message) << c.what;
  }
  // Not files of data at all: a directory, a device that never ends.
  const std::pair<std::string, std::string> others[] = {
      {"/nonexistent/t.dat", "Nelze otevrit soubor s daty /nonexistent/t.dat\n"},
      {"/tmp", "Nelze otevrit soubor s daty /tmp\n"},
      {"/dev/zero", "Chyba v souboru s daty /dev/zero: soubor nekonci\n"},
  };
  for (const auto& other : others) {
    RowSets data;
    std::string error;
    EXPECT_FALSE(data.read(other.first, kItems, error)) << other.first;
    EXPECT_EQ(error, other.second);
  }
  // Columns other than the caller expects are refused before any memory is
  // taken for them.
  {
    ScratchDir dir;
    dir.write("t.dat", "t\n1 50000000\n1 2\n");
    RowSets data;
    std::string error;
    EXPECT_FALSE(data.read(dir / "t.dat", kItems, error, 3));
    EXPECT_EQ(error, "Soubor s daty " + (dir / "t.dat") + " ma 50000000 sloupcu, zprava jich ma 3\n");
    EXPECT_FALSE(data.read(dir / "t.dat", kItems, error, 0, 50000001));
    EXPECT_EQ(error, "Soubor s daty " + (dir / "t.dat") +
                         " ma 50000000 sloupcu, zprava jich ma alespon 50000001\n");
  }
  // A file far too short for the rows it declares is refused before the
  // memory for them is taken.
  ScratchDir dir;
  dir.write("t.dat", "t\n2000000000 50\n1 2\n");
  RowSets data;
  std::string error;
  EXPECT_FALSE(data.read(dir / "t.dat", kItems, error));
  EXPECT_EQ(error, "Chyba v souboru s daty " + (dir / "t.dat") +
                       ": soubor je prilis kratky na 2000000000 radku a 50 sloupcu\n");
}

TEST(RowSets, ReadsWhatVidloReads) {
  // Any white space between values (the rows need not be lines), signs,
  // and white space after the last value's line end.
  ScratchDir dir;
  dir.write("t.dat", "title 1 2\n3\t2 -1 +5\n\n-1\v7 \f 2 5 \n \n\t");
  RowSets data;
  std::string error;
  ASSERT_TRUE(data.read(dir / "t.dat", {{1, -1}, {2, 5}}, error)) << error;
  EXPECT_EQ(data.rows(), 3);
  EXPECT_EQ(data.minValue(1), -1);
  EXPECT_EQ(data.maxValue(1), 2);
  EXPECT_EQ(data.minValue(2), 5);
  EXPECT_EQ(data.maxValue(2), 7);
  RuleCounter counter(data);
  FourCells t = counter.table({0}, {1});
  EXPECT_EQ(std::vector<int64_t>({t.a, t.b, t.c, t.d}), std::vector<int64_t>({1, 1, 1, 0}));
}

// On a random table every count and productive p value agrees with a plain
// scan of the rows, whichever way the counter takes: rule by rule (kept
// prefixes' rows, as bit sets and as row lists), planned (tables of cells
// over the antecedents' and succedents' columns), and planned within a
// budget so small that most tables are refused or split and the caches age
// all the time. The rules include succedents of two items, succedents that
// repeat an antecedent item or name another value of an antecedent's
// column, and a column of 300 asked values (codes wider than a byte).
TEST(RuleCounter, AgreesWithAScanOfTheRows) {
  const int rows = 5000, cols = 7, wide = 300;
  auto levels = [&](int c) { return c + 1 < cols ? c + 2 : wide; };  // values 0 .. levels-1
  SeededRng rng(7);
  std::vector<std::vector<int>> table(rows, std::vector<int>(cols));
  std::string text = "random\n" + std::to_string(rows) + " " + std::to_string(cols) + "\n";
  for (auto& row : table) {
    for (int c = 0; c < cols; ++c) {
      row[c] = rng.chance(70) ? row[0] % levels(c) : rng.below(levels(c));
      text += std::to_string(row[c]) + (c + 1 < cols ? " " : "\n");
    }
  }
  ScratchDir dir;
  dir.write("t.dat", text);
  std::vector<DataItem> items;
  std::vector<int> firstItem;  // of each column
  for (int c = 0; c < cols; ++c) {
    firstItem.push_back(static_cast<int>(items.size()));
    for (int v = 0; v < levels(c); ++v) items.push_back({c + 1, v});
  }
  RowSets data;
  std::string error;
  ASSERT_TRUE(data.read(dir / "t.dat", items, error)) << error;
  using Conditions = std::vector<std::pair<int, int>>;  // column (0-based), value
  auto countWhere = [&](const Conditions& when) {
    int64_t n = 0;
    for (const auto& row : table) {
      bool all = true;
      for (const auto& c : when) all = all && row[c.first] == c.second;
      n += all;
    }
    return n;
  };
  auto itemOf = [&](const std::pair<int, int>& c) { return firstItem[c.first] + c.second; };
  struct Trial {
    std::vector<int> ante, sukc;
    FourCells expected;
    double productive;
  };
  std::vector<Trial> trials;
  FisherExact fisher;
  for (int trial = 0; trial < 400; ++trial) {
    std::vector<int> colsUsed = {0, 1, 2, 3, 4, 5, 6};
    for (int k = cols - 1; k > 0; --k) std::swap(colsUsed[k], colsUsed[rng.below(k + 1)]);
    int len = rng.range(1, 4);
    Conditions x, y;
    for (int k = 0; k < len; ++k) x.push_back({colsUsed[k], rng.below(levels(colsUsed[k]))});
    int shape = rng.below(10);
    y.push_back({colsUsed[len], rng.below(levels(colsUsed[len]))});
    if (shape == 0) y.push_back({colsUsed[len + 1], rng.below(levels(colsUsed[len + 1]))});
    if (shape == 1) y.push_back(x[0]);
    if (shape == 2) y.push_back({x[0].first, (x[0].second + 1) % levels(x[0].first)});
    Trial t;
    for (const auto& c : x) t.ante.push_back(itemOf(c));
    for (const auto& c : y) t.sukc.push_back(itemOf(c));
    Conditions xy(x);
    xy.insert(xy.end(), y.begin(), y.end());
    int64_t nx = countWhere(x), ny = countWhere(y), nxy = countWhere(xy);
    t.expected = {nxy, nx - nxy, ny - nxy, rows - nx - ny + nxy};
    // Against every proper subset of the antecedent, the empty one included.
    t.productive = -1e300;
    for (int mask = 0; mask + 1 < (1 << len); ++mask) {
      Conditions w;
      for (int i = 0; i < len; ++i)
        if (mask >> i & 1) w.push_back(x[i]);
      Conditions wy(w);
      wy.insert(wy.end(), y.begin(), y.end());
      int64_t nw = countWhere(w), nwy = countWhere(wy);
      t.productive = std::max(t.productive, fisher.logUpperTail(nxy, nx - nxy, nwy - nxy,
                                                                 nw - nx - (nwy - nxy)));
    }
    trials.push_back(t);
  }
  std::vector<std::vector<int>> antes, sukcs;
  for (const Trial& t : trials) {
    antes.push_back(t.ante);
    sukcs.push_back(t.sukc);
  }
  for (int way = 0; way < 4; ++way) {
    RuleCounter counter(data, way == 2 ? 20000 : 0);
    if (way > 0) counter.plan(antes, sukcs, way == 3);
    for (std::size_t k = 0; k < trials.size(); ++k) {
      FourCells got = counter.table(trials[k].ante, trials[k].sukc);
      const FourCells& want = trials[k].expected;
      ASSERT_EQ(std::vector<int64_t>({got.a, got.b, got.c, got.d}),
                std::vector<int64_t>({want.a, want.b, want.c, want.d}))
          << "way " << way << ", trial " << k;
      double p = counter.productiveLogP(trials[k].ante, trials[k].sukc, fisher);
      ASSERT_EQ(p, trials[k].productive) << "way " << way << ", trial " << k;
    }
  }
}

}  // namespace
