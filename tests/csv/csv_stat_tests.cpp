// Files of the statistics packages (SPSS .sav, .zsav, .por, Stata .dta, SAS
// .xpt, .sas7bdat) through the real vidlo-csv: codes, levels and missing
// marks against what R's haven reads from the same files (the table
// tests/csv/data/stat/haven-reads.tsv, made with the files by
// make-fixtures.R), the summary, --labels and --keep-declared-missing, the
// options against the same table as a CSV file, refused files, and the
// README's survey through vidlo and vidlo-rules to a page in a browser.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "SeededRng.h"
#include "TestSupport.h"

namespace {

const std::string kStat = std::string(CSV_DATA_DIR) + "/stat";

Outcome runCsv(const std::vector<std::string>& args, const ScratchDir& dir) {
  return runIn(dir, VIDLO_CSV_BIN, args);
}

struct Entry {
  std::string level;
  bool missing = false;
};

// What vidlo-csv wrote for BASE: names by column, codes by row and column,
// codebook entries by (column from 1, code).
struct Written {
  std::vector<std::string> names;
  std::vector<std::vector<long>> rows;
  std::map<std::pair<int, long>, Entry> codebook;
};

Written readWritten(const ScratchDir& dir, const std::string& base) {
  Written w;
  w.names = splitOn(dir.read(base + ".desc"), '\n');
  w.names.pop_back();
  std::istringstream dat(dir.read(base + ".dat"));
  std::string title;
  std::getline(dat, title);
  long rows = 0, cols = 0;
  dat >> rows >> cols;
  w.rows.assign(rows, std::vector<long>(cols));
  for (auto& row : w.rows)
    for (long& code : row) dat >> code;
  std::istringstream codes(dir.read(base + ".codes"));
  std::string line;
  while (std::getline(codes, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> f = splitOn(line, '\t');
    EXPECT_TRUE(f.size() == 4 || (f.size() == 5 && f[4] == "missing")) << line;
    if (f.size() < 4) continue;
    w.codebook[{std::atoi(f[0].c_str()), std::atol(f[2].c_str())}] = {f[3], f.size() == 5};
  }
  return w;
}

// One line of haven-reads.tsv: a cell as haven reads it.
struct HavenCell {
  std::string file, column;
  int row;
  std::string value, level, missing;
};

std::vector<HavenCell> havenCells() {
  std::vector<HavenCell> cells;
  std::istringstream in(readFile(kStat + "/haven-reads.tsv"));
  std::string line;
  std::getline(in, line);  // the header
  while (std::getline(in, line)) {
    std::vector<std::string> f = splitOn(line, '\t');
    if (f.size() != 6) {
      ADD_FAILURE() << line;
      continue;
    }
    cells.push_back({f[0], f[1], std::atoi(f[2].c_str()), f[3], f[4], f[5]});
  }
  return cells;
}

// Whether the level is a bin's: "<HI", "[LO,HI)", ">=LO" or "[MIN,MAX]".
bool isBin(const std::string& level) {
  return !level.empty() && (level[0] == '[' || level[0] == '<' || level.compare(0, 2, ">=") == 0);
}

// Whether value lies in the bin.
bool inBin(const std::string& bin, double value) {
  if (bin[0] == '<') return value < std::strtod(bin.c_str() + 1, nullptr);
  if (bin[0] == '>') return value >= std::strtod(bin.c_str() + 2, nullptr);
  std::size_t comma = bin.find(',');
  double lo = std::strtod(bin.c_str() + 1, nullptr);
  double hi = std::strtod(bin.c_str() + comma + 1, nullptr);
  return value >= lo && (bin.back() == ']' ? value <= hi : value < hi);
}

TEST(StatFiles, CodesLevelsAndMissingMarksAgreeWithHaven) {
  std::map<std::string, std::vector<HavenCell>> byFile;
  for (const HavenCell& cell : havenCells()) byFile[cell.file].push_back(cell);
  ASSERT_EQ(byFile.size(), 8u);  // every format and the windows-1252 files
  for (const auto& file : byFile) {
    SCOPED_TRACE(file.first);
    ScratchDir dir;
    Outcome run = runCsv({kStat + "/" + file.first, "out"}, dir);
    ASSERT_EQ(run.status, 0) << run.err;
    Written w = readWritten(dir, "out");
    for (const HavenCell& cell : file.second) {
      SCOPED_TRACE(cell.column + " row " + std::to_string(cell.row));
      int column = 0;
      for (std::size_t k = 0; k < w.names.size(); ++k)
        if (w.names[k] == cell.column) column = static_cast<int>(k) + 1;
      ASSERT_NE(column, 0);
      ASSERT_LE(cell.row, static_cast<int>(w.rows.size()));
      long code = w.rows[cell.row - 1][column - 1];
      auto entry = w.codebook.find({column, code});
      ASSERT_NE(entry, w.codebook.end()) << "code " << code;
      EXPECT_EQ(entry->second.missing, !cell.missing.empty());
      if (!cell.missing.empty()) continue;
      const std::string& level = entry->second.level;
      if (!cell.level.empty())
        EXPECT_EQ(level, cell.level);
      else if (isBin(level))
        EXPECT_TRUE(inBin(level, std::strtod(cell.value.c_str(), nullptr))) << level;
      else
        EXPECT_EQ(level, cell.value);
    }
  }
}

TEST(StatFiles, SummaryTellsLabelsAndWhyValuesAreMissing) {
  ScratchDir dir;
  Outcome run = runCsv({kStat + "/survey.sav", "s"}, dir);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err,
            "Soubor SPSS .sav, kodovani UTF-8, radku 24\n"
            "id: intervaly se stejnym poctem hodnot (-q 4, vychozi pro cela cisla s vice nez 10 "
            "hodnotami), kategorii 4, chybejicich 0\n"
            "q1 \"Satisfaction with life\": cela cisla se stitky hodnot, kategorii 5, chybejicich 4 "
            "(systemovych 0, deklarovanych 4)\n"
            "smoker \"Smokes\": cela cisla se stitky hodnot, kategorii 3, chybejicich 1 "
            "(systemovych 1, deklarovanych 0)\n"
            "income \"Household income\": intervaly se stejnym poctem hodnot (-q 4, vychozi pro "
            "desetinna cisla), kategorii 4, chybejicich 4 (systemovych 1, deklarovanych 3)\n"
            "region \"Region of residence\": urovne, kategorii 4, chybejicich 1 (systemovych 1, "
            "deklarovanych 0)\n"
            "age: intervaly se stejnym poctem hodnot (-q 4, vychozi pro cela cisla s vice nez 10 "
            "hodnotami), kategorii 4, chybejicich 1 (systemovych 1, deklarovanych 0)\n");
  // The declared codes 8 and 9 are missing, coded one below the smallest
  // value; 3 of smoker has no label and shows its number.
  std::string codes = dir.read("s.codes");
  EXPECT_NE(codes.find("2\tq1\t0\t?\tmissing\n2\tq1\t1\tStrongly disagree\n"), std::string::npos) << codes;
  EXPECT_NE(codes.find("3\tsmoker\t1\tYes\n3\tsmoker\t2\tNo\n3\tsmoker\t3\t3\n"), std::string::npos) << codes;
  EXPECT_EQ(codes.find("Don't know"), std::string::npos);
}

TEST(StatFiles, KeepDeclaredMissingKeepsTheCodesAsCategories) {
  ScratchDir dir;
  Outcome run = runCsv({"--keep-declared-missing", kStat + "/extended.dta", "e"}, dir);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err,
            "Soubor Stata .dta, radku 12\n"
            "vote \"Party voted for\": urovne se stitky hodnot, kategorii 5, chybejicich 1 "
            "(systemovych 1; deklarovanych 2 ponechano jako kategorie)\n"
            "hours \"Hours worked\": urovne, kategorii 10, chybejicich 1 (systemovych 1; "
            "deklarovanych 1 ponechano jako kategorie)\n");
  EXPECT_EQ(dir.read("e.codes"),
            "# e.dat codebook (TAB-separated): column number, column name, code, level, missing mark\n"
            "1\tvote\t0\t?\tmissing\n"
            "1\tvote\t1\tRefused\n"
            "1\tvote\t2\tNot asked\n"
            "1\tvote\t3\tLeft\n"
            "1\tvote\t4\tCentre\n"
            "1\tvote\t5\tRight\n"
            "2\thours\t0\t?\tmissing\n"
            "2\thours\t1\t.a\n"
            "2\thours\t2\t0\n"
            "2\thours\t3\t20\n"
            "2\thours\t4\t35\n"
            "2\thours\t5\t37.5\n"
            "2\thours\t6\t38\n"
            "2\thours\t7\t40\n"
            "2\thours\t8\t42\n"
            "2\thours\t9\t45\n"
            "2\thours\t10\t50\n");
}

TEST(StatFiles, LabelsOptionNamesColumnsByTheirVariableLabels) {
  ScratchDir dir;
  Outcome run = runCsv({"--labels", "-x", "income", kStat + "/survey.sav", "s"}, dir);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(dir.read("s.desc"), "id\nSatisfaction with life\nSmokes\nRegion of residence\nage\n");
  EXPECT_NE(dir.read("s.codes").find("2\tSatisfaction with life\t1\tStrongly disagree\n"), std::string::npos);
  EXPECT_NE(run.err.find("income \"Household income\": vynechan (-x)\n"), std::string::npos) << run.err;
}

// The SAS file's values written out as a CSV table: the same options must
// give the same data file and codebook.
std::string xptAsCsv() {
  std::map<std::string, std::vector<std::string>> columns;
  for (const HavenCell& cell : havenCells())
    if (cell.file == "survey.xpt") columns[cell.column].push_back(cell.missing.empty() ? cell.value : "");
  const std::vector<std::string> order = {"id", "age", "region", "score"};
  std::string csv = "id,age,region,score\n";
  for (std::size_t r = 0; r < columns["id"].size(); ++r)
    for (std::size_t c = 0; c < order.size(); ++c)
      csv += columns[order[c]][r] + (c + 1 == order.size() ? "\n" : ",");
  return csv;
}

TEST(StatFiles, OptionsCodeLikeTheSameTableAsCsv) {
  const std::vector<std::vector<std::string>> optionSets = {
      {},
      {"-q", "age=3", "-w", "score=2"},
      {"-c", "age=30,50", "-l", "score", "-x", "id"},
      {"-m", "age=region"},
      {"-q", "5"},
      {"--holdout", "0.25", "--seed", "9"},
  };
  for (const auto& options : optionSets) {
    std::string shown;
    for (const std::string& o : options) shown += o + " ";
    SCOPED_TRACE(shown);
    ScratchDir dir;
    dir.write("survey.csv", xptAsCsv());
    std::vector<std::string> fromCsv = options, fromXpt = options;
    fromCsv.insert(fromCsv.end(), {"-n", "t", "survey.csv", "c"});
    fromXpt.insert(fromXpt.end(), {"-n", "t", kStat + "/survey.xpt", "x"});
    Outcome csv = runCsv(fromCsv, dir);
    Outcome xpt = runCsv(fromXpt, dir);
    ASSERT_EQ(csv.status, 0) << csv.err;
    ASSERT_EQ(xpt.status, 0) << xpt.err;
    EXPECT_EQ(dir.read("x.dat"), dir.read("c.dat"));
    EXPECT_EQ(dir.read("x.holdout.dat"), dir.read("c.holdout.dat"));
    std::string xCodes = dir.read("x.codes"), cCodes = dir.read("c.codes");
    EXPECT_EQ(xCodes.substr(xCodes.find('\n')), cCodes.substr(cCodes.find('\n')));
  }
}

// A Stata 13 file is windows-1252 unless --encoding says otherwise: in
// cp1250 its byte 0xEF is "ď", not "ï".
TEST(StatFiles, EncodingOptionOverridesTheFilesOwn) {
  struct Case {
    std::vector<std::string> options;
    std::string firstLine, city;
  };
  const Case cases[] = {
      {{}, "Soubor Stata .dta, radku 6", "Na\xc3\xafve"},
      {{"--encoding", "cp1250"}, "Soubor Stata .dta, prevedeno z kodovani cp1250 do UTF-8 (--encoding), radku 6",
       "Na\xc4\x8fve"},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    std::vector<std::string> args = c.options;
    args.insert(args.end(), {kStat + "/cp1252.dta", "o"});
    Outcome run = runCsv(args, dir);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err.substr(0, run.err.find('\n')), c.firstLine);
    EXPECT_NE(dir.read("o.codes").find("1\tcity\t3\t" + c.city + "\n"), std::string::npos) << dir.read("o.codes");
  }
}

// fullnames.dta is cp1252.dta with its label set renamed to a name of 33
// bytes, the whole of its field, so that no NUL ends it: the same table
// comes out, labels included (and nothing past the field is read, which
// the sanitizer build checks).
TEST(StatFiles, ALabelSetNameFillingItsFieldKeepsItsLabels) {
  ScratchDir dir;
  Outcome plain = runCsv({kStat + "/cp1252.dta", "plain"}, dir);
  Outcome full = runCsv({kStat + "/fullnames.dta", "full"}, dir);
  ASSERT_EQ(plain.status, 0) << plain.err;
  EXPECT_EQ(full.status, 0) << full.err;
  EXPECT_EQ(full.err, plain.err);
  EXPECT_NE(plain.err.find("se stitky hodnot"), std::string::npos);
  // The data file's title line names the input; the rest is the table.
  std::string dat = dir.read("plain.dat");
  EXPECT_EQ(dir.read("full.dat"), dat.replace(0, dat.find('\n'), "fullnames.dta"));
  EXPECT_EQ(dir.read("full.desc"), dir.read("plain.desc"));
  std::string codes = dir.read("plain.codes");
  EXPECT_EQ(dir.read("full.codes"), codes.replace(codes.find("plain.dat"), 9, "full.dat"));
}

TEST(StatFiles, FormatIsToldByContentNotByName) {
  ScratchDir dir;
  dir.write("survey.csv", readFile(kStat + "/survey.sav"));
  dir.write("table.sav", "a,b\n1,x\n2,y\n");
  Outcome sav = runCsv({"survey.csv", "s"}, dir);
  EXPECT_EQ(sav.status, 0) << sav.err;
  EXPECT_EQ(sav.err.substr(0, sav.err.find('\n')), "Soubor SPSS .sav, kodovani UTF-8, radku 24");
  Outcome csv = runCsv({"table.sav", "t"}, dir);
  EXPECT_EQ(csv.status, 0) << csv.err;
  EXPECT_EQ(dir.read("t.codes").find("stitky"), std::string::npos);
  EXPECT_EQ(csv.err.substr(0, 9), "Oddelovac");
}

TEST(StatFiles, RefusedFilesWriteNothing) {
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const std::string damaged = kStat + "/damaged.sav";
  const Case cases[] = {
      {{damaged, "o"},
       "Nelze precist soubor " + damaged + " (SPSS .sav): File did not contain the expected number of rows\n"},
      {{kStat + "/empty.sav", "o"}, "Soubor " + kStat + "/empty.sav (SPSS .sav) neobsahuje zadne radky s daty\n"},
      // survey.sas7bdat as a fuzzer left it: a valid file of no columns.
      {{kStat + "/nocolumns.sas7bdat", "o"},
       "Soubor " + kStat + "/nocolumns.sas7bdat (SAS .sas7bdat) neobsahuje zadne sloupce\n"},
      {{"-s", ";", kStat + "/survey.sav", "o"},
       "Parametr -s plati jen pro soubory CSV; Soubor " + kStat + "/survey.sav (SPSS .sav) neni soubor CSV\n"},
      {{"--encoding", "no-such-code", kStat + "/cp1252.dta", "o"},
       "Nezname kodovani no-such-code (parametr --encoding)\n"},
      {{"--labels", "plain.csv", "o"}, "Parametr --labels plati jen pro soubory SPSS, Stata a SAS\n"},
      {{"-q", "region=3", kStat + "/survey.sav", "o"},
       "Sloupec region neobsahuje zadna cisla, nelze ho rozdelit na intervaly (-q)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[c.args.size() - 2]);
    ScratchDir dir;
    dir.write("plain.csv", "a\n1\n");
    Outcome run = runCsv(c.args, dir);
    EXPECT_EQ(run.status, 255);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(filesIn(dir.path()), std::set<std::string>{"plain.csv"});
  }
}

// Damaged files of every format, made by changing, overwriting and cutting
// the fixtures at random (the same ones on every run): each converts or is
// refused with status 255 and nothing written, never a crash or a hang.
TEST(StatFiles, DamagedFilesConvertOrAreRefusedCleanly) {
  const std::vector<std::string> sources = {"survey.sav", "survey.zsav", "survey.por", "extended.dta",
                                            "cp1252.dta", "survey.xpt", "survey.sas7bdat"};
  SeededRng rng(28);
  for (int round = 0; round < 140; ++round) {
    const std::string& source = sources[static_cast<std::size_t>(round) % sources.size()];
    std::string bytes = readFile(kStat + "/" + source);
    for (int edits = rng.range(1, 6); edits > 0; --edits) {
      std::size_t at = static_cast<std::size_t>(rng.below(static_cast<int>(bytes.size())));
      int kind = rng.below(10);
      if (kind < 6)
        bytes[at] = static_cast<char>(rng.below(256));
      else if (kind < 8)
        bytes.replace(at, 4, std::string("\xff\xff\xff\x7f", 4));
      else
        bytes.resize(std::max<std::size_t>(at, 8));
    }
    SCOPED_TRACE(source + ", round " + std::to_string(round));
    ScratchDir dir;
    dir.write("in", bytes);
    Outcome run = runCsv({"in", "o"}, dir);
    ASSERT_TRUE(run.status == 0 || run.status == 255) << run.status << " " << run.err;
    std::set<std::string> written = run.status == 0 ? std::set<std::string>{"in", "o.dat", "o.desc", "o.codes"}
                                                    : std::set<std::string>{"in"};
    EXPECT_EQ(filesIn(dir.path()), written);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n') == 1, run.status == 255) << run.err;
  }
}

// A file declared as UTF-8 whose text is not: refused with the library's
// reason, never passed on.
TEST(StatFiles, TextThatIsNotUtf8IsRefused) {
  std::string bytes = readFile(kStat + "/survey.sav");
  std::size_t at = bytes.find("north");
  ASSERT_NE(at, std::string::npos);
  bytes[at + 1] = '\xff';
  ScratchDir dir;
  dir.write("bad.sav", bytes);
  Outcome run = runCsv({"bad.sav", "o"}, dir);
  EXPECT_EQ(run.status, 255);
  EXPECT_EQ(run.err,
            "Nelze precist soubor bad.sav (SPSS .sav): Unable to convert string to the requested "
            "encoding (invalid byte sequence)\n");
  EXPECT_EQ(filesIn(dir.path()), std::set<std::string>{"bad.sav"});
}

// What a browser shows of a text: &, < and > as entities.
std::string inHtml(const std::string& text) {
  std::string out;
  for (char c : text) out += c == '&' ? "&amp;" : c == '<' ? "&lt;" : c == '>' ? "&gt;" : std::string(1, c);
  return out;
}

// The README's quick start: an SPSS survey through all three programs to a
// page whose rules read in the file's variable and value labels, with no
// rule on a declared missing value.
TEST(StatFiles, SurveyGoesThroughAllThreeProgramsToAPageInItsLabels) {
  ScratchDir dir;
  const std::string survey = std::string(VIDLO_SOURCE_DIR) + "/examples/survey.sav";
  Outcome csv = runCsv({"--labels", "--holdout", "0.5", "-x", "resp", survey, "survey"}, dir);
  ASSERT_EQ(csv.status, 0) << csv.err;
  EXPECT_EQ(csv.err,
            "Soubor SPSS .sav, kodovani UTF-8, radku 1200\n"
            "resp: vynechan (-x)\n"
            "agegrp \"Age group\": cela cisla se stitky hodnot, kategorii 3, chybejicich 0\n"
            "sex \"Sex\": cela cisla se stitky hodnot, kategorii 2, chybejicich 0\n"
            "educ \"Education\": cela cisla se stitky hodnot, kategorii 3, chybejicich 30 "
            "(systemovych 0, deklarovanych 30)\n"
            "online \"Uses the internet\": cela cisla se stitky hodnot, kategorii 4, chybejicich 25 "
            "(systemovych 0, deklarovanych 25)\n"
            "trust \"Scientists can be trusted\": cela cisla se stitky hodnot, kategorii 5, "
            "chybejicich 60 (systemovych 0, deklarovanych 60)\n"
            "income \"Monthly income (thousands)\": intervaly se stejnym poctem hodnot (-q 4, "
            "vychozi pro desetinna cisla), kategorii 4, chybejicich 40 (systemovych 0, "
            "deklarovanych 40)\n"
            "Radku 1200: 600 v survey.dat, 600 v survey.holdout.dat (--holdout 0.5, --seed 1)\n");
  EXPECT_EQ(dir.read("survey.desc"),
            "Age group\nSex\nEducation\nUses the internet\nScientists can be trusted\n"
            "Monthly income (thousands)\n");
  Outcome mined = runIn(dir, VIDLO_BIN, {"-t", "-d", "survey.dat", "-p", "survey.desc", "-o", "report.txt"},
                        "1 2 3 6\n4 5\n0\n2\n");
  ASSERT_EQ(mined.status, 0) << mined.err;
  const std::vector<std::string> select = {"-p", "survey.desc", "-c", "survey.codes", "--data", "survey.dat",
                                           "--productive", "--holdout", "survey.holdout.dat",
                                           "--max-holdout-p", "0.05"};
  std::vector<std::string> asTsv = select, asPage = select;
  asTsv.insert(asTsv.end(), {"-f", "tsv", "-o", "rules.tsv", "report.txt"});
  asPage.insert(asPage.end(), {"-f", "html", "-o", "page.html", "report.txt"});
  ASSERT_EQ(runIn(dir, VIDLO_RULES_BIN, asTsv).status, 0);
  ASSERT_EQ(runIn(dir, VIDLO_RULES_BIN, asPage).status, 0);

  // Every item is a variable label = a value label (or a bin of income).
  std::map<std::string, std::set<std::string>> levels;
  for (const std::string& line : splitOn(dir.read("survey.codes"), '\n')) {
    std::vector<std::string> f = splitOn(line, '\t');
    if (f.size() >= 4 && line[0] != '#' && f.size() == 4) levels[f[1]].insert(f[3]);
  }
  std::vector<std::string> lines = splitOn(dir.read("rules.tsv"), '\n');
  ASSERT_GT(lines.size(), 11u);  // the header, ten rules or more, the last line end
  std::vector<std::string> items;
  bool universityTrusts = false;
  for (std::size_t i = 1; i + 1 < lines.size(); ++i) {
    std::vector<std::string> f = splitOn(lines[i], '\t');
    ASSERT_GT(f.size(), 3u) << lines[i];
    universityTrusts |= f[1] == "Education=University" && f[2] == "Scientists can be trusted=Strongly agree";
    for (int side : {1, 2})
      for (std::size_t at = 0; at != std::string::npos;) {
        std::size_t next = f[side].find(" & ", at);
        items.push_back(f[side].substr(at, next == std::string::npos ? next : next - at));
        at = next == std::string::npos ? next : next + 3;
      }
  }
  EXPECT_TRUE(universityTrusts);
  for (const std::string& item : items) {
    std::size_t eq = item.find('=');
    ASSERT_NE(eq, std::string::npos) << item;
    EXPECT_EQ(levels[item.substr(0, eq)].count(item.substr(eq + 1)), 1u) << item;
  }

  // The page as a browser shows it holds every item.
  if (system("command -v chromium-headless-shell >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "chromium-headless-shell is not installed";
  Outcome dom = runIn(dir, "chromium-headless-shell",
                      {"--no-sandbox", "--headless", "--virtual-time-budget=3000", "--dump-dom",
                       "file://" + (dir / "page.html")});
  ASSERT_NE(dom.out.find("</table>"), std::string::npos);
  for (const std::string& item : items) EXPECT_NE(dom.out.find(inHtml(item)), std::string::npos) << item;
  EXPECT_EQ(dom.out.find("Don't know"), std::string::npos);
}

}  // namespace
