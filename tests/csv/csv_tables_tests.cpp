// Real tables as analysts have them, through the real vidlo-csv: a
// semicolon file with decimal commas, a file without a header, a cp1250
// file with Czech names, an integer-heavy table, a table with missing
// values, a column dominated by one value, the separator found from the
// first lines, and supervised bins against cut points from Weka.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "NumberText.h"
#include "TestSupport.h"

namespace {

const std::string kData = CSV_DATA_DIR;
const std::string kExamples = std::string(VIDLO_SOURCE_DIR) + "/examples";

Outcome runCsv(const std::vector<std::string>& args, const ScratchDir& dir) {
  return runIn(dir, VIDLO_CSV_BIN, args);
}

// vidlo-csv in dir on csv written as in.csv: the options, then "in.csv out".
Outcome convert(const ScratchDir& dir, const std::string& csv, std::vector<std::string> options = {}) {
  dir.write("in.csv", csv);
  options.insert(options.end(), {"in.csv", "out"});
  return runCsv(options, dir);
}

// Everything after the first line (a title or the codebook's comment).
std::string afterFirstLine(const std::string& s) { return s.substr(s.find('\n') + 1); }

struct CodebookLine {
  std::string column, level;
  int code;
  bool missing;
};

std::vector<CodebookLine> codebook(const std::string& path) {
  std::vector<CodebookLine> lines;
  std::istringstream in(readFile(path));
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> f = splitOn(line, '\t');
    EXPECT_TRUE(f.size() == 4 || (f.size() == 5 && f[4] == "missing")) << line;
    if (f.size() < 4) continue;
    lines.push_back({f[1], f[3], std::atoi(f[2].c_str()), f.size() == 5});
  }
  return lines;
}

// Inner edges of each binned column, from its "<HI" and "[LO,HI)" levels.
std::map<std::string, std::vector<double>> binEdges(const std::string& path) {
  std::map<std::string, std::vector<double>> edges;
  for (const CodebookLine& l : codebook(path)) {
    edges[l.column];
    if (l.level.size() > 1 && l.level.front() == '<')
      edges[l.column].push_back(std::strtod(l.level.c_str() + 1, nullptr));
    if (l.level.size() > 2 && l.level.front() == '[' && l.level.back() == ')')
      edges[l.column].push_back(std::strtod(l.level.substr(l.level.find(',') + 1).c_str(), nullptr));
  }
  return edges;
}

// The same table written with semicolons and decimal commas (and CRLF) gives
// the same data and codebook as the comma file; forcing a point makes the
// decimal columns text again.
TEST(RealTables, EuropeanFileReadsLikeTheCommaFile) {
  ScratchDir dir;
  const std::vector<std::string> bins = {"-c", "plas=100,140", "-q", "age=4"};
  std::vector<std::string> a = bins, b = bins;
  a.insert(a.end(), {kExamples + "/diabetes.csv", "comma"});
  b.insert(b.end(), {kExamples + "/diabetes-eu.csv", "eu"});
  Outcome comma = runCsv(a, dir), eu = runCsv(b, dir);
  ASSERT_EQ(comma.status, 0) << comma.err;
  ASSERT_EQ(eu.status, 0) << eu.err;
  EXPECT_EQ(afterFirstLine(readFile(dir / "eu.dat")), afterFirstLine(readFile(dir / "comma.dat")));
  EXPECT_EQ(afterFirstLine(readFile(dir / "eu.codes")), afterFirstLine(readFile(dir / "comma.codes")));
  EXPECT_EQ(readFile(dir / "eu.desc"), readFile(dir / "comma.desc"));
  EXPECT_EQ(eu.err.substr(0, eu.err.find('\n') + 1),
            "Oddelovac poli \";\" (rozpoznan z prvnich radku), desetinna carka\n");
  EXPECT_EQ(afterFirstLine(eu.err), afterFirstLine(comma.err));

  Outcome point = runCsv({"--decimal", ".", kExamples + "/diabetes-eu.csv", "point"}, dir);
  ASSERT_EQ(point.status, 0) << point.err;
  // ... and the summary says why, as a warning with status 0.
  EXPECT_NE(point.err.find("\nmass: urovne, kategorii 248, chybejicich 0; pozor: 100 % hodnot jsou cisla s "
                           "desetinnou carkou, cte je --decimal ,\n"),
            std::string::npos)
      << point.err;
  Outcome refused = runCsv({"--decimal", ".", "-q", "mass=4", kExamples + "/diabetes-eu.csv", "x"}, dir);
  EXPECT_EQ(refused.status, 255);
  EXPECT_EQ(refused.err, "Sloupec mass obsahuje hodnotu \"33,6\", ktera neni cislo; nelze ho rozdelit na "
                         "intervaly (-q) (desetinnou carku cte --decimal ,)\n");
}

// A file whose first line is data is refused with a hint; with --no-header
// every line is a row and the columns are V1, V2, ...
TEST(RealTables, HeaderlessFileNeedsNoHeader) {
  ScratchDir dir;
  std::string iris = readFile(kData + "/iris.csv");
  dir.write("headerless.csv", afterFirstLine(iris));
  Outcome r = runCsv({"headerless.csv", "out"}, dir);
  EXPECT_EQ(r.status, 255);
  const std::string refused = "Chyba v souboru CSV na radku 1: prvni radek vypada jako data (cisla nad "
                              "ciselnymi sloupci), ne jako hlavicka; neni-li v souboru hlavicka, zadejte "
                              "--no-header\n";
  EXPECT_EQ(r.err, refused);
  EXPECT_EQ(filesIn(dir.path()), (std::set<std::string>{"headerless.csv"}));

  r = runCsv({"--no-header", "-n", "iris.csv", "headerless.csv", "out"}, dir);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(readFile(dir / "out.desc"), "V1\nV2\nV3\nV4\nV5\n");
  EXPECT_EQ(r.err.substr(0, r.err.find('\n') + 1),
            "Oddelovac poli \",\" (rozpoznan z prvnich radku), desetinna tecka, bez hlavicky: sloupce V1 "
            "az V5\n");
  // A table of numbers only is refused as well; a
  // header that merely holds a number is not.
  dir.write("numbers.csv", "1,2\n3,4\n5,6\n");
  r = runCsv({"numbers.csv", "n"}, dir);
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.err, refused);
  dir.write("named.csv", "year,2024\n1,2\n3,4\n");
  r = runCsv({"named.csv", "y"}, dir);
  EXPECT_EQ(r.status, 0) << r.err;
  dir.write("iris.csv", iris);
  Outcome named = runCsv({"iris.csv", "named"}, dir);
  ASSERT_EQ(named.status, 0) << named.err;
  EXPECT_EQ(readFile(dir / "out.dat"), readFile(dir / "named.dat"));  // 150 rows, none lost
}

// A cp1250 file is refused as not UTF-8 (line and offset named); converted
// with --encoding it gives exactly what the UTF-8 file gives.
TEST(RealTables, Cp1250FileIsConvertedToUtf8) {
  ScratchDir dir;
  Outcome r = runCsv({kData + "/obce-cp1250.csv", "out"}, dir);
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.err, "Chyba v souboru CSV na radku 1: bajt 13 (pocitano od 0) neni v kodovani UTF-8; "
                   "zadejte kodovani souboru, napr. --encoding cp1250\n");
  EXPECT_EQ(filesIn(dir.path()), std::set<std::string>{});

  r = runCsv({"--encoding", "cp1250", kData + "/obce-cp1250.csv", "cp"}, dir);
  ASSERT_EQ(r.status, 0) << r.err;
  Outcome utf8 = runCsv({kData + "/obce-utf8.csv", "utf"}, dir);
  ASSERT_EQ(utf8.status, 0) << utf8.err;
  EXPECT_EQ(readFile(dir / "cp.desc"), readFile(dir / "utf.desc"));
  EXPECT_EQ(afterFirstLine(readFile(dir / "cp.codes")), afterFirstLine(readFile(dir / "utf.codes")));
  EXPECT_EQ(readFile(dir / "cp.desc"), "obec\nokres\npo\xC4\x8D" "et obyvatel\nv\xC3\xBDm\xC4\x9Bra km2\n"
                                       "nadmo\xC5\x99sk\xC3\xA1 v\xC3\xBD\xC5\xA1ka\n");
  EXPECT_EQ(r.err.substr(0, r.err.find('\n') + 1),
            "Oddelovac poli \";\" (rozpoznan z prvnich radku), desetinna carka, prevedeno z kodovani "
            "cp1250 do UTF-8\n");
  // Through vidlo and vidlo-rules the names and levels stay UTF-8, and the
  // bins of a decimal-comma column are written with a point.
  Outcome found = runIn(dir, VIDLO_BIN, {"-t", "-d", "cp.dat", "-p", "cp.desc", "-o", "cp.txt"},
                        "2 3 4\n5\n50\n10\n");
  ASSERT_EQ(found.status, 0) << found.err;
  Outcome table = runIn(dir, VIDLO_RULES_BIN, {"-p", "cp.desc", "-c", "cp.codes", "cp.txt"});
  ASSERT_EQ(table.status, 0) << table.err;
  EXPECT_NE(table.out.find("okres=T\xC5\x99" "eb\xC3\xAD\xC4\x8D  "), std::string::npos) << table.out;
  EXPECT_NE(table.out.find("nadmo\xC5\x99sk\xC3\xA1 v\xC3\xBD\xC5\xA1ka=<410"), std::string::npos)
      << table.out;
  EXPECT_NE(table.out.find("v\xC3\xBDm\xC4\x9Bra km2=[34,40)"), std::string::npos) << table.out;
  // A UTF-8 byte-order mark stays accepted.
  dir.write("bom.csv", "\xEF\xBB\xBF" + readFile(kData + "/obce-utf8.csv"));
  Outcome bom = runCsv({"bom.csv", "bom"}, dir);
  ASSERT_EQ(bom.status, 0) << bom.err;
  EXPECT_EQ(readFile(dir / "bom.desc"), readFile(dir / "utf.desc"));
}

// Computer prices: every column is an integer with a wide range. No column
// reaches vidlo with more categories than max(2 x distinct values, 10).
TEST(RealTables, IntegerHeavyTableIsBinned) {
  ScratchDir dir;
  Outcome r = runCsv({kData + "/cpu.csv", "cpu"}, dir);
  ASSERT_EQ(r.status, 0) << r.err;
  std::map<std::string, std::pair<int, int>> range;  // column -> smallest, largest code
  for (const CodebookLine& l : codebook(dir / "cpu.codes")) {
    auto it = range.emplace(l.column, std::make_pair(l.code, l.code)).first;
    it->second.first = std::min(it->second.first, l.code);
    it->second.second = std::max(it->second.second, l.code);
  }
  ASSERT_EQ(range.size(), 7u);
  for (const auto& c : range) EXPECT_LE(c.second.second - c.second.first + 1, 10) << c.first;
  EXPECT_NE(r.err.find("\nMMAX: intervaly se stejnym poctem hodnot (-q 4, vychozi pro cela cisla s vice nez "
                       "10 hodnotami), kategorii 4, chybejicich 0\n"),
            std::string::npos)
      << r.err;
  // -q K alone sets every such column; -l still keeps one as levels.
  r = runCsv({"-q", "3", "-l", "CHMIN", kData + "/cpu.csv", "three"}, dir);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("\nMYCT: intervaly se stejnym poctem hodnot (-q 3, pro vsechny ciselne sloupce), "
                       "kategorii 3, chybejicich 0\n"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("\nCHMIN: cela cisla jako kody 1..k (-l), kategorii "), std::string::npos) << r.err;
}

// Labour negotiations: missing values in most columns. The codebook marks
// exactly the code each column's missing cells have.
TEST(RealTables, MissingValuesAreMarkedInTheCodebook) {
  ScratchDir dir;
  Outcome r = runCsv({kData + "/labor.csv", "labor"}, dir);
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<std::string> names = splitOn(readFile(dir / "labor.desc"), '\n');
  std::map<std::string, int> missingCode;
  std::set<std::pair<std::string, int>> codes;
  for (const CodebookLine& l : codebook(dir / "labor.codes")) {
    EXPECT_EQ(l.missing, l.level == "?") << l.column << " " << l.code;
    if (l.missing) {
      EXPECT_TRUE(missingCode.emplace(l.column, l.code).second) << l.column;
    }
    EXPECT_TRUE(codes.emplace(l.column, l.code).second) << l.column << " " << l.code;
  }
  // Every cell that is "?" in the CSV carries its column's marked code.
  std::istringstream csv(readFile(kData + "/labor.csv"));
  std::istringstream dat(readFile(dir / "labor.dat"));
  std::string line;
  std::getline(csv, line);
  std::getline(dat, line);
  std::getline(dat, line);
  int missingCells = 0;
  while (std::getline(csv, line)) {
    std::vector<std::string> fields = splitOn(line, ',');
    for (std::size_t c = 0; c < fields.size(); ++c) {
      int code;
      dat >> code;
      if (fields[c] != "?") continue;
      ++missingCells;
      ASSERT_EQ(missingCode.count(names[c]), 1u) << names[c];
      EXPECT_EQ(code, missingCode[names[c]]) << names[c];
    }
  }
  EXPECT_GT(missingCells, 300);
  EXPECT_EQ(missingCode.size(), 16u);  // every column but the class

  // Through vidlo to vidlo-rules: a missing item reads "=?", the mark is
  // no part of any level.
  Outcome found = runIn(dir, VIDLO_BIN, {"-t", "-d", "labor.dat", "-p", "labor.desc", "-o", "labor.txt"},
                        "4 5\n17\n60\n10\n");
  ASSERT_EQ(found.status, 0) << found.err;
  Outcome table = runIn(dir, VIDLO_RULES_BIN, {"-p", "labor.desc", "-c", "labor.codes", "--keep-missing",
                                               "labor.txt"});
  if (table.status != 0)  // before vidlo-rules knows --keep-missing
    table = runIn(dir, VIDLO_RULES_BIN, {"-p", "labor.desc", "-c", "labor.codes", "labor.txt"});
  ASSERT_EQ(table.status, 0) << table.err;
  EXPECT_NE(table.out.find("cost-of-living-adjustment=?"), std::string::npos) << table.out;
  EXPECT_EQ(table.out.find("missing"), std::string::npos) << table.out;
}

// Glass: 176 of 214 Ba values are 0. Its quartiles used to be one bin;
// the zeros now get a bin of their own and the others are split above it.
TEST(RealTables, DominantValueGetsItsOwnBin) {
  ScratchDir dir;
  Outcome r = runCsv({"-q", "Ba=4", kData + "/glass.csv", "glass"}, dir);
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<double> edges = binEdges(dir / "glass.codes")["Ba"];
  ASSERT_EQ(edges.size(), 3u);
  // The first bin [0, smallest non-zero value) holds just the zeros.
  std::istringstream csv(readFile(kData + "/glass.csv"));
  std::string line;
  std::getline(csv, line);
  int zeros = 0, below = 0;
  double smallest = 1e300;
  while (std::getline(csv, line)) {
    double v = std::strtod(splitOn(line, ',')[7].c_str(), nullptr);
    zeros += v == 0;
    below += v < edges[0];
    if (v > 0 && v < smallest) smallest = v;
  }
  EXPECT_EQ(zeros, 176);
  EXPECT_EQ(below, 176);
  EXPECT_GT(edges[0], 0);  // the edge reads between the zeros and the smallest other value
  EXPECT_LE(edges[0], smallest);
  EXPECT_NE(r.err.find("\nBa: intervaly se stejnym poctem hodnot (-q 4, hodnota 0 ve vlastnim intervalu), "
                       "kategorii 4, chybejicich 0\n"),
            std::string::npos)
      << r.err;
}

// Without -s the separator is the one candidate that splits the header and
// the first lines alike; none or several are refused, one column is fine.
TEST(RealTables, FindsTheSeparatorFromTheFirstLines) {
  struct Case {
    std::string csv;
    int status;
    std::string firstLine;  // of standard error
  };
  const std::string found = " (rozpoznan z prvnich radku), desetinna ";
  const Case cases[] = {
      {"a;b;c\n1;2,5;3\n", 0, "Oddelovac poli \";\"" + found + "carka"},
      {"a\tb\n1\t2\n", 0, "Oddelovac poli TAB" + found + "tecka"},
      {"a|b\n1|2\n", 0, "Oddelovac poli \"|\"" + found + "tecka"},
      {"\"x;y\",b\n\"1;2\",3\n", 0, "Oddelovac poli \",\"" + found + "tecka"},  // quotes honoured
      {"a\n1,5\n", 255,  // "," splits a line but not the header
       "Nelze rozpoznat oddelovac poli: zadny z \",\" \";\" TAB \"|\" nedeli hlavicku a prvni radky na stejny "
       "pocet poli; zadejte ho parametrem -s"},
      {"name\n\"x,y\"\n", 0, "Oddelovac poli nerozpoznan: jediny sloupec, desetinna tecka"},
      {"a,b;c\n1,2;3\n", 255, "Oddelovac poli neni jednoznacny (hodi se \",\" i \";\"); zadejte ho parametrem -s"},
      {"a,b;c\n1;2\n3,4\n", 255,
       "Nelze rozpoznat oddelovac poli: zadny z \",\" \";\" TAB \"|\" nedeli hlavicku a prvni radky na stejny "
       "pocet poli; zadejte ho parametrem -s"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.csv);
    ScratchDir dir;
    Outcome r = convert(dir, c.csv);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err.substr(0, r.err.find('\n')), c.firstLine);
    if (c.status != 0) {
      EXPECT_EQ(filesIn(dir.path()), std::set<std::string>{"in.csv"});
    }
  }
}

// Numbers as analysts' files write them, and the decimal mark the data
// use whatever the separator: each file is read as numbers (here: binned
// by default, or kept as integers), never silently as text.
TEST(NumberForms, EveryFormIsANumberAndTheDataTellTheMark) {
  struct Case {
    const char* what;
    std::string csv;
    std::vector<std::string> options;
    std::string summary;  // all of standard error
    std::string dat;      // after the title line
  };
  const Case cases[] = {
      {"a ; file with decimal points", "id;score\n1;3.25\n2;1.5\n3;2.75\n4;0.5\n", {},
       "Oddelovac poli \";\" (rozpoznan z prvnich radku), desetinna tecka\n"
       "id: cela cisla, kategorii 4, chybejicich 0\n"
       "score: intervaly se stejnym poctem hodnot (-q 4, vychozi pro desetinna cisla), kategorii 4, "
       "chybejicich 0\n",
       "4 2\n1 4\n2 2\n3 3\n4 1\n"},
      {"a ; file with decimal commas", "id;score\n1;3,25\n2;1,5\n3;2,75\n4;0,5\n", {},
       "Oddelovac poli \";\" (rozpoznan z prvnich radku), desetinna carka\n"
       "id: cela cisla, kategorii 4, chybejicich 0\n"
       "score: intervaly se stejnym poctem hodnot (-q 4, vychozi pro desetinna cisla), kategorii 4, "
       "chybejicich 0\n",
       "4 2\n1 4\n2 2\n3 3\n4 1\n"},
      {"Stata's and SPSS's .5, signs, exponents and a trailing point",
       "x,y\n.12982,+1\n-.5,2.5E-3\n5.,1e5\n.75,-2\n", {"-q", "x=2", "-q", "y=2"},
       "Oddelovac poli \",\" (rozpoznan z prvnich radku), desetinna tecka\n"
       "x: intervaly se stejnym poctem hodnot (-q 2), kategorii 2, chybejicich 0\n"
       "y: intervaly se stejnym poctem hodnot (-q 2), kategorii 2, chybejicich 0\n",
       "4 2\n1 2\n1 1\n2 2\n2 1\n"},
      {"quoted decimal commas in a comma file", "affairs,sex\n\"0,5\",m\n\"1,25\",f\n\"0\",f\n\"3,5\",m\n", {},
       "Oddelovac poli \",\" (rozpoznan z prvnich radku), desetinna carka\n"
       "affairs: intervaly se stejnym poctem hodnot (-q 4, vychozi pro desetinna cisla), kategorii 4, "
       "chybejicich 0\nsex: urovne, kategorii 2, chybejicich 0\n",
       "4 2\n2 2\n3 1\n1 1\n4 2\n"},
      {"postal codes with leading zeros stay text", "psc,n\n01234,1\n10000,2\n", {},
       "Oddelovac poli \",\" (rozpoznan z prvnich radku), desetinna tecka\n"
       "psc: urovne, kategorii 2, chybejicich 0\nn: cela cisla, kategorii 2, chybejicich 0\n",
       "2 2\n1 1\n2 2\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    Outcome r = convert(dir, c.csv, c.options);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, c.summary);
    EXPECT_EQ(afterFirstLine(readFile(dir / "out.dat")), c.dat);
  }
}

// A file that writes numbers with both marks is refused, naming a cell of
// each (a record over two lines shifts the line numbers), unless --decimal
// says which mark numbers have.
TEST(NumberForms, BothMarksAreRefusedNamingACellOfEach) {
  ScratchDir dir;
  dir.write("in.csv", "a;b;note\n1;2;\"two\nlines\"\n3,5;4;x\n5;6.25;y\n");
  dir.write("out.dat", "old\n");
  Outcome r = runCsv({"in.csv", "out"}, dir);
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.err,
            "Cisla v souboru CSV maji desetinnou tecku (radek 5, sloupec b: 6.25) i desetinnou carku "
            "(radek 4, sloupec a: 3,5); zadejte desetinny znak parametrem --decimal . nebo --decimal ,\n");
  EXPECT_EQ(readFile(dir / "out.dat"), "old\n");
  EXPECT_EQ(filesIn(dir.path()), (std::set<std::string>{"in.csv", "out.dat"}));
  Outcome forced = runCsv({"--decimal", ",", "in.csv", "out"}, dir);
  EXPECT_EQ(forced.status, 0) << forced.err;
  EXPECT_EQ(forced.err.substr(0, forced.err.find('\n')),
            "Oddelovac poli \";\" (rozpoznan z prvnich radku), desetinna carka");
}

// -m separates the classes the target has in the output: a numeric target
// binned by -c gives the cuts that an explicit yes/no column of the same
// split gives (Weka's supervised cuts are the same whenever the classes
// are), and a target of many values is refused instead of cut against them.
TEST(SupervisedTarget, CutsAgainstTheTargetsOwnBins) {
  std::istringstream in(readFile(kExamples + "/diabetes.csv"));
  std::string line, csv;
  std::getline(in, line);
  csv = line + ",high\n";
  while (std::getline(in, line))
    csv += line + (std::strtod(splitOn(line, ',')[1].c_str(), nullptr) >= 127.5 ? ",yes\n" : ",no\n");
  ScratchDir dir;
  dir.write("d.csv", csv);
  Outcome binned = runCsv({"-c", "plas=127.5", "-m", "mass=plas", "-m", "age=plas", "-x", "high", "d.csv", "b"}, dir);
  Outcome yesNo = runCsv({"-m", "mass=high", "-m", "age=high", "-x", "plas", "d.csv", "y"}, dir);
  ASSERT_EQ(binned.status, 0) << binned.err;
  ASSERT_EQ(yesNo.status, 0) << yesNo.err;
  auto columnOf = [&](const std::string& base, const std::string& name) {
    std::vector<std::string> names = splitOn(readFile(dir / (base + ".desc")), '\n');
    std::size_t k = 0;
    while (names[k] != name) ++k;
    std::istringstream dat(afterFirstLine(afterFirstLine(readFile(dir / (base + ".dat")))));
    std::vector<std::string> codes;
    while (std::getline(dat, line)) codes.push_back(splitOn(line, ' ')[k]);
    std::vector<std::string> levels;
    for (const CodebookLine& l : codebook(dir / (base + ".codes")))
      if (l.column == name) levels.push_back(l.level);
    return std::make_pair(codes, levels);
  };
  for (const char* column : {"mass", "age"}) {
    SCOPED_TRACE(column);
    auto a = columnOf("b", column), b = columnOf("y", column);
    EXPECT_EQ(a, b);
    EXPECT_GE(a.second.size(), 2u);
  }
  // -m TARGET alone: a decimal target keeps its default four bins, and the
  // other columns are cut against those four classes.
  Outcome all = runCsv({"-m", "mass", kExamples + "/diabetes.csv", "all"}, dir);
  ASSERT_EQ(all.status, 0) << all.err;
  EXPECT_NE(all.err.find("\nmass: intervaly se stejnym poctem hodnot (-q 4, vychozi pro desetinna cisla), "
                         "kategorii 4, chybejicich 0\n"),
            std::string::npos)
      << all.err;
}

TEST(SupervisedTarget, RefusesTargetsThatAreNoClasses) {
  // a target of 99 levels (a numeric one would get its default four bins)
  std::string many = "x,t\n";
  for (int i = 0; i < 99; ++i) many += std::to_string(i) + ".5,k" + std::to_string(i * 7 % 99) + "\n";
  struct Case {
    std::string csv;
    std::vector<std::string> options;
    std::string err;
  };
  const Case cases[] = {
      {many, {"-m", "x=t"},
       "Sloupec t ma 99 kategorii, tridou pro -m muze byt sloupec s nejvyse 20; rozdelte ho nejdrive na "
       "intervaly (-c t=..., -q t=K)\n"},
      {"x,t\n1.5,1\n2.5,2\n3.5,3\n4.5,4\n5.5,5\n6.5,6\n7.5,7\n8.5,8\n9.5,9\n10.5,10\n11.5,11\n12.5,12\n"
       "13.5,13\n14.5,14\n15.5,15\n16.5,16\n17.5,17\n18.5,18\n19.5,19\n20.5,20\n21.5,21\n",
       {"-w", "t=21", "-m", "x=t"},
       "Sloupec t ma 21 kategorii, tridou pro -m muze byt sloupec s nejvyse 20; rozdelte ho nejdrive na "
       "intervaly (-c t=..., -q t=K)\n"},
      {"a,b,c\n1.5,2.5,x\n2.5,3.5,y\n", {"-m", "a=b", "-m", "b=a"},
       "Sloupec b se deli podle tridy a, ktera se sama deli podle nej (-m); jeden z nich rozdelte jinak\n"},
      {"a,c\n1.5,x\n2.5,y\n", {"-m", "a=c", "-x", "c"}, "Sloupec c je vynechan (-x), nemuze byt tridou (-m)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.err);
    ScratchDir dir;
    Outcome r = convert(dir, c.csv, c.options);
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(filesIn(dir.path()), std::set<std::string>{"in.csv"});
  }
}

// A header that writes every name in single quotes loses them, and the
// summary says so; a header with one quoted name keeps it.
TEST(HeaderNames, SingleQuotesAroundEveryNameAreDropped) {
  ScratchDir dir;
  dir.write("q.csv", "'vote'\t'age'\n'yes'\t31\n'no'\t45\n");
  Outcome r = runCsv({"-x", "age", "q.csv", "q"}, dir);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err,
            "Oddelovac poli TAB (rozpoznan z prvnich radku), desetinna tecka, jmena v hlavicce bez apostrofu\n"
            "vote: urovne, kategorii 2, chybejicich 0\nage: vynechan (-x)\n");
  EXPECT_EQ(readFile(dir / "q.desc"), "vote\n");
  dir.write("one.csv", "'vote',age\nyes,31\n");
  Outcome one = runCsv({"one.csv", "one"}, dir);
  ASSERT_EQ(one.status, 0) << one.err;
  EXPECT_EQ(readFile(dir / "one.desc"), "'vote'\nage\n");
}

// A column coded by its levels says so when it looks numeric (nine in ten
// of its values numbers) or has more than 100 levels; the files are still
// written, with status 0.
TEST(TextColumns, ThatLookNumericOrHaveManyLevelsGetAWarning) {
  std::string many = "id,x\n";
  for (int i = 0; i < 101; ++i) many += "p" + std::to_string(i) + ",1\n";
  std::string na = "v\n";
  for (int i = 0; i < 19; ++i) na += std::to_string(i) + ".5\n";
  na += "NA\n";
  struct Case {
    const char* what;
    std::string csv;
    std::vector<std::string> options;
    std::string line;  // the column's summary, with its warning
  };
  const Case cases[] = {
      {"points read with --decimal ,", "a;b\n1.5;x\n2.5;y\n", {"--decimal", ","},
       "a: urovne, kategorii 2, chybejicich 0; pozor: 100 % hodnot jsou cisla s desetinnou teckou, cte je "
       "--decimal .\n"},
      {"a marker of missing values among numbers", na, {},
       "v: urovne, kategorii 20, chybejicich 0; pozor: 95 % hodnot jsou cisla, ostatni ne (napr. \"NA\"); "
       "oznacite-li je jako chybejici (? nebo prazdne pole), sloupec rozdeli -q nebo -c\n"},
      {"more than 100 levels", many, {},
       "id: urovne, kategorii 101, chybejicich 0\nVarovani: sloupec id ma 101 urovni; vynechte ho (-x id), "
       "nebo je-li ciselny, rozdelte ho na intervaly (-q id=K)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    Outcome r = convert(dir, c.csv, c.options);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err.substr(r.err.find('\n') + 1, c.line.size()), c.line) << r.err;
    EXPECT_EQ(filesIn(dir.path()), (std::set<std::string>{"in.csv", "out.codes", "out.dat", "out.desc"}));
  }
  // 100 levels, or numbers in eight of ten values, are no warning.
  ScratchDir dir;
  std::string hundred = "id\n";
  for (int i = 0; i < 100; ++i) hundred += "p" + std::to_string(i) + "\n";
  dir.write("h.csv", hundred + "");
  dir.write("e.csv", "v\n1.5\n2.5\n3.5\n4.5\n5.5\n6.5\n7.5\n8.5\nNA\nn/a\n");
  EXPECT_EQ(runCsv({"h.csv", "h"}, dir).err,
            "Oddelovac poli nerozpoznan: jediny sloupec, desetinna tecka\nid: urovne, kategorii 100, chybejicich 0\n");
  EXPECT_EQ(runCsv({"e.csv", "e"}, dir).err,
            "Oddelovac poli nerozpoznan: jediny sloupec, desetinna tecka\nv: urovne, kategorii 10, chybejicich 0\n");
}

// Supervised bins equal Weka's supervised Discretize (default settings) on
// every numeric column of these tables; the cut points were computed with
// Weka once and are kept in mdl-weka-cuts.tsv.
TEST(RealTables, SupervisedBinsMatchWeka) {
  const std::map<std::string, std::string> target = {
      {"diabetes.csv", "class"}, {"credit-g.csv", "class"}, {"glass.csv", "Type"},
      {"labor.csv", "class"},    {"iris.csv", "class"},     {"zoo.csv", "type"}};
  const std::map<std::string, std::string> where = {
      {"diabetes.csv", kExamples}, {"credit-g.csv", kExamples}, {"glass.csv", kData},
      {"labor.csv", kData},        {"iris.csv", kData},         {"zoo.csv", kData}};
  std::map<std::string, std::vector<std::pair<std::string, std::vector<double>>>> want;
  std::istringstream table(readFile(kData + "/mdl-weka-cuts.tsv"));
  std::string line;
  while (std::getline(table, line)) {
    std::vector<std::string> f = splitOn(line, '\t');
    ASSERT_EQ(f.size(), 3u) << line;
    std::vector<double> cuts;
    if (f[2] != "-")
      for (const std::string& c : splitOn(f[2], ';')) cuts.push_back(std::strtod(c.c_str(), nullptr));
    want[f[0]].emplace_back(f[1], cuts);
  }
  ASSERT_EQ(want.size(), target.size());
  // The labels are short decimals, not the cut points themselves, so the
  // codes show the cuts: every row gets the code that Weka's cut points,
  // given with -c, give it.
  for (const auto& t : want) {
    SCOPED_TRACE(t.first);
    ScratchDir dir;
    std::vector<std::string> supervised, weka;
    for (const auto& column : t.second) {
      supervised.insert(supervised.end(), {"-m", column.first + "=" + target.at(t.first)});
      std::string cuts;
      for (double c : column.second) cuts += (cuts.empty() ? "" : ",") + shortestDouble(c);
      if (column.second.empty())
        weka.insert(weka.end(), {"-m", column.first + "=" + target.at(t.first)});
      else
        weka.insert(weka.end(), {"-c", column.first + "=" + cuts});
    }
    supervised.insert(supervised.end(), {where.at(t.first) + "/" + t.first, "mdl"});
    weka.insert(weka.end(), {where.at(t.first) + "/" + t.first, "weka"});
    Outcome r = runCsv(supervised, dir);
    ASSERT_EQ(r.status, 0) << r.err;
    Outcome w = runCsv(weka, dir);
    ASSERT_EQ(w.status, 0) << w.err;
    EXPECT_EQ(afterFirstLine(readFile(dir / "mdl.dat")), afterFirstLine(readFile(dir / "weka.dat")));
    auto got = binEdges(dir / "mdl.codes");
    for (const auto& column : t.second)
      EXPECT_EQ(got[column.first].size(), column.second.size()) << column.first;
  }
  // A column without an accepted cut is one bin, and the summary says so.
  ScratchDir dir;
  Outcome r = runCsv({"-m", "pres=class", kExamples + "/diabetes.csv", "out"}, dir);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("\npres: intervaly oddelujici urovne sloupce class (-m, zadna hranice neprijata), "
                       "kategorii 1, chybejicich 0; jedina kategorie, do pravidel nic neprida\n"),
            std::string::npos)
      << r.err;
}

}  // namespace
