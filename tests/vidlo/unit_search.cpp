// The search engine: the pointer vector, the subset generator, the order of
// the pairs and their pruning, and the rule report of a pair.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "Combinations.h"
#include "CountingIndex.h"
#include "Parser.h"
#include "Run.h"
#include "RunVidlo.h"
#include "SeededRng.h"
#include "Test.h"
#include "Vector.h"
#include "Vidlo.h"

namespace {

TEST(Vector, KeepsPointersInOrderAcrossGrowth) {
  Vector v;
  EXPECT_EQ(v.getSize(), 0);
  EXPECT_EQ(v.elementAt(0), nullptr);
  int items[12];
  for (int i = 0; i < 12; ++i) v.add(&items[i]);
  ASSERT_EQ(v.getSize(), 12);
  for (int i = 0; i < 12; ++i) EXPECT_EQ(v.elementAt(i), &items[i]) << i;
  EXPECT_EQ(v.elementAt(-1), nullptr);
  EXPECT_EQ(v.elementAt(12), nullptr);
  v.setElementAt(12, &items[0]);
  v.setElementAt(-1, &items[0]);
  EXPECT_EQ(v.getSize(), 12);
  v.setElementAt(3, nullptr);
  EXPECT_EQ(v.exist(nullptr), 1);
  int other = 0;
  EXPECT_EQ(v.exist(&other), 0);
  v.reset();
  EXPECT_EQ(v.getSize(), 0);
  EXPECT_EQ(v.elementAt(0), nullptr);
  v.add(&other);
  EXPECT_EQ(v.elementAt(0), &other);
}

TEST(Vector, AddsAndJoinsWholeVectors) {
  int x = 0, y = 0;
  Vector v;
  v.add(&x);
  v.add(&y);
  v.add(&v);  // its size is read once: doubled, not endless
  ASSERT_EQ(v.getSize(), 4);
  EXPECT_EQ(v.elementAt(2), &x);
  EXPECT_EQ(v.elementAt(3), &y);
  Vector empty1, empty2;
  Vector* joined = Vector::join(&empty1, &empty2);
  EXPECT_EQ(joined->getSize(), 0);
  EXPECT_NE(joined, &empty1);
  delete joined;
  joined = Vector::join(&v, &empty1);
  EXPECT_EQ(joined->getSize(), 4);
  EXPECT_EQ(v.getSize(), 4);
  delete joined;
}

// Steps a generator, discarding a subset right after it is handed out when
// it is in discardAfter; returns the subsets as ascending position lists.
std::vector<std::vector<int>> enumerate(Combinations& c, int n,
                                        const std::vector<std::vector<int>>& discardAfter = {}) {
  std::vector<std::vector<int>> seen;
  while (int* comb = c.nextComb()) {
    std::vector<int> subset;
    for (int i = n - 1; i >= 0; --i)
      if (comb[i] != -1) subset.push_back(comb[i]);
    seen.push_back(subset);
    for (const auto& d : discardAfter)
      if (d == subset) c.vyrad();
    if (seen.size() > 100) break;
  }
  return seen;
}

using Subsets = std::vector<std::vector<int>>;

struct CombCase {
  std::string name;
  int n;
  Subsets discardAfter;
  Subsets expected;
};

TEST(Combinations, OrderAndPruning) {
  const std::vector<CombCase> cases = {
      {"n = 1", 1, {}, {{0}}},
      {"n = 3", 3, {}, {{0}, {1}, {2}, {0, 1}, {0, 2}, {1, 2}, {0, 1, 2}}},
      {"n = 4", 4, {},
       {{0}, {1}, {2}, {3}, {0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3},
        {0, 1, 2}, {0, 1, 3}, {0, 2, 3}, {1, 2, 3}, {0, 1, 2, 3}}},
      {"n = 3, {1} discarded", 3, {{1}}, {{0}, {1}, {2}, {0, 2}}},
      {"n = 4, {1} and {0,2} discarded", 4, {{1}, {0, 2}},
       {{0}, {1}, {2}, {3}, {0, 2}, {0, 3}, {2, 3}}},
      {"the last subset discarded", 2, {{0, 1}}, {{0}, {1}, {0, 1}}},
      {"earlier subsets unaffected", 3, {{0, 1}}, {{0}, {1}, {2}, {0, 1}, {0, 2}, {1, 2}}},
  };
  for (const CombCase& c : cases) {
    Combinations comb(c.n);
    EXPECT_EQ(enumerate(comb, c.n, c.discardAfter), c.expected) << c.name;
  }
}

TEST(Combinations, RepeatedDiscardsAndReset) {
  Combinations twice(3);
  ASSERT_NE(twice.nextComb(), nullptr);
  ASSERT_NE(twice.nextComb(), nullptr);  // {1}
  twice.vyrad();
  twice.vyrad();
  EXPECT_EQ(enumerate(twice, 3), (Subsets{{2}, {0, 2}}));

  // reset brings back the discarded subsets and their supersets.
  twice.reset();
  EXPECT_EQ(enumerate(twice, 3).size(), 7u);

  // Discarding before the first step discards the empty selection.
  Combinations start(3);
  start.vyrad();
  EXPECT_EQ(start.nextComb(), nullptr);
  start.reset();
  EXPECT_EQ(enumerate(start, 3).size(), 7u);
}

TEST(Combinations, ContainmentTest) {
  Combinations c(4);
  int empty[4] = {-1, -1, -1, -1};
  EXPECT_EQ(c.jeVyrazena(empty), 0);
  ASSERT_NE(c.nextComb(), nullptr);  // {0}
  ASSERT_NE(c.nextComb(), nullptr);  // {1}
  ASSERT_NE(c.nextComb(), nullptr);  // {2}
  ASSERT_NE(c.nextComb(), nullptr);  // {3}
  ASSERT_NE(c.nextComb(), nullptr);  // {0,1}
  ASSERT_NE(c.nextComb(), nullptr);  // {0,2}
  c.vyrad();
  int s023[4] = {3, 2, 0, -1}, s02[4] = {2, 0, -1, -1}, s123[4] = {3, 2, 1, -1}, s0123[4] = {3, 2, 1, 0};
  EXPECT_EQ(c.jeVyrazena(s023), 1);
  EXPECT_EQ(c.jeVyrazena(s02), 1);
  EXPECT_EQ(c.jeVyrazena(s123), 0);
  EXPECT_EQ(c.jeVyrazena(s0123), 1);
}

// The level-wise stepping against the literal one: the same subsets in the
// same order (the whole array, -1 entries included) under random discards,
// repeated discards and resets.
TEST(Combinations, LevelwiseStepsAsTheLiteralGenerator) {
  SeededRng rng(20261223);
  for (int round = 0; round < 600; ++round) {
    int n = 1 + round % 10;
    int percent = rng.below(60);
    Combinations fast(n), literal(n, Combinations::kLiteral);
    for (int walk = 0; walk < 2; ++walk) {
      if (rng.below(8) == 0) {
        fast.vyrad();
        literal.vyrad();
      }
      long steps = 0;
      for (;;) {
        int* a = fast.nextComb();
        int* b = literal.nextComb();
        ASSERT_EQ(a == nullptr, b == nullptr) << "n " << n << " round " << round << " step " << steps;
        if (a == nullptr) break;
        ASSERT_TRUE(std::equal(a, a + n, b)) << "n " << n << " round " << round << " step " << steps;
        ++steps;
        if (rng.below(100) < percent) {
          fast.vyrad();
          literal.vyrad();
          if (rng.below(4) == 0) {
            fast.vyrad();
            literal.vyrad();
          }
        }
      }
      EXPECT_EQ(fast.handedOut(), steps);
      fast.reset();
      literal.reset();
    }
  }
}

TEST(Combinations, PrunedWideListEndsAtOnce) {
  // 40 positions, every single one but {0} discarded: 40 subsets in all,
  // where the literal stepping would visit 2^40.
  Combinations c(40);
  int handed = 0;
  while (int* comb = c.nextComb()) {
    ++handed;
    if (comb[0] != 0 || comb[1] != -1) c.vyrad();
  }
  EXPECT_EQ(handed, 40);

  // Beyond the survivor budget (C(23, 11) > 2^20 subsets of one size) the
  // stepping turns literal midway and still agrees.
  Combinations big(23), reference(23, Combinations::kLiteral);
  long steps = 0;
  for (;; ++steps) {
    int* a = big.nextComb();
    int* b = reference.nextComb();
    ASSERT_EQ(a == nullptr, b == nullptr) << steps;
    if (a == nullptr) break;
    ASSERT_TRUE(std::equal(a, a + 23, b)) << steps;
  }
  EXPECT_EQ(steps, (1L << 23) - 1);
}

// A search run in-process on a data file; returns the report.
struct Search {
  std::string data;
  std::vector<int> ante, sukc;  // 0-based columns in the typed order
  float confidence, support;    // percent
  Ratio confidenceExact{0, 0}, supportExact{0, 0};
  int showTables = 0;
  std::string desc;  // description file, or none
  long pairs = 0;

  std::string run() {
    ScratchDir dir;
    dir.write("d.dat", data);
    std::string path = dir.file("d.dat"), descPath = dir.file("d.desc");
    if (!desc.empty()) dir.write("d.desc", desc);
    FILE* out = std::tmpfile();
    RunSetup setup;
    setup.dataPath = &path[0];
    setup.descPath = desc.empty() ? nullptr : &descPath[0];
    setup.out = out;
    setup.showTables = showTables;
    setup.given = RunChoices{Array{ante.data(), static_cast<int>(ante.size())},
                             Array{sukc.data(), static_cast<int>(sukc.size())},
                             confidence / 100.0f, support / 100.0f, confidenceExact, supportExact};
    pairs = runSearch(setup);
    std::string report;
    std::rewind(out);
    char buf[4096];
    size_t got;
    while ((got = std::fread(buf, 1, sizeof buf, out)) > 0) report.append(buf, got);
    std::fclose(out);
    return report;
  }
};

// The heads of the rule blocks ("Jestlize ... potom ... ") that a report
// holds, each pair's first one only.
std::vector<std::string> pairHeads(const std::string& report) {
  std::vector<std::string> heads;
  std::string last;
  for (size_t p = report.find("Jestlize "); p != std::string::npos; p = report.find("Jestlize ", p + 1)) {
    std::string line = report.substr(p, report.find('\n', p) - p);
    // Keep the column numbers only: "1[x] a 2[y] potom 3[z]" -> "1 2 | 3".
    std::string shape;
    bool inValue = false;
    for (char ch : line.substr(9)) {
      if (ch == '[') inValue = true;
      if (!inValue && ch >= '0' && ch <= '9') shape += ch;
      if (!inValue && ch == 'p') shape += '|';
      if (ch == ']') inValue = false;
    }
    if (shape != last) heads.push_back(shape);
    last = shape;
  }
  return heads;
}

TEST(SearchLoop, PairsComeInTheOrderOfTheSubsets) {
  Search s;
  s.data = "T\n1 4\n1 1 1 1\n";  // one table per pair, every one a rule at 0 %
  s.ante = {0, 1};
  s.sukc = {2, 3};
  s.confidence = s.support = 0;
  std::string report = s.run();
  EXPECT_EQ(s.pairs, 9);
  EXPECT_EQ(pairHeads(report), (std::vector<std::string>{"1|3", "1|4", "1|34", "2|3", "2|4",
                                                         "2|34", "12|3", "12|4", "12|34"}));
}

TEST(SearchLoop, DiscardsPruneLaterPairs) {
  // Columns: a0 takes x, s0 takes v over all 16 pairs (x, v); a1 = s0 and
  // s1 is constant. Pair 1 (a0 with s0) has confidence 25 % and support
  // 6.25 % at best; every other pair that runs has a table at 100 % and 25 %,
  // except pair 3 (a0 with both), which shares pair 1's support. A pair that
  // runs without a rule shows in the count, not in the report.
  std::string data = "T\n16 4\n";
  for (int x = 0; x < 4; ++x)
    for (int v = 0; v < 4; ++v)
      data += std::to_string(x) + " " + std::to_string(v) + " " + std::to_string(v) + " 0\n";
  struct Case {
    float confidence, support;
    long pairs;
    std::vector<std::string> heads;
  };
  const std::vector<Case> cases = {
      // Pair 1 fails the confidence: succedent {0} is dropped, pair 3 skipped.
      {60, 0, 8, {"1|4", "2|3", "2|4", "2|34", "12|3", "12|4", "12|34"}},
      // Pair 1 fails the support: pairs 2 and 3 still run, {a0, a1} is skipped.
      {0, 10, 6, {"1|4", "2|3", "2|4", "2|34"}},
      // Both.
      {60, 10, 5, {"1|4", "2|3", "2|4", "2|34"}},
  };
  for (const Case& c : cases) {
    Search s;
    s.data = data;
    s.ante = {0, 1};
    s.sukc = {2, 3};
    s.confidence = c.confidence;
    s.support = c.support;
    std::string report = s.run();
    EXPECT_EQ(s.pairs, c.pairs) << c.confidence << " / " << c.support;
    EXPECT_EQ(pairHeads(report), c.heads) << c.confidence << " / " << c.support;
  }
}

// The rule of a 20-row table: a = 4, b = 1, c = 6, d = 9 for the values 2 in
// column 1, 0 in column 3 and 1 in column 4; columns 1 and 3 typed as the
// antecedent, column 4 as the succedent.
std::string exampleData() {
  std::string data = "Priklad\n20 4\n";
  for (int i = 0; i < 4; ++i) data += "2 5 0 1\n";
  data += "2 5 0 0\n";
  for (int i = 0; i < 6; ++i) data += "1 5 0 1\n";
  for (int i = 0; i < 9; ++i) data += "1 5 0 0\n";
  return data;
}

TEST(Report, RuleBlocksAreWrittenExactly) {
  struct Case {
    int showTables;
    std::string desc;
    std::string report;
  };
  const std::vector<Case> cases = {
      {1, "",
       "\nJestlize 1[2] potom 4[1] \nSe spolehlivosti 80.00% a podporou 20.00%\n\t4 1\n\t6 9\n"
       "\nJestlize 1[2] a 3[0] potom 4[1] \nSe spolehlivosti 80.00% a podporou 20.00%\n\t4 1\n\t6 9\n"},
      {0, "",
       "\nJestlize 1[2] potom 4[1] \nSe spolehlivosti 80.00% a podporou 20.00%\n"
       "\nJestlize 1[2] a 3[0] potom 4[1] \nSe spolehlivosti 80.00% a podporou 20.00%\n"},
      {0, "Trida\nPohlavi\nVek\nPrezil %s %d\n",
       "\nJestlize Trida[2] potom Prezil %s %d[1] \nSe spolehlivosti 80.00% a podporou 20.00%\n"
       "\nJestlize Trida[2] a Vek[0] potom Prezil %s %d[1] \nSe spolehlivosti 80.00% a podporou 20.00%\n"},
  };
  for (const Case& c : cases) {
    Search s;
    s.data = exampleData();
    s.ante = {0, 2};
    s.sukc = {3};
    s.confidence = 80;
    s.support = 20;
    s.showTables = c.showTables;
    s.desc = c.desc;
    EXPECT_EQ(s.run(), c.report) << "tables " << c.showTables << ", desc " << c.desc;
  }
}

TEST(Report, ItemsFollowTheTypedOrderAndValuesTheFile) {
  // Antecedent typed as 3 1: the rule names column 3 first. Column 1 holds
  // negative values, which come back with their minus sign.
  Search s;
  s.data = "T\n2 3\n-4 7 2\n-1 7 3\n";
  s.ante = {2, 0};
  s.sukc = {1};
  s.confidence = 100;
  s.support = 50;
  EXPECT_EQ(s.run(),
            "\nJestlize 3[2] potom 2[7] \nSe spolehlivosti 100.00% a podporou 50.00%\n"
            "\nJestlize 3[3] potom 2[7] \nSe spolehlivosti 100.00% a podporou 50.00%\n"
            "\nJestlize 1[-4] potom 2[7] \nSe spolehlivosti 100.00% a podporou 50.00%\n"
            "\nJestlize 1[-1] potom 2[7] \nSe spolehlivosti 100.00% a podporou 50.00%\n"
            "\nJestlize 3[2] a 1[-4] potom 2[7] \nSe spolehlivosti 100.00% a podporou 50.00%\n"
            "\nJestlize 3[3] a 1[-1] potom 2[7] \nSe spolehlivosti 100.00% a podporou 50.00%\n");
}

TEST(Report, ThresholdEdges) {
  // 3 rows with x = 1 (y = 1, 1, 2), 1 row with x = 2 (y = 2).
  const std::string data = "T\n4 2\n1 1\n1 1\n1 2\n2 2\n";
  struct Case {
    float confidence, support;
    std::vector<std::string> rules;  // the "Jestlize" lines
  };
  const std::vector<Case> cases = {
      {100, 0, {"1[2] potom 2[2] "}},                              // only b = 0 (and a > 0)
      {66.666664f, 0, {"1[1] potom 2[1] ", "1[2] potom 2[2] "}},   // 2/3 in single precision
      {66.67f, 0, {"1[2] potom 2[2] "}},
      {0, 50, {"1[1] potom 2[1] "}},                               // equal to the threshold
      {0, 100, {}},
      {0, 0, {"1[1] potom 2[1] ", "1[1] potom 2[2] ", "1[2] potom 2[1] ", "1[2] potom 2[2] "}},
  };
  for (const Case& c : cases) {
    Search s;
    s.data = data;
    s.ante = {0};
    s.sukc = {1};
    s.confidence = c.confidence;
    s.support = c.support;
    std::string report = s.run();
    std::vector<std::string> rules;
    for (size_t p = report.find("Jestlize "); p != std::string::npos; p = report.find("Jestlize ", p + 1))
      rules.push_back(report.substr(p + 9, report.find('\n', p) - p - 9));
    EXPECT_EQ(rules, c.rules) << c.confidence << " / " << c.support;
  }
}

TEST(Report, ZeroThresholdsListEveryTableOfOccurringCells) {
  // Column 1 holds 1 and 3: the value 2 is a category that occurs in no row,
  // so its tables (a = b = 0, confidence -1) are never rules.
  Search s;
  s.data = "T\n2 2\n1 1\n3 2\n";
  s.ante = {0};
  s.sukc = {1};
  s.confidence = s.support = 0;
  s.showTables = 1;
  EXPECT_EQ(s.run(),
            "\nJestlize 1[1] potom 2[1] \nSe spolehlivosti 100.00% a podporou 50.00%\n\t1 0\n\t0 1\n"
            "\nJestlize 1[1] potom 2[2] \nSe spolehlivosti 0.00% a podporou 0.00%\n\t0 1\n\t1 0\n"
            "\nJestlize 1[3] potom 2[1] \nSe spolehlivosti 0.00% a podporou 0.00%\n\t0 1\n\t1 0\n"
            "\nJestlize 1[3] potom 2[2] \nSe spolehlivosti 100.00% a podporou 50.00%\n\t1 0\n\t0 1\n");
}

TEST(Report, MeasureEqualToTheTypedPercentagePasses) {
  // 29 of 1000 rows is exactly 2.9 %, but float(29/1000) lies below
  // float(2.9f / 100): the exact comparison lets the rule pass.
  std::string data = "T\n1000 2\n";
  for (int i = 0; i < 1000; ++i) data += i < 29 ? "1 1\n" : "2 2\n";
  ASSERT_LT(::Test::support(FourCellsTable{29, 0, 0, 971}), 2.9f / 100.0f);
  Search s;
  s.data = data;
  s.ante = {0};
  s.sukc = {1};
  s.confidence = 0;
  s.support = 2.9f;
  s.supportExact = Ratio{29, 1000};
  s.confidenceExact = Ratio{0, 1};
  std::string report = s.run();
  EXPECT_NE(report.find("Jestlize 1[1] potom 2[1] \nSe spolehlivosti 100.00% a podporou 2.90%\n"),
            std::string::npos)
      << report;
  // Without the exact value (a threshold that was never typed) the single
  // precision test alone decides.
  s.supportExact = Ratio{0, 0};
  EXPECT_EQ(s.run().find("podporou 2.90%"), std::string::npos);

  // The same for the confidence: 29 of 1000 rows of one antecedent cell.
  data = "T\n1001 2\n";
  for (int i = 0; i < 1000; ++i) data += i < 29 ? "1 1\n" : "1 2\n";
  data += "2 2\n";
  s.data = data;
  s.confidence = 2.9f;
  s.confidenceExact = Ratio{29, 1000};
  s.support = 0;
  s.supportExact = Ratio{0, 1};
  EXPECT_NE(s.run().find("Jestlize 1[1] potom 2[1] \nSe spolehlivosti 2.90%"), std::string::npos);
}

// A table whose first rows hardly repeat is counted without collapsing its
// rows; the same rows in another order, repeats first, are collapsed by
// hashing. The reports must agree byte for byte, with both succedent ways
// (all-keys over few succedent cells, tuples over many).
TEST(FourFold, RowsKeptAsTheyAreCountAsCollapsedOnes) {
  SeededRng rng(77);
  const int rows = 140000;
  std::vector<std::string> distinct, repeated;
  for (int i = 0; i < rows; ++i) {
    // Mostly different rows, and a tenth of copies of a few.
    bool copy = i % 10 == 0;
    int a = copy ? i % 7 : rng.below(300);
    int b = copy ? i % 5 : rng.below(300);
    int c = copy ? 1 : rng.below(4);
    int d = copy ? 2 : rng.below(900);
    std::string row = std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(c) +
                      " " + std::to_string(d) + "\n";
    (copy ? repeated : distinct).push_back(row);
  }
  std::string spread = "T\n" + std::to_string(rows) + " 4\n", packed = spread;
  for (const std::string& r : distinct) spread += r;
  for (const std::string& r : repeated) spread += r;
  for (const std::string& r : repeated) packed += r;
  for (const std::string& r : distinct) packed += r;
  // Succedent cells 4 and 3,600 (all-keys), 270,000 (more than tuples).
  const std::vector<std::vector<int>> antes = {{0, 1}, {0, 1}, {0, 2}};
  const std::vector<std::vector<int>> sukcs = {{2}, {2, 3}, {1, 3}};
  for (std::size_t k = 0; k < antes.size(); ++k) {
    const std::vector<int>& sukc = sukcs[k];
    Search s;
    s.ante = antes[k];
    s.sukc = sukc;
    s.confidence = 8;
    s.support = 0.05f;
    s.data = spread;
    std::string kept = s.run();
    s.data = packed;
    std::string collapsed = s.run();
    EXPECT_FALSE(kept.empty());
    EXPECT_TRUE(kept == collapsed) << "case " << k;
  }
}

TEST(FourFold, CellIndexAndItsInverse) {
  // Columns c1 with 3 and c2 with 4 categories: the row (2, 1) has index
  // 2 * 4 + 1 = 9 over (c1, c2) and 1 * 3 + 2 = 5 over (c2, c1).
  ScratchDir dir;
  dir.write("d.dat", "T\n2 2\n10 -1\n12 2\n");
  std::string path = dir.file("d.dat");
  Parser parser(&path[0]);
  int cols[2] = {0, 1};
  int reversed[2] = {1, 0};
  FILE* sink = std::tmpfile();
  int sukc[1] = {1};
  Vidlo vidlo(&parser, Array{cols, 1}, Array{sukc, 1}, sink, 0, nullptr);
  CountingIndex index(&parser, Array{cols, 1}, Array{sukc, 1});
  index.build(Thresholds{0, 0, Ratio{0, 1}, Ratio{0, 1}});
  int first[1] = {0};
  index.groupAnte(first);
  index.groupSukc(first);
  ::Test test(&vidlo, index, nullptr, Array{cols, 2}, Array{reversed, 2});
  int* values = test.indToArray(9, Array{cols, 2});
  EXPECT_EQ(values[0], 12);
  EXPECT_EQ(values[1], 0);
  std::free(values);
  values = test.indToArray(5, Array{reversed, 2});
  EXPECT_EQ(values[0], 0);
  EXPECT_EQ(values[1], 12);
  std::free(values);
  std::fclose(sink);
  EXPECT_EQ(::Test::fundImpl(FourCellsTable{0, 0, 3, 4}), -1.0f);
  EXPECT_EQ(::Test::fundImpl(FourCellsTable{2, 1, 0, 0}), static_cast<float>(2.0 / 3.0));
  EXPECT_EQ(::Test::support(FourCellsTable{1, 4, 5, 10}), 0.05f);
}

}  // namespace
