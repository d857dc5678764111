// Numeric columns in vidlo-csv: the arithmetic of the bins in-process, then
// runs of the real binary on small tables, one case per way a value can
// fall (on an edge, among ties, missing, alone, negative, decimal), and
// every refused column option with nothing written.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "Binning.h"
#include "NumberText.h"
#include "TestSupport.h"

namespace {

// ---- The arithmetic -------------------------------------------------------

TEST(Binning, ReadsNumbersInEveryFormAnalystsWrite) {
  struct Case {
    std::string text;
    bool ok;
    double value;
    bool fraction;
  };
  const Case cases[] = {
      {"0", true, 0, false},          {"12", true, 12, false},
      {"-3.25", true, -3.25, true},   {"0.50", true, 0.5, true},
      {"12345678901", true, 12345678901.0, false},
      // as Stata and SPSS export them, and what spreadsheets write
      {".5", true, 0.5, true},        {"-.5", true, -0.5, true},
      {"5.", true, 5, true},          {"+1", true, 1, false},
      {"+.25", true, 0.25, true},     {"1e5", true, 100000, true},
      {"2.5E-3", true, 0.0025, true}, {"-1.5e+2", true, -150, true},
      {"0e0", true, 0, true},
      // integers with a leading zero are codes (postal codes), not numbers
      {"007", false, 0, false},       {"01.5", false, 0, false},
      {"-007", false, 0, false},      {"00", false, 0, false},
      {".", false, 0, false},         {"-.", false, 0, false},
      {"+", false, 0, false},         {"e5", false, 0, false},
      {"1e", false, 0, false},        {"1e+", false, 0, false},
      {"1e5.5", false, 0, false},     {".e1", false, 0, false},
      {" 1", false, 0, false},        {"1 ", false, 0, false},
      {"-", false, 0, false},         {"", false, 0, false},
      {"1,5", false, 0, false},       {"--1", false, 0, false},
      {"+-1", false, 0, false},       {"1..5", false, 0, false},
      {"nan", false, 0, false},       {"inf", false, 0, false},
      {"0x10", false, 0, false},      {"1e400", false, 0, false},
      {std::string(400, '9'), false, 0, false},  // beyond any double
  };
  for (const Case& c : cases) {
    double v = -99;
    bool fraction = false;
    EXPECT_EQ(parseNumber(c.text, v, fraction), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(v, c.value) << c.text;
      EXPECT_EQ(fraction, c.fraction) << c.text;
    }
  }
  // Minus zero is zero, so that both print alike.
  double v;
  bool fraction;
  ASSERT_TRUE(parseNumber("-0.0", v, fraction));
  EXPECT_FALSE(std::signbit(v));
}

TEST(Binning, WritesTheShortestFormThatReadsBack) {
  EXPECT_EQ(shortestDouble(0.1), "0.1");
  EXPECT_EQ(shortestDouble(0.1 + 0.2), "0.30000000000000004");
  EXPECT_EQ(shortestDouble(1.0 / 3), "0.3333333333333333");
  EXPECT_EQ(shortestDouble(-2.5), "-2.5");
  EXPECT_EQ(shortestDouble(18424), "18424");
  EXPECT_EQ(shortestDouble(100000), "1e+05");  // shorter than 100000
  EXPECT_EQ(shortestDouble(12345678901.0), "12345678901");
}

using Counts = std::vector<std::pair<double, std::size_t>>;

TEST(Binning, EqualFrequencyEdgesSitAtSortedPositions) {
  struct Case {
    Counts counts;
    int k;
    std::vector<double> edges;
  };
  const Case cases[] = {
      // 1..8 in quarters: positions 2, 4, 6
      {{{1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {6, 1}, {7, 1}, {8, 1}}, 4, {3, 5, 7}},
      // 10 values in 3: positions 3 and 6
      {{{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {6, 1}, {7, 1}, {8, 1}, {9, 1}}, 3, {3, 6}},
      // ties on the smallest value drop the first starts
      {{{1, 5}, {2, 1}, {3, 1}, {4, 1}}, 4, {3}},
      // ties in the middle merge two starts
      {{{1, 2}, {2, 4}, {3, 2}}, 4, {2, 3}},
      // more bins than values: every value starts its own bin
      {{{-1, 1}, {0.5, 1}, {7, 1}}, 10000, {0.5, 7}},
      // one distinct value: one bin
      {{{4, 9}}, 4, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(equalFrequencyEdges(c.counts, c.k), c.edges);
}

TEST(Binning, EqualWidthEdgesNeverDivideANullRange) {
  EXPECT_EQ(equalWidthEdges(0, 100, 4), (std::vector<double>{25, 50, 75}));
  EXPECT_EQ(equalWidthEdges(-10, 10, 4), (std::vector<double>{-5, 0, 5}));
  EXPECT_EQ(equalWidthEdges(1, 2, 10),
            (std::vector<double>{1.1, 1.2, 1.3, 1.4, 1.5, 1.6, 1.7, 1.8, 1.9}));
  EXPECT_EQ(equalWidthEdges(7, 7, 3), std::vector<double>{});
  // A range beyond the largest double still gives finite edges.
  EXPECT_EQ(equalWidthEdges(-1e308, 1e308, 4), (std::vector<double>{-5e307, 0, 5e307}));
  // A range of one unit in the last place: the edges that rounding puts on
  // the ends or on each other are dropped, the rest ascend within the range.
  double lo = 1, hi = std::nextafter(1.0, 2.0);
  std::vector<double> edges = equalWidthEdges(lo, hi, 4);
  EXPECT_LE(edges.size(), 1u);
  for (double e : edges) {
    EXPECT_GT(e, lo);
    EXPECT_LE(e, hi);
  }
}

TEST(Binning, AValueOnAnEdgeStartsTheNextBin) {
  std::vector<double> edges = {-5, 0, 5};
  EXPECT_EQ(binOf(edges, -10), 1);
  EXPECT_EQ(binOf(edges, -5.000001), 1);
  EXPECT_EQ(binOf(edges, -5), 2);
  EXPECT_EQ(binOf(edges, 0), 3);
  EXPECT_EQ(binOf(edges, 4.999), 3);
  EXPECT_EQ(binOf(edges, 5), 4);
  EXPECT_EQ(binOf({}, 3), 1);
}

// An edge reads as the decimal of fewest significant digits that still
// separates the values on its two sides, nearest to the middle of the gap;
// the texts read back into the gap, which is all the bins depend on.
TEST(Binning, EdgesReadAsTheShortestSeparatingDecimal) {
  struct Case {
    double below, above;
    const char* text;
  };
  const Case cases[] = {
      {22, 28, "25"},                    // not 25.0, not 20 or 30 (outside)
      {10.3, 10.57626, "10.4"},          // 10.5 is as short but farther from the middle
      {0.0434783, 0.7272727, "0.4"},
      {10.438130000000001, 11.209465, "11"},
      {8, 12, "10"},                     // 9 is as short; 10 is nearer the middle
      {2, 5, "3"},                       // 3 and 4 as near: the lower
      {1, 2, "2"},                       // the upper value itself separates
      {0, 1, "1"},                       // whole sides, whole edge: not 0.5
      {-3, 5, "0"},                      // zero is shortest of all
      {-28, -22, "-25"},
      {1e308, 1.7e308, "1.3e308"},       // at the top of the doubles, nothing overflows
      {1.5e-7, 2.5e-7, "2e-7"},
      {99999.5, 100000, "100000"},
      {0.1, std::nextafter(0.1, 1.0), "0.10000000000000002"},
  };
  for (const Case& c : cases) {
    std::string text = separatingDecimal(c.below, c.above);
    EXPECT_EQ(text, c.text) << c.below << " " << c.above;
    double v = std::strtod(text.c_str(), nullptr);
    EXPECT_GT(v, c.below) << text;
    EXPECT_LE(v, c.above) << text;
  }
}

TEST(Binning, LabelsAreOpenAtBothEnds) {
  struct Case {
    const char* what;
    std::vector<double> values, edges;
    std::vector<std::string> given, labels;
  };
  const Case cases[] = {
      {"three edges", {-10, -7, -5, -1, 0, 2, 5, 10}, {-5, 0, 5}, {}, {"<-6", "[-6,0)", "[0,3)", ">=3"}},
      {"a user's cut points as written", {1, 3, 9}, {2, 5}, {"2.0", "5"}, {"<2.0", "[2.0,5)", ">=5"}},
      {"empty bins keep their own edges", {0, 10}, {2.5, 5, 7.5}, {}, {"<2.5", "[2.5,5)", "[5,7.5)", ">=7.5"}},
      {"one bin", {7}, {}, {}, {"[7,7]"}},
  };
  for (const Case& c : cases) EXPECT_EQ(binLabels(c.values, c.edges, c.given), c.labels) << c.what;
}

// ---- Runs of vidlo-csv ----------------------------------------------------

std::string repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

Outcome runCsvTool(const std::vector<std::string>& args, const ScratchDir& dir) {
  return runIn(dir, VIDLO_CSV_BIN, args);
}

const std::string kCodesHeader =
    "# out.dat codebook (TAB-separated): column number, column name, code, level, missing mark\n";

struct BinCase {
  const char* what;
  std::string csv;
  std::vector<std::string> options;
  std::string dat;      // after the title line
  std::string codes;    // after the comment line
  std::string summary;  // standard error
};

TEST(VidloCsvBins, CodesNumericColumnsExactly) {
  const BinCase cases[] = {
      {"equal frequency: quarters at sorted positions 2, 4, 6 of eight values",
       "v\n5\n1\n8\n3\n2\n7\n4\n6\n",
       {"-q", "v=4"},
       "8 1\n3\n1\n4\n2\n1\n4\n2\n3\n",
       "1\tv\t1\t<3\n1\tv\t2\t[3,5)\n1\tv\t3\t[5,7)\n1\tv\t4\t>=7\n",
       "v: intervaly se stejnym poctem hodnot (-q 4), kategorii 4, chybejicich 0\n"},
      {"a value that fills the bin boundaries gets a bin of its own, the rest share the others",
       "v\n1\n1\n1\n1\n1\n2\n3\n4\n",
       {"-q", "v=4"},
       "8 1\n1\n1\n1\n1\n1\n2\n3\n4\n",
       "1\tv\t1\t<2\n1\tv\t2\t[2,3)\n1\tv\t3\t[3,4)\n1\tv\t4\t>=4\n",
       "v: intervaly se stejnym poctem hodnot (-q 4, hodnota 1 ve vlastnim intervalu), kategorii 4, "
       "chybejicich 0\n"},
      {"a dominant zero below decimals: its own bin, the others split above it",
       "Ba\n0\n0\n0.0\n0\n0\n0\n1.5\n2\n3.5\n",
       {"-q", "Ba=4"},
       "9 1\n1\n1\n1\n1\n1\n1\n2\n3\n4\n",
       "1\tBa\t1\t<0.7\n1\tBa\t2\t[0.7,2)\n1\tBa\t3\t[2,3)\n1\tBa\t4\t>=3\n",
       "Ba: intervaly se stejnym poctem hodnot (-q 4, hodnota 0 ve vlastnim intervalu), kategorii 4, "
       "chybejicich 0\n"},
      {"ties that still leave fewer bins than asked: the summary says so",
       "v\n1\n1\n1\n1\n1\n1\n1\n2\n",
       {"-q", "v=4"},
       "8 1\n1\n1\n1\n1\n1\n1\n1\n2\n",
       "1\tv\t1\t<2\n1\tv\t2\t>=2\n",
       "v: intervaly se stejnym poctem hodnot (-q 4, hodnota 1 ve vlastnim intervalu, kvuli shodnym "
       "hodnotam jen 2), kategorii 2, chybejicich 0\n"},
      {"a decimal column gets four equal-frequency bins; missing values keep 0 and ?",
       "x,t\n0.5,a\n?,b\n-1.25,a\n,b\n2,a\n3.75,b\n",
       {},
       "6 2\n2 1\n0 2\n1 1\n0 2\n3 1\n4 2\n",
       "1\tx\t0\t?\tmissing\n1\tx\t1\t<0\n1\tx\t2\t[0,1)\n1\tx\t3\t[1,3)\n1\tx\t4\t>=3\n"
       "2\tt\t1\ta\n2\tt\t2\tb\n",
       "x: intervaly se stejnym poctem hodnot (-q 4, vychozi pro desetinna cisla), kategorii 4, "
       "chybejicich 2\nt: urovne, kategorii 2, chybejicich 0\n"},
      {"equal width over negative numbers; a value on an edge starts the next bin",
       "v\n-10\n-5\n0\n4.9999\n5\n10\n",
       {"-w", "v=4"},
       "6 1\n1\n2\n3\n3\n4\n4\n",
       "1\tv\t1\t<-8\n1\tv\t2\t[-8,0)\n1\tv\t3\t[0,5)\n1\tv\t4\t>=5\n",
       "v: intervaly stejne sirky (-w 4), kategorii 4, chybejicich 0\n"},
      {"one distinct value makes one bin, whichever method",
       "a,b\n7,-2.5\n7,-2.5\n?,-2.5\n",
       {"-w", "a=3", "-q", "b=2"},
       "3 2\n1 1\n1 1\n0 1\n",
       "1\ta\t0\t?\tmissing\n1\ta\t1\t[7,7]\n2\tb\t1\t[-2.5,-2.5]\n",
       "a: intervaly stejne sirky (-w 3, kvuli shodnym hodnotam jen 1), kategorii 1, chybejicich 1; "
       "jedina kategorie, do pravidel nic neprida\n"
       "b: intervaly se stejnym poctem hodnot (-q 2, kvuli shodnym hodnotam jen 1), kategorii 1, "
       "chybejicich 0; jedina kategorie, do pravidel nic neprida\n"},
      {"cut points: the largest value may be one, its bin then holds only it",
       "v\n0.1\n0.2\n0.3\n0.25\n",
       {"-c", "v=0.2,0.3"},
       "4 1\n1\n2\n3\n2\n",
       "1\tv\t1\t<0.2\n1\tv\t2\t[0.2,0.3)\n1\tv\t3\t>=0.3\n",
       "v: intervaly podle hranic (-c), kategorii 3, chybejicich 0\n"},
      {"cut points on an integer column; an empty bin is still listed",
       "age\n19\n75\n30\n64\n",
       {"-c", "age=25,40,50,65"},
       "4 1\n1\n5\n2\n4\n",
       "1\tage\t1\t<25\n1\tage\t2\t[25,40)\n1\tage\t3\t[40,50)\n1\tage\t4\t[50,65)\n"
       "1\tage\t5\t>=65\n",
       "age: intervaly podle hranic (-c), kategorii 5, chybejicich 0\n"},
      {"edges with an empty bin between them keep the shortest form that reads back",
       "v\n0\n1\n",
       {"-w", "v=3"},
       "2 1\n1\n3\n",
       "1\tv\t1\t<0.3333333333333333\n1\tv\t2\t[0.3333333333333333,0.6666666666666666)\n"
       "1\tv\t3\t>=0.6666666666666666\n",
       "v: intervaly stejne sirky (-w 3), kategorii 3, chybejicich 0\n"},
      {"1.5 and 1.50 are one number; integers beyond 32 bits can be binned",
       "d,big\n1.5,12345678901\n1.50,1\n2,2\n",
       {"-q", "big=2"},
       "3 2\n1 2\n1 1\n2 2\n",
       "1\td\t1\t<2\n1\td\t2\t>=2\n2\tbig\t1\t<2\n2\tbig\t2\t>=2\n",
       "d: intervaly se stejnym poctem hodnot (-q 4, vychozi pro desetinna cisla, kvuli shodnym "
       "hodnotam jen 2), kategorii 2, chybejicich 0\n"
       "big: intervaly se stejnym poctem hodnot (-q 2), kategorii 2, chybejicich 0\n"},
      {"a supervised cut between values beyond half the largest double makes two proper bins",
       "v,c\n" + repeat("1e308,A\n", 20) + repeat("1.7e308,B\n", 20),
       {"-m", "v=c"},
       "40 2\n" + repeat("1 1\n", 20) + repeat("2 2\n", 20),
       "1\tv\t1\t<1.3e308\n1\tv\t2\t>=1.3e308\n2\tc\t1\tA\n2\tc\t2\tB\n",
       "v: intervaly oddelujici urovne sloupce c (-m), kategorii 2, chybejicich 0\n"
       "c: urovne, kategorii 2, chybejicich 0\n"},
      {"-l codes integers 1..k by value, missing 0; -x leaves a column out",
       "n,gone,t\n10,x,a\n-3,y,b\n?,z,a\n10,x,b\n7,y,a\n",
       {"-l", "n", "-x", "gone"},
       "5 2\n3 1\n1 2\n0 1\n3 2\n2 1\n",
       "1\tn\t0\t?\tmissing\n1\tn\t1\t-3\n1\tn\t2\t7\n1\tn\t3\t10\n2\tt\t1\ta\n2\tt\t2\tb\n",
       "n: cela cisla jako kody 1..k (-l), kategorii 3, chybejicich 1\ngone: vynechan (-x)\n"
       "t: urovne, kategorii 2, chybejicich 0\n"},
      {"a header name with = is split at the last =; -x keeps a decimal column out of the bins",
       "a=b,m\n1,0.5\n2,0.7\n3,0.9\n4,1.1\n",
       {"-q", "a=b=2", "-x", "m"},
       "4 1\n1\n1\n2\n2\n",
       "1\ta=b\t1\t<3\n1\ta=b\t2\t>=3\n",
       "a=b: intervaly se stejnym poctem hodnot (-q 2), kategorii 2, chybejicich 0\nm: vynechan (-x)\n"},
  };
  for (const BinCase& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    dir.write("in.csv", c.csv);
    std::vector<std::string> args = c.options;
    args.push_back("in.csv");
    args.push_back("out");
    Outcome r = runCsvTool(args, dir);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    // The line on the separator comes first (its forms are tested with the reading).
    std::size_t first = r.err.find('\n') + 1;
    EXPECT_EQ(r.err.substr(0, 15), "Oddelovac poli ");
    EXPECT_EQ(r.err.substr(first), c.summary);
    EXPECT_EQ(dir.read("out.dat"), "in.csv\n" + c.dat);
    EXPECT_EQ(dir.read("out.codes"), kCodesHeader + c.codes);
  }
}

struct RefusedCase {
  std::string csv;
  std::vector<std::string> options;
  std::string err;
};

TEST(VidloCsvBins, RefusesBadColumnOptionsAndWritesNothing) {
  const std::string csv = "v,name,x\n1,a,0.5\n8,b,1.5\n4,c,2\n";
  const RefusedCase cases[] = {
      // a column the header does not have
      // ... with the nearest header names: case and quotes do not count
      {csv, {"-q", "nope=4"}, "Sloupec nope neexistuje (mozna jste mysleli name)\n"},
      {csv, {"-x", "V"}, "Sloupec V neexistuje (mozna jste mysleli v)\n"},
      {csv, {"-l", "'NAME'"}, "Sloupec 'NAME' neexistuje (mozna jste mysleli name)\n"},
      {csv, {"-q", "q=2"}, "Sloupec q neexistuje (mozna jste mysleli v, x)\n"},
      {"alpha,beta,gamma,delta\n1,2,3,4\n", {"-x", "zzzzz"},
       "Sloupec zzzzz neexistuje (mozna jste mysleli alpha, beta, gamma)\n"},
      // bins for a text column, or for one with no value at all
      // the words fit the column: no number at all, no value at all, one
      // value that is not a number (with a hint when it is a number with
      // the other decimal mark)
      {csv, {"-q", "name=2"}, "Sloupec name neobsahuje zadna cisla, nelze ho rozdelit na intervaly (-q)\n"},
      {csv, {"-w", "name=2"}, "Sloupec name neobsahuje zadna cisla, nelze ho rozdelit na intervaly (-w)\n"},
      {csv, {"-c", "name=1"}, "Sloupec name neobsahuje zadna cisla, nelze ho rozdelit na intervaly (-c)\n"},
      {csv, {"-m", "name=v"}, "Sloupec name neobsahuje zadna cisla, nelze ho rozdelit na intervaly (-m)\n"},
      {"e,v\n?,1\n,2\n", {"-q", "e=2"}, "Sloupec e nema zadnou hodnotu, nelze ho rozdelit na intervaly (-q)\n"},
      {"v\n1\n007\n", {"-q", "v=2"},
       "Sloupec v obsahuje hodnotu \"007\", ktera neni cislo; nelze ho rozdelit na intervaly (-q)\n"},
      // a decimal comma where --decimal . was given: the hint names the other mark
      {"v,w\n1,a\n\"2,5\",b\n", {"--decimal", ".", "-q", "v=2"},
       "Sloupec v obsahuje hodnotu \"2,5\", ktera neni cislo; nelze ho rozdelit na intervaly (-q) "
       "(desetinnou carku cte --decimal ,)\n"},
      {"v,w\n\"1,5\",a\n\"2,5\",b\n", {"--decimal", ".", "-m", "v=w"},
       "Sloupec v neobsahuje zadna cisla, nelze ho rozdelit na intervaly (-m) "
       "(desetinnou carku cte --decimal ,)\n"},
      {"v;w\n1.5;a\n2.5;b\n", {"--decimal", ",", "-q", "v=2"},
       "Sloupec v neobsahuje zadna cisla, nelze ho rozdelit na intervaly (-q) "
       "(desetinnou tecku cte --decimal .)\n"},
      {csv, {"-m", "x=nmae"}, "Sloupec nmae neexistuje (mozna jste mysleli name)\n"},
      {csv, {"-m", "x=x"}, "Sloupec x nemuze byt sam sobe tridou (-m)\n"},
      {csv, {"-q", "4", "-m", "name"}, "Parametr -q, -w nebo -m bez jmena sloupce je uveden vicekrat\n"},
      {csv, {"-q", "1"}, "Parametr -q: pocet intervalu musi byt 2 az 10000\n"},
      // levels by value for a column that is not all integers
      // cut points not ascending, or outside the data (above 1, at most 8)
      {csv, {"-c", "v=3,2"}, "Sloupec v: hranice nejsou vzestupne\n"},
      {csv, {"-c", "v=2,2"}, "Sloupec v: hranice nejsou vzestupne\n"},
      {csv, {"-c", "v=1"},
       "Sloupec v: hranice 1 musi byt vetsi nez nejmensi hodnota 1 a nejvyse nejvetsi hodnota 8\n"},
      {csv, {"-c", "v=-2.5,4"},
       "Sloupec v: hranice -2.5 musi byt vetsi nez nejmensi hodnota 1 a nejvyse nejvetsi hodnota 8\n"},
      {csv, {"-c", "v=4,8.5"},
       "Sloupec v: hranice 8.5 musi byt vetsi nez nejmensi hodnota 1 a nejvyse nejvetsi hodnota 8\n"},
      // K < 2, or more bins than the codebook should list
      {csv, {"-q", "v=1"}, "Sloupec v: pocet intervalu musi byt 2 az 10000\n"},
      {csv, {"-w", "v=0"}, "Sloupec v: pocet intervalu musi byt 2 az 10000\n"},
      {csv, {"-q", "v=-3"}, "Sloupec v: pocet intervalu musi byt 2 az 10000\n"},
      {csv, {"-w", "v=10001"}, "Sloupec v: pocet intervalu musi byt 2 az 10000\n"},
      {csv, {"-q", "v=99999999999999999999999"}, "Sloupec v: pocet intervalu musi byt 2 az 10000\n"},
      // a column named twice, by any two options
      {csv, {"-q", "v=4", "-w", "v=3"}, "Sloupec v je uveden vicekrat\n"},
      {csv, {"-x", "v", "-l", "v"}, "Sloupec v je uveden vicekrat\n"},
      {csv, {"-q", "x=2", "-q", "x=2"}, "Sloupec x je uveden vicekrat\n"},
      // a name the header holds twice: the second is v.1, and options name it so
      {"v,v\n1,2\n", {"-q", "v.2=2"}, "Sloupec v.2 neexistuje (mozna jste mysleli v.1)\n"},
      // every column left out
      {"v\n1\n", {"-x", "v"}, "Vsechny sloupce jsou vynechany\n"},
      // values of the wrong form
      {csv, {"-q", "v"}, "Neplatny parametr -q v\n"},
      {csv, {"-q", "v="}, "Neplatny parametr -q v=\n"},
      {csv, {"-q", "=4"}, "Neplatny parametr -q =4\n"},
      {csv, {"-w", "v=2.5"}, "Neplatny parametr -w v=2.5\n"},
      {csv, {"-c", "v=2,,3"}, "Neplatny parametr -c v=2,,3\n"},
      {csv, {"-c", "v=2,"}, "Neplatny parametr -c v=2,\n"},
      {csv, {"-c", "v=1e3"},
       "Sloupec v: hranice 1000 musi byt vetsi nez nejmensi hodnota 1 a nejvyse nejvetsi hodnota 8\n"},
      {csv, {"-c", "v=1e"}, "Neplatny parametr -c v=1e\n"},
      {csv, {"-x", ""}, "Neplatny parametr -x \n"},
      // the form of an option is checked before the file is read, its
      // column after
      {"", {"-q", "v=1"}, "Sloupec v: pocet intervalu musi byt 2 az 10000\n"},
      {"", {"-q", "nope=2"}, "Chyba v souboru CSV na radku 1: soubor je prazdny\n"},
      // options are checked in the order given
      {csv, {"-q", "name=2", "-q", "nope=2"},
       "Sloupec name neobsahuje zadna cisla, nelze ho rozdelit na intervaly (-q)\n"},
  };
  for (const RefusedCase& c : cases) {
    std::string shown;
    for (const std::string& a : c.options) shown += a + " ";
    SCOPED_TRACE("options: " + shown);
    ScratchDir dir;
    dir.write("in.csv", c.csv);
    dir.write("out.dat", "old\n");
    std::vector<std::string> args = c.options;
    args.push_back("in.csv");
    args.push_back("out");
    Outcome r = runCsvTool(args, dir);
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(dir.read("out.dat"), "old\n");
    EXPECT_EQ(filesIn(dir.path()), (std::set<std::string>{"in.csv", "out.dat"}));
  }
}

}  // namespace
