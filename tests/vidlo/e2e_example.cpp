// Whole runs on the bundled Titanic table, compared with reports checked by
// hand against counts of the table (for example "Class[1] a Sex[2] potom
// Survived[2]": 141 of the 145 first-class women survived, 97.24 %, and they
// are 6.41 % of the 2201 passengers).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RunVidlo.h"

namespace {

std::string source(const std::string& relative) {
  return readFile(std::string(VIDLO_SOURCE_DIR) + "/" + relative);
}

struct Case {
  std::vector<std::string> options;
  std::string answers;
  std::string golden;
  std::string out;
};

TEST(Example, TitanicReportsMatchTheCheckedOnes) {
  const std::string listing = "Tabulka ma tyto sloupce:\n  1  -  Class\n  2  -  Sex\n  3  -  Age\n  4  -  Survived\n";
  const std::string q = "Zadejte sloupce antecedentu (1-4):Zadejte sloupce sukcedentu (1-4):";
  const std::string t =
      "Zadejte minimalni spolehlivost nalezenych asociaci (v procentech): "
      "Zadejte minimalni podporu nalezenych asociaci (v procentech): ";
  const std::vector<Case> cases = {
      {{"-p", "titanic.desc", "-t"}, "1 2 3\n4\n60\n5\n", "tests/vidlo/golden/titanic-desc-tables-60-5.txt",
       listing + q + t},
      // An empty succedent answer is asked again; then every rule at 0 %.
      {{}, "4 3 2\n\n1\n0\n0\n", "tests/vidlo/golden/titanic-all-0-0.txt",
       q + "Zadejte sloupce sukcedentu (1-4):" + t},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    dir.write("titanic.dat", source("examples/titanic.dat"));
    dir.write("titanic.desc", source("examples/titanic.desc"));
    std::vector<std::string> args = {"-d", "titanic.dat", "-o", "report.txt"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    Outcome r = runVidlo(args, c.answers, dir.path());
    EXPECT_EQ(r.status, 0) << c.golden;
    EXPECT_EQ(r.out, c.out) << c.golden;
    EXPECT_EQ(dir.read("report.txt"), source(c.golden)) << c.golden;
  }
}

}  // namespace
