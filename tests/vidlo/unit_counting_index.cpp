// The counting index on the four rows of its own worked example, (A, S) =
// (0, 0), (0, 1), (0, 0), (1, 1), read only through what a Test reads: the
// groups, the entries each group counts into the succedent ranks, and the
// floors. The same rows are written with other value ranges so that each
// way of collapsing and of grouping the succedent side is the one used.
#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "CountingIndex.h"
#include "Parser.h"
#include "RunVidlo.h"
#include "SeededRng.h"
#include "TestSupport.h"

namespace {

struct IndexCase {
  const char* name;
  const char* data;  // the four rows, A and S
  int aOne;          // the code A's second value gets
  int sOne;          // the code S's second value gets
};

const IndexCase kCases[] = {
    // 2 x 2 value combinations, no more than rows: a dense count; two
    // succedent cells, no more than tuples: a map from all-keys to ranks.
    {"DenseWithAllKeys", "T\n4 2\n0 0\n0 1\n0 0\n1 1\n", 1, 1},
    // A spans 0 .. 5: more combinations than rows, so the rows are hashed.
    {"HashedWithAllKeys", "T\n4 2\n0 0\n0 1\n0 0\n5 1\n", 5, 1},
    // S spans 0 .. 9: more succedent cells than tuples, so the succedent
    // grouping ranks every tuple.
    {"HashedTupleRanks", "T\n4 2\n0 0\n0 9\n0 0\n1 9\n", 1, 9},
};

void PrintTo(const IndexCase& c, std::ostream* os) { *os << c.name; }

class WorkedExample : public ::testing::TestWithParam<IndexCase> {};

TEST_P(WorkedExample, GroupsCountsAndFloors) {
  const IndexCase& c = GetParam();
  ScratchDir dir;
  dir.write("d.dat", c.data);
  std::string path = dir.file("d.dat");
  Parser parser(&path[0]);
  int ante[1] = {0};
  int sukc[1] = {1};
  CountingIndex index(&parser, Array{ante, 1}, Array{sukc, 1});
  // Support 50 %, confidence 60 %.
  index.build(Thresholds{0.5f, 0.6f, Ratio{50, 100}, Ratio{60, 100}});
  int first[2] = {0, -1};
  index.groupAnte(first);
  index.groupSukc(first);

  // Equal rows collapse: (0, 0) x2, (0, 1) x1, (1, 1) x1.
  EXPECT_EQ(index.tupleCount(), 3);
  EXPECT_EQ(index.rows(), 4);

  // The groups' cells and weights: A = 0 in three rows, A = 1 in one; S = 0
  // and S = 1 in two each.
  const CellGroups& ag = index.anteGroups();
  const CellGroups& sg = index.sukcGroups();
  auto cellsAndWeights = [](const CellGroups& g) {
    std::vector<std::pair<int, int>> v;
    for (int k = 0; k < g.groups; ++k) v.emplace_back(g.cell[k], g.weight[k]);
    return v;
  };
  using Groups = std::vector<std::pair<int, int>>;
  EXPECT_EQ(cellsAndWeights(ag), (Groups{{0, 3}, {c.aOne, 1}}));
  EXPECT_EQ(cellsAndWeights(sg), (Groups{{0, 2}, {c.sOne, 2}}));

  // What a Test counts: entry x of group g adds orderWeight[x] to the a of
  // (g, rank[order[x]]).
  std::map<std::pair<int, int>, int> a;
  for (int g = 0; g < ag.groups; ++g)
    for (int x = ag.start[g]; x < ag.start[g + 1]; ++x)
      a[{ag.cell[g], sg.cell[sg.rank[ag.order[x]]]}] += ag.orderWeight[x];
  std::map<std::pair<int, int>, int> expected{{{0, 0}, 2}, {{0, c.sOne}, 1}, {{c.aOne, c.sOne}, 1}};
  EXPECT_EQ(a, expected);

  // The table (A = 0, S = 0) from a and the totals: a = 2, b = 1, c = 0,
  // d = 1.
  int n = ag.weight[0], m = sg.weight[0], hits = a[{0, 0}];
  EXPECT_EQ(n - hits, 1);
  EXPECT_EQ(m - hits, 0);
  EXPECT_EQ(index.rows() - n - (m - hits), 1);

  // a / 4 must reach 0.5; a / 3 must reach 0.6 (2 / 3 passes, 1 / 3 does
  // not); 50 % of 4 rows is exactly 2, 60 % of 3 rows no whole number.
  EXPECT_EQ(index.supportFloor(), 2);
  EXPECT_EQ(index.supportExactCount(), 2);
  EXPECT_EQ(index.countFloor(), 2);
  EXPECT_EQ(index.confidenceFloor(3), 2);
  EXPECT_EQ(index.confidenceExactCount(3), -1);
  EXPECT_EQ(index.confidenceFloor(1), 1);
  EXPECT_EQ(index.confidenceExactCount(5), 3);
  EXPECT_FALSE(index.allTables());

  // The scratch a Test borrows starts all 0.
  for (int t = 0; t < index.tupleCount(); ++t) EXPECT_EQ(index.countScratch()[t], 0);
}

INSTANTIATE_TEST_SUITE_P(Ways, WorkedExample, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<IndexCase>& info) {
                           return std::string(info.param.name);
                         });

// The same table written twice: once with small values, once with each
// column's values spread by a factor and shifted (a monotone map, so cells
// keep their order). The second takes wider codes in the matrix, wider
// collapse keys and item texts that are not cached; its report must be the
// first one's with every item's value mapped the same way.
struct SpreadCase {
  const char* name;
  int rows;
  int cats;                  // small values 0 .. cats-1 in every column
  int typical;               // one row in typical copies one of three rows
  std::vector<int> factor;   // per column
  std::vector<int> shift;    // per column
  const char* answers;       // antecedent, succedent, confidence, support
};

std::string spreadTable(const SpreadCase& c, bool spread, SeededRng rng) {
  int cols = static_cast<int>(c.factor.size());
  std::vector<std::vector<int>> proto(3, std::vector<int>(cols));
  for (auto& p : proto)
    for (int& v : p) v = rng.below(c.cats);
  std::string text = "T\n" + std::to_string(c.rows) + " " + std::to_string(cols) + "\n";
  for (int i = 0; i < c.rows; ++i) {
    const auto& p = proto[rng.below(3)];
    bool typical = rng.below(c.typical) == 0;
    for (int j = 0; j < cols; ++j) {
      // The first and the last row hold every column's extremes.
      int v = i == 0 ? 0 : i == c.rows - 1 ? c.cats - 1 : typical ? p[j] : rng.below(c.cats);
      if (spread) v = v * c.factor[j] + c.shift[j];
      text += std::to_string(v) + (j + 1 < cols ? " " : "\n");
    }
  }
  return text;
}

// Every "COLUMN[VALUE]" of a report with VALUE mapped as column COLUMN's.
std::string spreadReport(const std::string& report, const SpreadCase& c) {
  std::string out;
  std::size_t i = 0;
  while (i < report.size()) {
    std::size_t open = report.find('[', i);
    if (open == std::string::npos) break;
    std::size_t start = open;
    while (start > i && std::isdigit(static_cast<unsigned char>(report[start - 1]))) --start;
    std::size_t close = report.find(']', open);
    int column = std::stoi(report.substr(start, open - start)) - 1;
    long long v = std::stoll(report.substr(open + 1, close - open - 1));
    out += report.substr(i, open + 1 - i);
    out += std::to_string(v * c.factor[column] + c.shift[column]);
    i = close;
  }
  return out + report.substr(i);
}

TEST(CollapsePaths, SpreadValuesGiveTheSameRules) {
  const SpreadCase cases[] = {
      // Shorts in the matrix, 36-bit collapse keys, 3001 categories a
      // column: no item text cached.
      {"ShortsWideKeys", 600, 4, 3, {1000, 1000, 997}, {-3, 5, -1500}, "1 2\n3\n30\n2\n"},
      // Ints in the matrix (values past 16 bits), negative ones too.
      {"IntsNegative", 600, 5, 3, {700, 3, 2}, {100000, -200000, 7}, "1\n2 3\n20\n1\n"},
      // Rows that hardly repeat are kept as they are, with int codes.
      {"KeptRows", 140000, 1000, 60, {3, 1, 2}, {70000, 0, -5}, "1\n2\n5\n0.3\n"},
  };
  for (const SpreadCase& c : cases) {
    ScratchDir dir;
    std::string report[2];
    for (int spread = 0; spread < 2; ++spread) {
      dir.write("d.dat", spreadTable(c, spread == 1, SeededRng(c.rows)));
      Outcome r = runVidlo({"-t", "-d", dir / "d.dat", "-o", dir / "r.txt"}, c.answers, dir.path());
      ASSERT_EQ(r.status, 0) << c.name << " " << r.err;
      report[spread] = dir.read("r.txt");
    }
    EXPECT_NE(report[0].find("Jestlize"), std::string::npos) << c.name << ": no rules to compare";
    EXPECT_TRUE(spreadReport(report[0], c) == report[1]) << c.name;
  }
}

}  // namespace
