// Runs of the real vidlo-rules binary on a report large enough that its
// steps run on several threads: every format, sort and selection gives the
// bytes of a one-thread run.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SeededRng.h"
#include "TestSupport.h"

namespace {

// A report of 112,224 rules (11 MB) mined by vidlo from 150 random rows of
// seven columns of six levels: antecedents 1-5, succedents 6-7, every rule.
// More than one piece of every parallel step, the sorts included.
std::string mineLargeReport(const ScratchDir& dir) {
  SeededRng rng(5);
  std::string table = "random\n150 7\n";
  for (int row = 0; row < 150; ++row) {
    for (int col = 0; col < 7; ++col) table += std::to_string(rng.range(1, 6)) + (col < 6 ? " " : "\n");
  }
  dir.write("t.dat", table);
  Invocation mine;
  mine.args = {"-t", "-d", dir / "t.dat", "-o", dir / "t.txt"};
  mine.input = "1 2 3 4 5\n6 7\n0\n0\n";
  Outcome mined = runProgram(mine, dir);
  EXPECT_EQ(mined.status, 0) << mined.err;
  return dir / "t.txt";
}

Outcome runRules(const ScratchDir& dir, const std::vector<std::string>& args, int threads) {
  Invocation run;
  run.binary = VIDLO_RULES_BIN;
  run.args = args;
  run.env = {"VIDLO_THREADS=" + std::to_string(threads)};
  run.workDir = dir.path();
  return runProgram(run, dir);
}

TEST(RulesThreads, EveryFormatIsTheOneThreadOutput) {
  ScratchDir dir;
  const std::string report = mineLargeReport(dir);
  const std::vector<std::vector<std::string>> cases = {
      {"-f", "csv"},
      {"-f", "tsv", "-s", "order"},
      {"-f", "json", "-s", "p", "--adjust", "bh"},
      {"-f", "markdown", "-s", "confidence", "--top", "5000"},
      {"-s", "support", "--min-lift", "1.5"},
      {"-f", "csv", "--non-redundant", "-s", "leverage", "--adjust", "holm"},
      {"-f", "html", "-s", "conviction"},
  };
  for (std::vector<std::string> args : cases) {
    args.push_back(report);
    Outcome one = runRules(dir, args, 1);
    ASSERT_EQ(one.status, 0) << args[1] << one.err;
    ASSERT_GT(one.out.size(), 100000u) << args[1];
    for (int threads : {3, 16}) {
      Outcome many = runRules(dir, args, threads);
      EXPECT_EQ(many.status, 0) << args[1];
      EXPECT_EQ(many.err, one.err) << args[1];
      EXPECT_TRUE(many.out == one.out) << args[1] << " with " << threads << " threads";
    }
  }
}

}  // namespace
