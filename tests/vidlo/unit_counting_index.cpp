// The counting index on the four rows of its own worked example, (A, S) =
// (0, 0), (0, 1), (0, 0), (1, 1), read only through what a Test reads: the
// groups, the entries each group counts into the succedent ranks, and the
// floors. The same rows are written with other value ranges so that each
// way of collapsing and of grouping the succedent side is the one used.
#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "CountingIndex.h"
#include "Parser.h"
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

  const CellGroups& ag = index.anteGroups();
  ASSERT_EQ(ag.groups, 2);
  EXPECT_EQ(ag.cell[0], 0);
  EXPECT_EQ(ag.cell[1], c.aOne);
  EXPECT_EQ(ag.weight[0], 3);
  EXPECT_EQ(ag.weight[1], 1);

  const CellGroups& sg = index.sukcGroups();
  ASSERT_EQ(sg.groups, 2);
  EXPECT_EQ(sg.cell[0], 0);
  EXPECT_EQ(sg.cell[1], c.sOne);
  EXPECT_EQ(sg.weight[0], 2);
  EXPECT_EQ(sg.weight[1], 2);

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

}  // namespace
