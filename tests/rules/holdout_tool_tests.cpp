// The path that tests rules on data they were not found in: vidlo-csv
// splits a table, vidlo mines one part, vidlo-rules counts the chosen rules
// again on the other (--holdout) and on the data they came from (--data).
// On tables of independent columns almost nothing may pass; planted
// associations must; every refused input has its message, status 255 and
// leaves nothing behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "SeededRng.h"
#include "TestSupport.h"

namespace {

const std::string kExamples = EXAMPLES_DIR;

// A csv table split as rows of named fields.
struct Table {
  std::vector<std::string> header;
  std::vector<std::vector<std::string>> rows;
  std::string field(std::size_t row, const std::string& name) const {
    for (std::size_t k = 0; k < header.size(); ++k)
      if (header[k] == name) return rows[row][k];
    ADD_FAILURE() << "no column " << name;
    return "";
  }
  double number(std::size_t row, const std::string& name) const {
    return std::stod(field(row, name));
  }
};

// Our csv output quotes no field of these tables, so a split at commas
// reads it.
Table parseCsv(const std::string& text) {
  Table t;
  std::istringstream in(text);
  std::string line;
  bool first = true;
  while (std::getline(in, line)) {
    std::vector<std::string> fields;
    std::size_t start = 0, comma;
    while ((comma = line.find(',', start)) != std::string::npos) {
      fields.push_back(line.substr(start, comma - start));
      start = comma + 1;
    }
    fields.push_back(line.substr(start));
    if (first)
      t.header = fields;
    else
      t.rows.push_back(fields);
    first = false;
  }
  return t;
}

// Splits base.csv in dir with vidlo-csv and mines base.dat with vidlo at
// the given answers (into base.txt).
void splitAndMine(const ScratchDir& dir, const std::string& fraction, const std::string& seed,
                  const std::string& answers) {
  Outcome csv = runIn(dir, VIDLO_CSV_BIN, {"--holdout", fraction, "--seed", seed, "t.csv", "t"});
  ASSERT_EQ(csv.status, 0) << csv.err;
  Outcome mine = runIn(dir, kVidloBinary, {"-t", "-d", "t.dat", "-p", "t.desc", "-o", "t.txt"}, answers);
  ASSERT_EQ(mine.status, 0) << mine.err;
}

// A table of independent uniform columns with levels a, b, c.
std::string independentCsv(uint64_t seed, int rows, int cols) {
  SeededRng rng(seed);
  std::string text;
  for (int c = 0; c < cols; ++c) text += (c ? ",c" : "c") + std::to_string(c + 1);
  text += "\n";
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c) {
      text += static_cast<char>('a' + rng.below(3));
      text += c + 1 < cols ? ',' : '\n';
    }
  return text;
}

// The family-wise error rate on data with nothing in it: the mining part
// yields many rules at low thresholds, and a seed where any of them passes
// on the holdout part is a false discovery. Holm over the rules evaluated
// keeps the rate at most 5 % (the one-sided exact test is conservative);
// the seeds are fixed, so the count is the same on every run: 3 of 100.
TEST(HoldoutPath, IndependentColumnsYieldAlmostNoDiscoveries) {
  int seedsWithDiscovery = 0;
  long minedRules = 0;
  const int seeds = 100;
  for (int seed = 1; seed <= seeds; ++seed) {
    ScratchDir dir;
    dir.write("t.csv", independentCsv(static_cast<uint64_t>(seed), 3000, 6));
    splitAndMine(dir, "0.5", std::to_string(seed), "1 2 3 4\n5 6\n30\n1\n");
    Outcome all = runIn(dir, VIDLO_RULES_BIN, {"-p", "t.desc", "-f", "csv", "t.txt"});
    ASSERT_EQ(all.status, 0) << all.err;
    minedRules += static_cast<long>(parseCsv(all.out).rows.size());
    Outcome held = runIn(dir, VIDLO_RULES_BIN,
                         {"-p", "t.desc", "--holdout", "t.holdout.dat", "--max-holdout-p", "0.05",
                          "-f", "csv", "t.txt"});
    ASSERT_EQ(held.status, 0) << held.err;
    if (!parseCsv(held.out).rows.empty()) ++seedsWithDiscovery;
  }
  EXPECT_GT(minedRules / seeds, 100) << "the mining data should yield many rules";
  EXPECT_LE(seedsWithDiscovery, seeds / 20) << "family-wise error rate above 5 %";
}

// Two planted rules in otherwise independent columns: c1=a makes c5=a
// likely, c2=b together with c3=b makes c6=c likely. Both pass on the
// holdout part, and the second is productive while its one-item parts
// are not what carries it.
TEST(HoldoutPath, PlantedAssociationsPass) {
  SeededRng rng(42);
  std::string text = "c1,c2,c3,c4,c5,c6\n";
  for (int r = 0; r < 3000; ++r) {
    char v[6];
    for (char& ch : v) ch = static_cast<char>('a' + rng.below(3));
    if (v[0] == 'a' && rng.chance(60)) v[4] = 'a';
    if (v[1] == 'b' && v[2] == 'b' && rng.chance(70)) v[5] = 'c';
    for (int c = 0; c < 6; ++c) {
      text += v[c];
      text += c < 5 ? ',' : '\n';
    }
  }
  ScratchDir dir;
  dir.write("t.csv", text);
  splitAndMine(dir, "0.4", "3", "1 2 3 4\n5 6\n50\n1\n");
  Outcome held = runIn(dir, VIDLO_RULES_BIN,
                       {"-p", "t.desc", "-c", "t.codes", "--data", "t.dat", "--productive",
                        "--holdout", "t.holdout.dat", "--max-holdout-p", "0.05", "-f", "csv",
                        "t.txt"});
  ASSERT_EQ(held.status, 0) << held.err;
  Table t = parseCsv(held.out);
  std::set<std::string> passed;
  for (std::size_t r = 0; r < t.rows.size(); ++r) {
    passed.insert(t.field(r, "antecedent") + " -> " + t.field(r, "succedent"));
    EXPECT_LE(t.number(r, "holdout_p_adjusted"), 0.05);
    EXPECT_LE(t.number(r, "productive_p"), 0.05);
  }
  EXPECT_EQ(passed.count("c1=a -> c5=a"), 1u) << held.out;
  EXPECT_EQ(passed.count("c2=b & c3=b -> c6=c"), 1u) << held.out;
  // Nothing else is in the table: everything that passes involves a
  // planted rule's items on both sides.
  for (const std::string& rule : passed)
    EXPECT_TRUE((rule.find("c1=a") != std::string::npos && rule.find("c5=a") != std::string::npos) ||
                (rule.find("c6=c") != std::string::npos))
        << rule;
}

// A split and a report of the shipped titanic table, shared by the
// option tests below.
class TitanicSplit : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.write("t.csv", readFile(kExamples + "/titanic.csv"));
    splitAndMine(dir_, "0.3", "1", "1 2 3\n4\n60\n1\n");
  }
  Outcome rules(std::vector<std::string> args) {
    args.push_back("t.txt");
    return runIn(dir_, VIDLO_RULES_BIN, args);
  }
  ScratchDir dir_;
};

TEST_F(TitanicSplit, ColumnsComeAfterTheOthersInOrder) {
  Outcome r = rules({"-p", "t.desc", "--data", "t.dat", "--holdout", "t.holdout.dat", "-f", "csv"});
  ASSERT_EQ(r.status, 0) << r.err;
  Table t = parseCsv(r.out);
  std::vector<std::string> tail(t.header.end() - 10, t.header.end());
  EXPECT_EQ(tail, std::vector<std::string>({"holdout_a", "holdout_b", "holdout_c", "holdout_d",
                                            "holdout_support", "holdout_confidence", "holdout_lift",
                                            "holdout_p_value", "holdout_p_adjusted",
                                            "productive_p"}));
  EXPECT_EQ(t.header[t.header.size() - 11], "log10_p_adjusted");
  ASSERT_FALSE(t.rows.empty());
  for (std::size_t row = 0; row < t.rows.size(); ++row) {
    double a = t.number(row, "holdout_a"), b = t.number(row, "holdout_b"),
           c = t.number(row, "holdout_c"), d = t.number(row, "holdout_d");
    EXPECT_EQ(a + b + c + d, 660);  // round(0.3 x 2201)
    EXPECT_NEAR(t.number(row, "holdout_confidence"), a / (a + b), 1e-12);
    EXPECT_NEAR(t.number(row, "holdout_support"), a / 660, 1e-12);
    EXPECT_NEAR(t.number(row, "holdout_lift"), a * 660 / ((a + b) * (a + c)), 1e-9);
  }
  // Without the options the columns are absent.
  Outcome plain = rules({"-p", "t.desc", "-f", "csv"});
  EXPECT_EQ(parseCsv(plain.out).header.back(), "log10_p_adjusted");
  // The text table shows the three that matter for reading.
  Outcome text = rules({"-p", "t.desc", "--data", "t.dat", "--holdout", "t.holdout.dat"});
  std::string header = text.out.substr(0, text.out.find('\n'));
  EXPECT_NE(header.find("p_adjusted  holdout_confidence  holdout_p_adjusted  productive_p"),
            std::string::npos)
      << header;
}

// The mining data counted as holdout data gives the report's own cells,
// and the adjustment runs over exactly the rules evaluated: with --top 3,
// Holm multiplies the smallest p value by 3, not by the report's size.
TEST_F(TitanicSplit, HoldoutIsAdjustedOverTheRulesEvaluated) {
  Outcome r = rules({"-p", "t.desc", "--holdout", "t.dat", "-s", "p", "--top", "3", "-f", "csv"});
  ASSERT_EQ(r.status, 0) << r.err;
  Table t = parseCsv(r.out);
  ASSERT_EQ(t.rows.size(), 3u);
  for (std::size_t row = 0; row < 3; ++row)
    for (const char* cell : {"a", "b", "c", "d"})
      EXPECT_EQ(t.field(row, std::string("holdout_") + cell), t.field(row, cell));
  EXPECT_DOUBLE_EQ(t.number(0, "holdout_p_value"), t.number(0, "p_value"));
  double p = t.number(0, "holdout_p_value");
  EXPECT_NEAR(t.number(0, "holdout_p_adjusted"), std::min(1.0, 3 * p), 3 * p * 1e-12);
}

// --productive keeps exactly the rules whose productive_p is at most the
// level, and --max-holdout-p those whose holdout_p_adjusted is.
TEST_F(TitanicSplit, FiltersKeepExactlyTheRulesAtTheirLevel) {
  Outcome all = rules({"-p", "t.desc", "--data", "t.dat", "--holdout", "t.holdout.dat", "-f", "csv", "-s", "order"});
  ASSERT_EQ(all.status, 0) << all.err;
  Table t = parseCsv(all.out);
  struct Case {
    std::vector<std::string> args;
    const char* column;
    double level;
  };
  // Holdout p values of a filter run are adjusted over the rules evaluated,
  // which differ between runs with and without --productive; only the
  // --max-holdout-p case compares them to the run without it.
  const Case cases[] = {
      {{"--productive"}, "productive_p", 0.05},
      {{"--productive", "--alpha", "0.001"}, "productive_p", 0.001},
      {{"--max-holdout-p", "1e-6"}, "holdout_p_adjusted", 1e-6},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"-p", "t.desc", "--data", "t.dat", "--holdout", "t.holdout.dat",
                                     "-f", "csv", "-s", "order"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    Outcome r = rules(args);
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> want, got;
    for (std::size_t row = 0; row < t.rows.size(); ++row)
      if (t.number(row, c.column) <= c.level) want.push_back(t.field(row, "rule"));
    Table f = parseCsv(r.out);
    for (std::size_t row = 0; row < f.rows.size(); ++row) got.push_back(f.field(row, "rule"));
    EXPECT_EQ(got, want) << c.args.back();
    EXPECT_LT(want.size(), t.rows.size()) << c.args.back() << ": the level should drop some rules";
  }
}

TEST_F(TitanicSplit, BadInputsAreRefusedAndNothingIsWritten) {
  dir_.write("three.dat", "x\n2 3\n1 1 1\n2 2 2\n");
  std::string holdout = dir_.read("t.holdout.dat");
  // The holdout part with one code beyond the codebook's range of Class.
  std::string wide = holdout;
  wide.replace(wide.find('\n', wide.find('\n') + 1) + 1, 1, "7");
  dir_.write("wide.dat", wide);
  // The holdout part cut after (or inside) its last value, with no line
  // end, and with a row beyond the rows it declares.
  std::string cut = holdout.substr(0, holdout.size() - 1);
  dir_.write("cut.dat", cut);
  dir_.write("long.dat", holdout + "1 1 1 1\n");
  const std::string rows = holdout.substr(holdout.find('\n') + 1,
                                          holdout.find(' ', holdout.find('\n')) - holdout.find('\n') - 1);
  // The report with descriptions but read without -p or -c.
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string err;
  };
  const std::string dir = dir_.path() + "/";
  const Case cases[] = {
      {"--max-holdout-p without --holdout", {"-p", "t.desc", "--max-holdout-p", "0.05"},
       "Parametr --max-holdout-p lze pouzit jen s parametrem --holdout\n"},
      {"--productive without --data", {"-p", "t.desc", "--productive"},
       "Parametr --productive lze pouzit jen s parametrem --data\n"},
      {"--alpha without --productive", {"-p", "t.desc", "--data", "t.dat", "--alpha", "0.01"},
       "Parametr --alpha lze pouzit jen s parametrem --productive\n"},
      {"--alpha beyond 1", {"-p", "t.desc", "--data", "t.dat", "--productive", "--alpha", "2"},
       "Neplatna hodnota 2 parametru --alpha (cislo od 0 do 1)\n"},
      {"--max-holdout-p no number", {"--holdout", "t.holdout.dat", "--max-holdout-p", "x"},
       "Neplatna hodnota x parametru --max-holdout-p (cislo)\n"},
      {"--data another file", {"-p", "t.desc", "--data", "t.holdout.dat"},
       "Soubor s daty t.holdout.dat neodpovida zprave: pravidlo 1 (radek 2) ma v datech a b c d = "},
      {"--data missing", {"-p", "t.desc", "--data", "none.dat"},
       "Nelze otevrit soubor s daty none.dat\n"},
      {"--holdout with other columns", {"-p", "t.desc", "--holdout", "three.dat"},
       "Soubor s daty three.dat ma 3 sloupcu, zprava jich ma 4\n"},
      {"--holdout with a code beyond the codebook",
       {"-p", "t.desc", "-c", "t.codes", "--holdout", "wide.dat"},
       "Soubor s daty wide.dat: sloupec 1 ma kod 7 mimo rozsah 1 az 4 v ciselniku\n"},
      {"--holdout with a code beyond the mining data",
       {"-p", "t.desc", "--data", "t.dat", "--holdout", "wide.dat"},
       "Soubor s daty wide.dat: sloupec 1 ma kod 7 mimo rozsah 1 az 4 v datech, ze kterych zprava "
       "vznikla\n"},
      {"--holdout cut after its last value", {"-p", "t.desc", "--holdout", "cut.dat"},
       "Chyba v souboru s daty cut.dat: soubor je useknuty: za posledni hodnotou chybi konec "
       "radku\n"},
      {"--data with a row beyond those declared", {"-p", "t.desc", "--data", "long.dat"},
       "Chyba v souboru s daty long.dat: za " + rows +
           " radky dat, ktere soubor uvadi, nasleduji dalsi hodnoty\n"},
      {"items named by descriptions, no -p", {"--holdout", "t.holdout.dat"},
       "Chyba v souboru s pravidly na radku 2: u polozky Class neni znamo cislo sloupce, ktere "
       "--data a --holdout potrebuji (zadejte -p)\n"},
      {"-o naming the data file", {"-p", "t.desc", "--holdout", "t.holdout.dat", "-o", "t.holdout.dat"},
       "Vystupni soubor t.holdout.dat je totozny se vstupnim souborem\n"},
  };
  std::set<std::string> before = filesIn(dir_.path());
  for (const Case& c : cases) {
    std::vector<std::string> args = c.args;
    if (std::find(args.begin(), args.end(), "-o") == args.end()) {
      args.push_back("-o");
      args.push_back("out.csv");
    }
    Outcome r = rules(args);
    EXPECT_EQ(r.status, 255) << c.what;
    EXPECT_EQ(r.err.compare(0, c.err.size(), c.err), 0) << c.what << ": " << r.err;
    EXPECT_EQ(r.out, "") << c.what;
    EXPECT_EQ(filesIn(dir_.path()), before) << c.what;
  }
  EXPECT_EQ(dir_.read("t.holdout.dat"), holdout);
}

// What a data file declares takes no memory before it is shown to fit:
// under a data cap of 64 MB, a 22-byte pipe that declares 500,000,000 rows
// is refused at its missing second row, a 24-byte one that declares
// 500,000,000 columns for a report of column numbers at its missing third
// value, and a 10 MB file of 1 row x 5,000,000 columns at its column count,
// not with the memory message. Data
// that do need more than the cap (those columns for a report of column
// numbers, which cannot say how many the table has, under a cap of 32 MB)
// end with the memory message. (The address sanitizer cannot run under a data cap.)
TEST_F(TitanicSplit, DeclaredSizesTakeNoMemoryBeforeTheyAreShown) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "no data cap under the address sanitizer";
#endif
  std::string wide = "wide\n1 5000000\n";
  for (int k = 0; k < 5000000; ++k) wide += "1 ";
  wide += "\n";
  dir_.write("wide.dat", wide);
  const struct {
    const char* what;
    std::string script, err;
  } cases[] = {
      {"a pipe", "printf 't\\n500000000 4\\n1 1 1 1\\n' | \"$0\" -p t.desc --holdout /dev/stdin t.txt",
       "Chyba v souboru s daty /dev/stdin: radek dat 2, sloupec 1: chybi hodnota nebo neni cele "
       "cislo\n"},
      {"a wide file", "\"$0\" -p t.desc --holdout wide.dat t.txt",
       "Soubor s daty wide.dat ma 5000000 sloupcu, zprava jich ma 4\n"},
      {"a wide file beyond the cap", "ulimit -d 32768 && \"$0\" --holdout wide.dat coded.txt",
       "Chyba v souboru s daty wide.dat: nedostatek pameti pro 1 radku\n"},
      {"a pipe declaring columns for a report of column numbers",
       "printf 't\\n1 500000000\\n1 1\\n' | \"$0\" --holdout /dev/stdin coded.txt",
       "Chyba v souboru s daty /dev/stdin: radek dat 1, sloupec 3: chybi hodnota nebo neni cele "
       "cislo\n"},
  };
  Outcome coded = runIn(dir_, kVidloBinary, {"-t", "-d", "t.dat", "-o", "coded.txt"}, "1 2 3\n4\n60\n1\n");
  ASSERT_EQ(coded.status, 0) << coded.err;
  for (const auto& c : cases) {
    Outcome r = runIn(dir_, "/bin/bash", {"-c", "ulimit -d 65536 && " + c.script, VIDLO_RULES_BIN});
    EXPECT_EQ(r.status, 255) << c.what;
    EXPECT_EQ(r.err, c.err) << c.what;
    EXPECT_EQ(r.out, "") << c.what;
  }
}

}  // namespace

namespace {

// productive_p tests a rule against all 2^k - 1 generalisations: exact up
// to 16 antecedent items, and a longer antecedent refuses the run rather
// than being tested against some of them.
TEST(ProductiveBound, SixteenItemsAreTestedSeventeenRefused) {
  ScratchDir dir;
  std::string row;
  for (int c = 0; c < 18; ++c) row += c ? " 1" : "1";
  dir.write("t.dat", "all ones\n2 18\n" + row + "\n" + row + "\n");
  auto report = [](int items) {
    std::string text = "\nJestlize ";
    for (int c = 1; c <= items; ++c) text += std::to_string(c) + "[1] " + (c < items ? "a " : "");
    return text + "potom 18[1] \nSe spolehlivosti 100.00% a podporou 100.00%\n\t2 0\n\t0 0\n";
  };
  dir.write("16.txt", report(16));
  dir.write("17.txt", report(17));
  Outcome ok = runIn(dir, VIDLO_RULES_BIN, {"-f", "csv", "--data", "t.dat", "16.txt"});
  EXPECT_EQ(ok.status, 0) << ok.err;
  EXPECT_EQ(ok.err, "");
  Outcome refused = runIn(dir, VIDLO_RULES_BIN, {"--data", "t.dat", "-o", "out.txt", "17.txt"});
  EXPECT_EQ(refused.status, 255);
  EXPECT_EQ(refused.err,
            "Pravidlo 1 (radek 2) ma v antecedentu 17 polozek: productive_p (--data) se pocita "
            "nejvyse pro 16\n");
  EXPECT_EQ(refused.out, "");
  EXPECT_FALSE(fileExists(dir / "out.txt"));
}

}  // namespace
