// Runs of the real vidlo-rules binary: reports written by vidlo (with and
// without descriptions, codebooks, missing-value levels, several succedent
// columns, no rules) against expected tables, the options that select and
// sort, every refused input with its exact message and nothing written, and
// the -o file appearing whole.
#include <gtest/gtest.h>

#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cerrno>
#include <set>
#include <string>
#include <vector>

#include "TestSupport.h"

namespace {

// Both directories come from the build as macros. Argument lists refer to them by the prefixes
// that expand resolves, while plain names stay relative to the scratch directory of the run.
const std::string kData = RULES_DATA_DIR;
const std::string kExamples = EXAMPLES_DIR;

// Runs vidlo-rules with args in dir, standard input from the file stdinPath
// (or empty), and collects its outputs and exit status.
Outcome runRules(const std::vector<std::string>& args, const ScratchDir& dir,
                 const std::string& stdinPath = "") {
  // The whole file is handed over as text; without a path the program gets empty input, so it
  // can't wait for a terminal.
  return runIn(dir, VIDLO_RULES_BIN, args, stdinPath.empty() ? "" : readFile(stdinPath));
}

// "@name" stands for a file of tests/rules/data, "%name" for one of examples/.
std::vector<std::string> expand(const std::vector<std::string>& args) {
  std::vector<std::string> out;
  for (const std::string& a : args) {
    // The prefix is looked for in the first character only, and an empty argument passes through
    // unchanged.
    if (!a.empty() && a[0] == '@')
      out.push_back(kData + "/" + a.substr(1));
    else if (!a.empty() && a[0] == '%')
      out.push_back(kExamples + "/" + a.substr(1));
    else
      out.push_back(a);
  }
  return out;
}

// A note, not a refusal: it goes to standard error while the status stays 0 and the empty table is
// still written.
const char kNoRule[] = "V souboru s pravidly nebylo nalezeno zadne pravidlo\n";

// Both streams are compared whole, so an empty err means that the run must be silent on standard
// error.
struct GoodCase {
  const char* what;
  std::vector<std::string> args;
  const char* stdinFile;  // in tests/rules/data, or null
  const char* expected;   // in tests/rules/data/expected
  const char* err;
};

const GoodCase kGoodCases[] = {
    {"descriptions and codebook", {"-p", "%titanic.desc", "-c", "%titanic.codes", "-f", "csv", "@titanic-desc.txt"},
     nullptr, "titanic-desc.csv", ""},
    {"names from the text resolved by the codebook's names", {"-c", "%titanic.codes", "-f", "csv", "@titanic-desc.txt"},
     nullptr, "titanic-desc.csv", ""},
    {"column numbers resolved by the codebook", {"-c", "%titanic.codes", "-f", "csv", "@titanic-plain.txt"},
     nullptr, "titanic-plain.csv", ""},
    {"report on standard input after the dialogue, report order, codes", {"-p", "%titanic.desc", "-f", "csv", "-s", "order"},
     "titanic-stdout.txt", "titanic-stdout-order.csv", ""},
    {"several succedent columns", {"-p", "%ucbadmissions.desc", "-c", "%ucbadmissions.codes", "-f", "csv", "@ucb-two-succedents.txt"},
     nullptr, "ucb-two-succedents.csv", ""},
    {"descriptions holding ' a ', 'potom ' and brackets", {"-p", "@weather-odd.desc", "-c", "@weather-odd.codes", "-f", "csv", "@weather-odd.txt"},
     nullptr, "weather-odd.csv", ""},
    {"missing values as the level ?", {"-p", "@vote-head.desc", "-c", "@vote-head.codes", "-f", "csv", "@vote-missing.txt"},
     nullptr, "vote-missing.csv", ""},
    {"non-redundant rules", {"-p", "@vote-head.desc", "-c", "@vote-head.codes", "-f", "csv", "--non-redundant", "-s", "order", "@vote-missing.txt"},
     nullptr, "vote-missing-non-redundant.csv", ""},
    {"filters, p order, Bonferroni, top", {"-p", "%ucbadmissions.desc", "-f", "csv", "-s", "p", "--adjust", "bonferroni", "--min-lift=1.2", "--max-p", "1e-30", "--top", "4", "@ucb-two-succedents.txt"},
     nullptr, "ucb-filtered.csv", ""},
    // The best of each succedent, by leverage unless -s says otherwise,
    // grouped (the text table heads each group with its base rate), and
    // the count of the rest.
    {"best two per succedent", {"-p", "%ucbadmissions.desc", "-c", "%ucbadmissions.codes", "--per-succedent", "2", "@ucb-two-succedents.txt"},
     nullptr, "ucb-per-succedent.text",
     "... a dalsich 7 pravidel (--per-succedent 2 ukazuje jen nejlepsi z kazdeho sukcedentu)\n"},
    {"best per succedent by lift", {"-p", "%ucbadmissions.desc", "-c", "%ucbadmissions.codes", "-f", "csv", "-s", "lift", "--per-succedent=1", "@ucb-two-succedents.txt"},
     nullptr, "ucb-per-succedent-lift.csv",
     "... a dalsich 13 pravidel (--per-succedent 1 ukazuje jen nejlepsi z kazdeho sukcedentu)\n"},
    {"no rules: the header and a note", {"-f", "csv", "@no-rules.txt"}, nullptr, "no-rules.csv", kNoRule},
    {"no rules after the dialogue", {"-f", "csv", "-"}, "no-rules-stdout.txt", "no-rules.csv", kNoRule},
    {"text", {"-p", "%titanic.desc", "-c", "%titanic.codes", "@titanic-desc.txt"}, nullptr, "titanic-desc.text", ""},
    {"tsv", {"-p", "%titanic.desc", "-c", "%titanic.codes", "-f", "tsv", "@titanic-desc.txt"}, nullptr, "titanic-desc.tsv", ""},
    {"json", {"-p", "%titanic.desc", "-c", "%titanic.codes", "-f", "json", "@titanic-desc.txt"}, nullptr, "titanic-desc.json", ""},
    {"markdown", {"-p", "%titanic.desc", "-c", "%titanic.codes", "-f", "markdown", "@titanic-desc.txt"}, nullptr, "titanic-desc.markdown", ""},
};

TEST(RulesTool, ReportsGiveTheExpectedTables) {
  for (const GoodCase& c : kGoodCases) {
    ScratchDir dir;
    // A case without an input file passes an empty path, which runRules turns into empty standard
    // input.
    Outcome r = runRules(expand(c.args), dir, c.stdinFile ? kData + "/" + c.stdinFile : "");
    EXPECT_EQ(r.status, 0) << c.what << "\n" << r.err;
    EXPECT_EQ(r.err, c.err) << c.what;
    EXPECT_EQ(r.out, readFile(kData + "/expected/" + c.expected)) << c.what;
  }
}

// With a codebook that marks the missing values, their rules leave the
// table (and a line on standard error says how many) unless --keep-missing
// is given; the p values of the rules kept are still adjusted for every
// rule of the report, so each kept line is the very line of the full table.
TEST(RulesTool, RulesOnMissingValuesLeaveTheTableUnlessKept) {
  ScratchDir dir;
  const std::vector<std::string> base = expand(
      {"-p", "@vote-head.desc", "-c", "@vote-head-marked.codes", "-f", "csv", "-s", "order"});
  // Puts the options under test before the report, which stays the last argument, so that the runs
  // differ in those options alone.
  auto with = [&](std::vector<std::string> more) {
    std::vector<std::string> args = base;
    args.insert(args.end(), more.begin(), more.end());
    args.push_back(kData + "/vote-missing.txt");
    return runRules(args, dir);
  };
  Outcome kept = with({"--keep-missing"});
  EXPECT_EQ(kept.status, 0);
  EXPECT_EQ(kept.err, "");
  const std::string full = readFile(kData + "/expected/vote-missing.csv");
  std::string expected;
  std::size_t dropped = 0;
  // Each piece keeps its line end because next points just past it. The header has no "=?" and
  // therefore goes into the expected text along with the kept rules.
  for (std::size_t at = 0, next; at < full.size(); at = next) {
    next = full.find('\n', at) + 1;
    std::string line = full.substr(at, next - at);
    // An item on a missing value is shown with the level "?", so "=?" marks the lines that have to
    // disappear.
    if (line.find("=?") != std::string::npos)
      ++dropped;
    else
      expected += line;
  }
  // Ties the fixture to the message expected below, which names 3 rules; if the fixture changes,
  // this stops the test before the comparisons mislead.
  ASSERT_EQ(dropped, 3u);
  // The fixture's order is lift; kept in report order it holds the same lines.
  auto sortedLines = [](const std::string& text) {
    std::vector<std::string> lines;
    for (std::size_t at = 0, next; at < text.size(); at = next) {
      next = text.find('\n', at) + 1;
      lines.push_back(text.substr(at, next - at));
    }
    std::sort(lines.begin(), lines.end());
    return lines;
  };
  EXPECT_EQ(sortedLines(kept.out), sortedLines(full));
  // Runs once with no further option and once with --non-redundant. The count in the message must
  // be 3 both times, so rules left out as redundant are not added to it. The exact lines are
  // compared in the first run only.
  for (const auto& args : {std::vector<std::string>{}, {"--non-redundant"}}) {
    Outcome r = with(args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "Vynechano 3 pravidla s polozkou na chybejici hodnote (ponecha je "
                     "--keep-missing)\n");
    if (args.empty()) {
      EXPECT_EQ(sortedLines(r.out), sortedLines(expected));
    }
    EXPECT_EQ(r.out.find("=?"), std::string::npos);
  }
  // An old codebook without the mark keeps every rule and says nothing.
  Outcome old = runRules(expand({"-p", "@vote-head.desc", "-c", "@vote-head.codes", "-f", "csv",
                                 "@vote-missing.txt"}),
                         dir);
  // No -s is given here, so the default order by lift applies and the output can be compared with
  // the fixture byte for byte, without sorting the lines.
  EXPECT_EQ(old.out, full);
  EXPECT_EQ(old.err, "");
}

// Runs vidlo-rules with standard output and standard error on a terminal of
// the given width (and COLUMNS set to columnsVariable unless it is null) and
// returns what it showed, the terminal's "\r\n" turned back into "\n".
std::string onTerminal(const std::vector<std::string>& args, unsigned short columns,
                       const char* columnsVariable = nullptr) {
  winsize ws{};
  ws.ws_row = 40;
  ws.ws_col = columns;
  int master;
  pid_t pid = forkpty(&master, nullptr, nullptr, &ws);
  if (pid == 0) {
    if (columnsVariable != nullptr)
      setenv("COLUMNS", columnsVariable, 1);
    else
      unsetenv("COLUMNS");
    std::vector<char*> argv{const_cast<char*>(VIDLO_RULES_BIN)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(VIDLO_RULES_BIN, argv.data());
    _exit(127);
  }
  EXPECT_GT(pid, 0);
  std::string seen;
  for (;;) {
    pollfd p{master, POLLIN, 0};
    if (poll(&p, 1, 60000) <= 0) break;  // a bound on a broken run only
    char buf[4096];
    ssize_t got = read(master, buf, sizeof buf);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;  // EIO: the program has closed the terminal
    seen.append(buf, static_cast<std::size_t>(got));
  }
  close(master);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  std::string out;
  for (std::size_t i = 0; i < seen.size(); ++i)
    if (!(seen[i] == '\r' && i + 1 < seen.size() && seen[i + 1] == '\n')) out += seen[i];
  return out;
}

// On a terminal narrower than the table, the antecedents wrap between
// items under their column; a terminal wide enough, a file and a pipe get
// one rule a line.
TEST(RulesTool, TextTableWrapsAntecedentsToTheTerminal) {
  const std::vector<std::string> args = expand(
      {"-p", "@vote-head.desc", "-c", "@vote-head.codes", "--top", "4", "@vote-missing.txt"});
  const std::string narrow = onTerminal(args, 140);
  // The other columns and the gaps take 111 of the 140 characters, which leaves 29 for the
  // antecedents. "handicapped-infants=n & water-project-cost-sharing=y" needs 52 and breaks after
  // the "&", while the 28 characters of "water-project-cost-sharing=n" fit on one line. The
  // numbers of a wrapped rule stay on its first line.
  EXPECT_EQ(narrow,
            "rule  antecedent                     succedent          a  b   c   d  support  confidence   lift  leverage  conviction   p_value  p_adjusted\n"
            "   1  handicapped-infants=n          Class=republican  20  4   4  32   0.3333      0.8333  2.083    0.1733       3.600  1.78e-08    1.78e-07\n"
            "   9  handicapped-infants=n &        Class=republican  19  4   5  32   0.3167      0.8261  2.065    0.1633       3.450  1.10e-07    8.83e-07\n"
            "      water-project-cost-sharing=y\n"
            "  10  handicapped-infants=y &        Class=democrat    21  2  15  22   0.3500      0.9130  1.522    0.1200       4.600  6.97e-05    4.88e-04\n"
            "      water-project-cost-sharing=y\n"
            "   5  water-project-cost-sharing=n   Class=democrat     8  1  28  23   0.1333      0.8889  1.481    0.0433       3.600    0.0555      0.3330\n");
  // Checks the limit on each line by itself, the continuation lines included.
  for (std::size_t at = 0, next; at < narrow.size(); at = next + 1) {
    next = narrow.find('\n', at);
    EXPECT_LE(next - at, 140u);
  }
  ScratchDir dir;
  Outcome piped = runRules(args, dir);
  EXPECT_EQ(piped.status, 0);
  // Unwrapped, the antecedent column is 52 wide and the table 163, so a terminal of 200 columns
  // must show exactly what the pipe receives.
  EXPECT_EQ(onTerminal(args, 200), piped.out);
  // A wrapped line would have its "&" padded with blanks up to the next column.
  EXPECT_EQ(piped.out.find("&       "), std::string::npos);  // one rule a line
}

// Where wrapping is not enough, headers wider than their values go on two
// lines and then the least important columns go, standard error naming
// them; COLUMNS counts before the window's size; nothing is left out where
// the table fits, and a pipe gets every column (above).
TEST(RulesTool, TextTableDropsColumnsToFitTheTerminal) {
  const std::vector<std::string> args = expand(
      {"-p", "@vote-head.desc", "-c", "@vote-head.codes", "--top", "4", "@vote-missing.txt"});
  const std::string hint = "; vsechny sloupce ukaze -f csv nebo vystup do souboru ci roury\n";
  struct Case {
    unsigned short window;
    const char* columns;
    std::string shown;
  };
  const Case cases[] = {
      {80, nullptr,
       "rule  antecedent                      succedent          a  confidence         p\n"
       "                                                                        adjusted\n"
       "   1  handicapped-infants=n           Class=republican  20      0.8333  1.78e-07\n"
       "   9  handicapped-infants=n &         Class=republican  19      0.8261  8.83e-07\n"
       "      water-project-cost-sharing=y\n"
       "  10  handicapped-infants=y &         Class=democrat    21      0.9130  4.88e-04\n"
       "      water-project-cost-sharing=y\n"
       "   5  water-project-cost-sharing=n    Class=democrat     8      0.8889    0.3330\n"
       "Na sirku terminalu (80 znaku) se nevesly sloupce leverage, conviction, lift, p_value, d, "
       "c, b, support" + hint},
      {200, "60",
       "antecedent                      succedent         confidence\n"
       "handicapped-infants=n           Class=republican      0.8333\n"
       "handicapped-infants=n &         Class=republican      0.8261\n"
       "water-project-cost-sharing=y\n"
       "handicapped-infants=y &         Class=democrat        0.9130\n"
       "water-project-cost-sharing=y\n"
       "water-project-cost-sharing=n    Class=democrat        0.8889\n"
       "Na sirku terminalu (60 znaku) se nevesly sloupce leverage, conviction, lift, p_value, d, "
       "c, b, support, a, rule, p_adjusted" + hint},
  };
  for (const Case& c : cases) {
    const std::string got = onTerminal(args, c.window, c.columns);
    EXPECT_EQ(got, c.shown) << c.window << " " << (c.columns ? c.columns : "");
  }
  // A window wide enough, with COLUMNS that is no number: the whole table.
  ScratchDir dir;
  EXPECT_EQ(onTerminal(args, 200, "wide"), runRules(args, dir).out);
}

TEST(RulesTool, EmptyTablesInEveryFormat) {
  // With no rows, a text column is just as wide as its heading. Markdown still needs the line of
  // alignments under the header, and JSON must remain a valid empty array.
  struct {
    const char* format;
    const char* want;
  } cases[] = {
      {"json", "[]\n"},
      {"text", "rule  antecedent  succedent  a  b  c  d  support  confidence  lift  leverage  "
               "conviction  p_value  p_adjusted\n"},
      {"markdown", "| rule | antecedent | succedent | a | b | c | d | support | confidence | lift | "
                   "leverage | conviction | p_value | p_adjusted |\n| ---: | :--- | :--- | ---: | "
                   "---: | ---: | ---: | ---: | ---: | ---: | ---: | ---: | ---: | ---: |\n"},
  };
  for (const auto& c : cases) {
    ScratchDir dir;
    // A file of zero bytes counts as a report without rules, not as one that was cut.
    writeFile(dir / "empty.txt", "");
    Outcome r = runRules({"-f", c.format, "empty.txt"}, dir);
    EXPECT_EQ(r.status, 0) << c.format;
    EXPECT_EQ(r.out, c.want) << c.format;
    // The note stays off standard output, which therefore holds nothing but the table.
    EXPECT_EQ(r.err, kNoRule) << c.format;
  }
}

TEST(RulesTool, OutputFileAppearsWholeAndReplacesAnOldOne) {
  ScratchDir dir;
  // An older file under the same name must be replaced in full, with nothing of its text left.
  writeFile(dir / "out.csv", "old\n");
  Outcome r = runRules(expand({"-p", "%titanic.desc", "-c", "%titanic.codes", "-f", "csv",
                                 "-o", "out.csv", "@titanic-desc.txt"}),
                         dir);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
  // The file must hold the same bytes that the same options write to standard output, as the table
  // of good cases expects them.
  EXPECT_EQ(readFile(dir / "out.csv"), readFile(kData + "/expected/titanic-desc.csv"));
  EXPECT_EQ(filesIn(dir.path()), std::set<std::string>{"out.csv"});  // no temporary left
}

// The first block of the Titanic report with descriptions, and pieces of it.
const std::string kBlock1 =
    "\nJestlize Class[1] a Sex[2] potom Survived[2] \n"
    "Se spolehlivosti 97.24% a podporou 6.41%\n\t141 4\n\t570 1486\n";
const std::string kBlock2 =
    "\nJestlize Class[2] a Age[1] potom Survived[2] \n"
    "Se spolehlivosti 100.00% a podporou 1.09%\n\t24 0\n\t687 1490\n";
// The position of a line is the number of its column: Class is 1, Sex 2, Age 3 and Survived 4, as
// in the codebook below.
const std::string kDesc = "Class\nSex\nAge\nSurvived\n";
const std::string kCodes =
    "# codebook\n1\tClass\t1\t1st\n1\tClass\t2\t2nd\n2\tSex\t2\tFemale\n3\tAge\t1\tChild\n"
    "4\tSurvived\t2\tYes\n";

const std::string kUsageStart = "\nProgram vypise pravidla ze souboru vysledku programu vidlo";

// The usage text, as -h writes it (checked to start as it should).
std::string usageText() {
  ScratchDir dir;
  // Taken from the program itself, so the refused cases can require the complete usage text
  // without a second copy of it here.
  Outcome r = runRules({"-h"}, dir);
  EXPECT_EQ(r.out.compare(0, kUsageStart.size(), kUsageStart), 0) << r.out;
  return r.out;
}

// Help asked for, in either spelling and wherever it stands: the usage on
// standard output, status 0, nothing read or written.
TEST(RulesTool, HelpGoesToStandardOutputWithStatusZero) {
  // Help must win over the other arguments: missing.txt and none.txt do not exist in the scratch
  // directory, and yet no fault may be reported.
  const std::vector<std::vector<std::string>> kAsks = {
      {"-h"}, {"--help"}, {"-f", "csv", "--help", "missing.txt"}, {"none.txt", "-h"}};
  for (const auto& args : kAsks) {
    ScratchDir dir;
    Outcome r = runRules(args, dir);
    EXPECT_EQ(r.status, 0) << args[0];
    EXPECT_EQ(r.err, "") << args[0];
    EXPECT_EQ(r.out.compare(0, kUsageStart.size(), kUsageStart), 0) << r.out;
    // Looks past the opening words that the other check covers, to see that the list of options is
    // there too.
    EXPECT_NE(r.out.find("--keep-missing"), std::string::npos);
    EXPECT_TRUE(filesIn(dir.path()).empty());
  }
}

// Help that cannot be written is not a success: with standard output
// closed, -h fails with the message, as a table that cannot be written does.
TEST(RulesTool, HelpThatCannotBeWrittenFails) {
  Outcome r = runHelpWithStdoutClosed(VIDLO_RULES_BIN);
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.err, "Chyba pri zapisu na standardni vystup\n");
}

// One refused run: the files to write, the options, and what standard error must hold. With usage
// false, err is the complete text and not just its start.
struct BadCase {
  const char* what;
  std::string report;  // written as r.txt
  std::string desc;    // written as d.desc when not empty
  std::string codes;   // written as c.codes when not empty
  std::vector<std::string> args;  // before "-o out.csv r.txt"
  std::string err;
  bool usage = false;  // err is followed by the usage text
};

std::vector<BadCase> badCases() {
  std::string line = "Chyba v souboru s pravidly na radku ";
  std::string noTables = readFile(kData + "/titanic-no-tables.txt");
  return {
      {"written without -t", noTables, kDesc, "", {"-p", "d.desc"},
       line + "4: pravidlo nema ctyrpolni tabulku; spustte vidlo s parametrem -t\n"},
      {"cut after the first cell line", kBlock1 + kBlock2.substr(0, kBlock2.size() - 10), kDesc, "",
       {"-p", "d.desc"}, line + "9: soubor konci uprostred pravidla\n"},
      {"cut after the rule line", kBlock1 + "\nJestlize Class[2] a Age[1] potom Survived[2] \n",
       kDesc, "", {"-p", "d.desc"}, line + "7: soubor konci uprostred pravidla\n"},
      {"cut after the measures", kBlock1 + kBlock2.substr(0, kBlock2.find("\t24")), kDesc, "",
       {"-p", "d.desc"}, line + "8: soubor konci uprostred pravidla\n"},
      {"measures line broken",
       "\nJestlize Class[1] a Sex[2] potom Survived[2] \nSe spolehlivosti 97.24 a podporou 6.41%\n\t141 4\n\t570 1486\n",
       kDesc, "", {"-p", "d.desc"},
       line + "3: ocekava se radek \"Se spolehlivosti X% a podporou Y%\"\n"},
      {"cell line broken", kBlock1.substr(0, kBlock1.find("\t570")) + "\t570 x\n", kDesc, "",
       {"-p", "d.desc"}, line + "5: ocekava se radek ctyrpolni tabulky \"<tab>c d\"\n"},
      {"cells contradict the percentages", kBlock2 + "\nJestlize Class[1] a Sex[2] potom Survived[2] \n"
       "Se spolehlivosti 97.24% a podporou 6.41%\n\t142 4\n\t569 1486\n", kDesc, "", {"-p", "d.desc"},
       line + "9: ctyrpolni tabulka neodpovida vypsane spolehlivosti a podpore\n"},
      {"cells too large", "\nJestlize Class[1] potom Sex[2] \nSe spolehlivosti 50.00% a podporou 25.00%\n"
       "\t3000000000 3000000000\n\t3000000000 3000000000\n", kDesc, "", {"-p", "d.desc"},
       line + "5: cisla ctyrpolni tabulky jsou prilis velka\n"},
      {"text between blocks", kBlock1 + "konec\n", kDesc, "", {"-p", "d.desc"},
       line + "6: ocekava se prazdny radek mezi pravidly\n"},
      {"a block not starting with Jestlize", kBlock1 + "\nPravidlo 2\n", kDesc, "", {"-p", "d.desc"},
       line + "7: ocekava se radek pravidla zacinajici \"Jestlize \"\n"},
      {"names that are not descriptions", kBlock1, "Admit\nGender\nDept\n", "", {"-p", "d.desc"},
       line + "2: polozky pravidla neodpovidaji popisum sloupcu\n"},
      {"a line that descriptions split two ways", readFile(kData + "/ambiguous.txt"),
       readFile(kData + "/ambiguous.desc"), "", {"-p", "d.desc"},
       line + "2: pravidlo lze podle popisu sloupcu rozdelit na polozky vice zpusoby\n"},
      {"a bracket in a name without descriptions", readFile(kData + "/weather-odd.txt"), "", "", {},
       line + "7: pravidlo nelze jednoznacne rozdelit na polozky; zadejte soubor s popisy sloupcu "
              "parametrem -p\n"},
      {"no items without descriptions", "\nJestlize nic potom nic \nSe spolehlivosti 80.00% a podporou 20.00%\n\t4 1\n\t6 9\n",
       "", "", {},
       line + "2: pravidlo nelze rozdelit na polozky (ocekava se JMENO[KOD] a ... potom JMENO[KOD] "
              "...); pokud jmena sloupcu obsahuji tyto znaky, zadejte soubor s popisy sloupcu "
              "parametrem -p\n"},
      {"a code the codebook lacks", kBlock1 + kBlock2, kDesc,
       "1\tClass\t1\t1st\n2\tSex\t2\tFemale\n3\tAge\t1\tChild\n4\tSurvived\t2\tYes\n",
       {"-p", "d.desc", "-c", "c.codes"},
       line + "7: ciselnik nema uroven pro kod 2 sloupce Class\n"},
      {"a codebook of another table beside the descriptions", kBlock1, kDesc,
       "1\tClass\t1\t1st\n2\tSex\t2\tFemale\n4\tType\t2\t[69.81,72.28)\n",
       {"-p", "d.desc", "-c", "c.codes"},
       "Ciselnik c.codes nepatri k popisum sloupcu d.desc: sloupec 4 se v ciselniku jmenuje "
       "Type, v popisech jmenuje Survived\n"},
      {"a codebook listing a column the descriptions lack", kBlock1, kDesc,
       kCodes + "5\tType\t1\tx\n", {"-p", "d.desc", "-c", "c.codes"},
       "Ciselnik c.codes nepatri k popisum sloupcu d.desc: sloupec 5 se v ciselniku jmenuje "
       "Type, v popisech neni\n"},
      {"a codebook of another table without descriptions", kBlock1, "",
       "1\tRI\t1\tlow\n2\tNa\t2\thigh\n", {"-c", "c.codes"},
       line + "2: ciselnik nema sloupec Class; nepatri k tomuto souboru\n"},
      {"a codebook naming two columns alike, without descriptions", kBlock1, "",
       kCodes + "5\tClass\t1\tfirst\n", {"-c", "c.codes"},
       line + "2: sloupec Class je v ciselniku vicekrat; zadejte soubor s popisy sloupcu "
              "parametrem -p\n"},
      {"descriptions naming two columns alike", kBlock1, "Class\nSex\nClass\nSurvived\n", "",
       {"-p", "d.desc"},
       line + "2: polozka Class muze patrit sloupcum 1, 3, ktere maji v popisech stejne jmeno\n"},
      {"cut inside the last number", kBlock1.substr(0, kBlock1.size() - 2), kDesc, "",
       {"-p", "d.desc"}, line + "5: soubor konci uprostred pravidla\n"},
      {"whole but for the last line end", kBlock1.substr(0, kBlock1.size() - 1), kDesc, "",
       {"-p", "d.desc"}, line + "5: soubor konci uprostred pravidla\n"},
      {"blocks counting different tables", kBlock1 + kBlock2.substr(0, kBlock2.size() - 2) + "1\n",
       kDesc, "", {"-p", "d.desc"},
       line + "10: soucet ctyrpolni tabulky 2202 se lisi od predchozich pravidel (2201)\n"},
      {"a cell beyond 63 bits", "\nJestlize Class[1] potom Sex[2] \nSe spolehlivosti 50.00% a podporou 25.00%\n"
       "\t99999999999999999999 1\n\t1 1\n", kDesc, "", {"-p", "d.desc"},
       line + "4: ocekava se radek ctyrpolni tabulky \"<tab>a b\"\n"},
      {"cells summing beyond 63 bits", "\nJestlize Class[1] potom Sex[2] \nSe spolehlivosti 50.00% a podporou 25.00%\n"
       "\t9223372036854775807 9223372036854775807\n\t9223372036854775807 9223372036854775807\n",
       kDesc, "", {"-p", "d.desc"}, line + "5: cisla ctyrpolni tabulky jsou prilis velka\n"},
      {"a codebook line with three fields", kBlock1, kDesc, "# x\n1\tClass\t1\n",
       {"-p", "d.desc", "-c", "c.codes"},
       "Chyba v ciselniku na radku 2: ocekavaji se 4 nebo 5 poli oddelenych tabulatorem (cislo "
       "sloupce, jmeno, kod, uroven, pripadne missing)\n"},
      {"a codebook fifth field other than the missing mark", kBlock1, kDesc, "# x\n1\tClass\t1\t1st\tmiss\n",
       {"-p", "d.desc", "-c", "c.codes"},
       "Chyba v ciselniku na radku 2: pate pole muze byt jen missing, ne miss\n"},
      {"a codebook code that is no number", kBlock1, kDesc, kCodes + "1\tClass\tx\t3rd\n",
       {"-p", "d.desc", "-c", "c.codes"}, "Chyba v ciselniku na radku 7: neplatny kod x\n"},
      {"a codebook column that is no number", kBlock1, kDesc, "0\tClass\t1\t1st\n",
       {"-p", "d.desc", "-c", "c.codes"}, "Chyba v ciselniku na radku 1: neplatne cislo sloupce 0\n"},
      // What a message repeats of a file is shown as names are: no byte of
      // it reaches the terminal raw.
      {"a codebook code holding terminal controls", kBlock1, kDesc,
       kCodes + "1\tClass\t3\x1b]0;t\x07\t3rd\n", {"-p", "d.desc", "-c", "c.codes"},
       "Chyba v ciselniku na radku 7: neplatny kod 3\\x1b]0;t\\x07\n"},
      {"a codebook column holding a C1 control and Latin-1", kBlock1, kDesc,
       "1\xc2\x9b" "2J\xe9\tClass\t1\t1st\n", {"-p", "d.desc", "-c", "c.codes"},
       "Chyba v ciselniku na radku 1: neplatne cislo sloupce 1\\x9b2J\\xe9\n"},
      {"a code listed twice", kBlock1, kDesc, kCodes + "1\tClass\t2\tsecond\n",
       {"-p", "d.desc", "-c", "c.codes"},
       "Chyba v ciselniku na radku 7: kod 2 sloupce 1 je uveden podruhe\n"},
      {"an empty description file", kBlock1, "\n\n", "", {"-p", "d.desc"},
       "Chyba v souboru s popisy dat na radku 1: soubor neobsahuje zadny popis\n"},
      {"a missing description file", kBlock1, "", "", {"-p", "none.desc"},
       "Nelze otevrit vstupni soubor none.desc\n"},
      {"a missing codebook", kBlock1, "", "", {"-c", "none.codes"},
       "Nelze otevrit vstupni soubor none.codes\n"},
      {"an unknown format", kBlock1, "", "", {"-f", "xml"},
       "Neplatna hodnota xml parametru -f (text, csv, tsv, json, markdown nebo html)\n"},
      {"an unknown sort key", kBlock1, "", "", {"-s", "zhang"},
       "Neplatna hodnota zhang parametru -s (lift, confidence, support, leverage, conviction, p "
       "nebo order)\n"},
      {"an unknown adjustment", kBlock1, "", "", {"--adjust", "sidak"},
       "Neplatna hodnota sidak parametru --adjust (none, bonferroni, holm nebo bh)\n"},
      {"a negative top", kBlock1, "", "", {"--top", "-1"},
       "Neplatna hodnota -1 parametru --top (cele cislo 0 nebo vetsi)\n"},
      {"a top that is no number", kBlock1, "", "", {"--top=5x"},
       "Neplatna hodnota 5x parametru --top (cele cislo 0 nebo vetsi)\n"},
      {"a fraction per succedent", kBlock1, "", "", {"--per-succedent", "2.5"},
       "Neplatna hodnota 2.5 parametru --per-succedent (cele cislo 0 nebo vetsi)\n"},
      {"a lift that is no number", kBlock1, "", "", {"--min-lift", "high"},
       "Neplatna hodnota high parametru --min-lift (cislo)\n"},
      {"a p that is not finite", kBlock1, "", "", {"--max-p", "nan"},
       "Neplatna hodnota nan parametru --max-p (cislo)\n"},
      // What the user typed is shown, but nothing of it acts on the terminal.
      {"a value with control bytes", kBlock1, "", "", {"--top", "1\x1b[2J"},
       "Neplatna hodnota 1\\x1b[2J parametru --top (cele cislo 0 nebo vetsi)\n"},
      {"an unknown option with control bytes", kBlock1, "", "", {"--s\x9b" "2J\xe9"},
       "Neznamy parametr --s\\x9b2J\\xe9\n", true},
      {"a second report named with control bytes", kBlock1, "", "", {"r.txt", "-o", "out.csv", "r\x07"},
       "Nadbytecny parametr r\\x07\n", true},
      {"an unknown option", kBlock1, "", "", {"--sort", "lift"}, "Neznamy parametr --sort\n", true},
      {"an unknown option with its value", kBlock1, "", "", {"--sort=lift"}, "Neznamy parametr --sort\n", true},
      {"an option without its value", kBlock1, "", "", {"r.txt", "-o", "out.csv", "-s"},
       "Chybi hodnota parametru -s\n", true},
      {"two reports", kBlock1, "", "", {"r.txt", "-o", "out.csv", "r.txt"},
       "Nadbytecny parametr r.txt\n", true},
      {"a fifth codebook field that is no mark", kBlock1, kDesc, kCodes + "1\tClass\t3\t3rd\tmissed\n",
       {"-p", "d.desc", "-c", "c.codes"},
       "Chyba v ciselniku na radku 7: pate pole muze byt jen missing, ne missed\n"},
      {"a codebook line with six fields", kBlock1, kDesc, kCodes + "1\tClass\t3\t3rd\tmissing\tx\n",
       {"-p", "d.desc", "-c", "c.codes"},
       "Chyba v ciselniku na radku 7: ocekavaji se 4 nebo 5 poli oddelenych tabulatorem (cislo "
       "sloupce, jmeno, kod, uroven, pripadne missing)\n"},
  };
}

TEST(RulesTool, BadInputsAreRefusedAndNothingIsWritten) {
  for (const BadCase& c : badCases()) {
    // A new directory for each case, so that files of one case can't satisfy or disturb another.
    ScratchDir dir;
    writeFile(dir / "r.txt", c.report);
    std::set<std::string> before = {"r.txt"};
    // An empty string means that there is no such file. The case of an empty description file
    // therefore uses two line ends, which are written and then found to hold no description.
    if (!c.desc.empty()) {
      writeFile(dir / "d.desc", c.desc);
      before.insert("d.desc");
    }
    if (!c.codes.empty()) {
      writeFile(dir / "c.codes", c.codes);
      before.insert("c.codes");
    }
    std::vector<std::string> args = c.args;
    // A case whose arguments begin with the report brings its complete command line. The option
    // without a value needs this, since -s has to be the very last argument and the usual tail
    // would supply it with one.
    if (args.empty() || args[0] != "r.txt") {
      args.push_back("-o");
      args.push_back("out.csv");
      args.push_back("r.txt");
    }
    Outcome r = runRules(args, dir);
    EXPECT_EQ(r.status, 255) << c.what;
    // The message and what follows it are compared apart, so a failure shows which of them
    // differs.
    EXPECT_EQ(r.err.substr(0, c.err.size()), c.err) << c.what;
    // After the message there must be either the full usage text or nothing at all.
    EXPECT_EQ(r.err.substr(c.err.size()), c.usage ? usageText() : "") << c.what;
    EXPECT_EQ(r.out, "") << c.what;
    // The set must be exactly the input files: neither out.csv nor a temporary file may remain
    // from a refused run.
    EXPECT_EQ(filesIn(dir.path()), before) << c.what;
  }
}

// A report stopped at any byte: every prefix either holds only whole blocks,
// each with its final line end, and gives exactly those rules, or is refused
// as cut, except the one that ends after the first measures line. A block
// without the line end after its last cell may have lost digits of d.
TEST(RulesTool, EveryCutOfAReportIsFoundOrHarmless) {
  const std::string report = readFile(kData + "/titanic-desc.txt");
  const std::string cutMessage = "soubor konci uprostred pravidla\n";
  // Prefix lengths that end a block: with its last line end, and with the
  // empty line after it.
  std::set<std::size_t> whole;
  // A match at pos is the last line end of a block followed by the empty line. A prefix of pos + 1
  // bytes ends with the block, and one of pos + 2 bytes also has the empty line; both are complete
  // reports.
  for (std::size_t pos = report.find("\n\nJestlize "); pos != std::string::npos;
       pos = report.find("\n\nJestlize ", pos + 1))
    whole.insert({pos + 1, pos + 2});
  // Three boundaries with two lengths each. The end of the last block has no match and is covered
  // by the comparison with report.size().
  ASSERT_EQ(whole.size(), 6u);
  // Ten bytes. A shorter prefix doesn't yet hold the whole start of a rule line, so it passes as
  // text before the rules and gives an empty table.
  const std::size_t firstRule = std::string("\nJestlize ").size();
  // The first "%" on the measures line is followed by a blank, so this finds the one at its end
  // and gives the length just past the line end.
  const std::size_t firstMeasuresEnd = report.find("%\n") + 2;
  // One directory serves all lengths: r.txt is written anew for each, and the table goes to
  // standard output, so no result is carried over.
  ScratchDir dir;
  for (std::size_t len = 0; len <= report.size(); ++len) {
    std::string prefix = report.substr(0, len);
    writeFile(dir / "r.txt", prefix);
    // Report order keeps the rows in the order of the blocks, whatever measures the prefix
    // contains.
    Outcome r = runRules(expand({"-p", "%titanic.desc", "-f", "csv", "-s", "order", "r.txt"}), dir);
    if (len < firstRule || whole.count(len) || len == report.size()) {
      EXPECT_EQ(r.status, 0) << len << ": " << r.err;
      // One table row per block, the last block's d as written.
      std::size_t blocks = 0;
      for (std::size_t p = prefix.find("Jestlize "); p != std::string::npos;
           p = prefix.find("Jestlize ", p + 1))
        ++blocks;
      // One line for the header and one for each block; without a block the header stands alone.
      EXPECT_EQ(static_cast<std::size_t>(std::count(r.out.begin(), r.out.end(), '\n')), blocks + 1)
          << len;
      if (blocks > 0) {
        // The last tab starts the "c d" line of the last block, and d runs from the blank to the
        // line end: "570 1486" would give "1486". The search puts commas around it, so a number
        // that lost a digit, such as 148, would not be found in its place.
        std::size_t lastTab = prefix.rfind('\t');
        std::string lastCells = prefix.substr(lastTab + 1, prefix.find('\n', lastTab) - lastTab - 1);
        std::string d = lastCells.substr(lastCells.find(' ') + 1);
        EXPECT_NE(r.out.find("," + d + ","), std::string::npos) << len << ": " << r.out;
      }
    } else if (len == firstMeasuresEnd) {
      // Exactly what one rule written without -t looks like.
      EXPECT_EQ(r.err, "Chyba v souboru s pravidly na radku 3: pravidlo nema ctyrpolni tabulku; "
                       "spustte vidlo s parametrem -t\n");
    } else {
      EXPECT_EQ(r.status, 255) << len;
      // Together with std::min below this keeps substr within the text when the message is shorter
      // than expected, so the loop goes on to the next length. Only the end of the message is
      // compared, because the line it names changes with the cut.
      EXPECT_GE(r.err.size(), cutMessage.size()) << len;
      EXPECT_EQ(r.err.substr(r.err.size() - std::min(r.err.size(), cutMessage.size())), cutMessage)
          << len << ": " << r.err;
    }
  }
}

// Names and levels holding terminal control bytes, or bytes that are not
// UTF-8, come out as the same visible escapes in every format.
TEST(RulesTool, ControlAndNonUtf8BytesAreTheSameEscapesInEveryFormat) {
  ScratchDir dir;
  // The bell byte goes into the name in the report, the descriptions and the codebook alike. The
  // three must match as raw bytes; escaping is a matter of the output.
  std::string report = kBlock1;
  report.replace(report.find("Sex"), 3, "Sex\x07");
  writeFile(dir / "r.txt", report);
  writeFile(dir / "d.desc", "Class\nSex\x07\nAge\nSurvived\n");
  // Three kinds of byte are covered: an escape character, a lone 0xE9, which is not valid UTF-8,
  // and 0xC2 0x9B, the UTF-8 form of the control character U+009B. That last pair is shown as the
  // single escape \x9b.
  writeFile(dir / "c.codes",
            "1\tClass\t1\t1st\x1b[31m\n2\tSex\x07\t2\tF\xe9male\xc2\x9b\n4\tSurvived\t2\tYes\n");
  // The antecedent as each format writes the same text: markdown and the
  // formats holding JSON quote their own special characters.
  const std::string shown = "Class=1st\\x1b[31m & Sex\\x07=F\\xe9male\\x9b";
  // JSON requires a backslash to be doubled, so a reader that decodes the string gets back the
  // text of shown.
  const std::string inJson = "Class=1st\\\\x1b[31m & Sex\\\\x07=F\\\\xe9male\\\\x9b";
  struct {
    const char* format;
    std::string want;
  } cases[] = {
      {"text", shown},
      {"csv", shown},
      {"tsv", shown},
      {"markdown", "Class=1st\\\\x1b\\[31m & Sex\\\\x07=F\\\\xe9male\\\\x9b"},
      {"json", inJson},
      {"html", "Class=1st\\\\x1b[31m \\u0026 Sex\\\\x07=F\\\\xe9male\\\\x9b"},
  };
  for (const auto& c : cases) {
    Outcome r = runRules({"-p", "d.desc", "-c", "c.codes", "-f", c.format, "r.txt"}, dir);
    EXPECT_EQ(r.status, 0) << c.format << ": " << r.err;
    EXPECT_NE(r.out.find(c.want), std::string::npos) << c.format << "\n" << r.out;
    // The bytes must also be gone as such: finding the escaped form does not rule out a raw copy
    // elsewhere in the output, for instance in a title.
    for (char bad : {'\x1b', '\x07', '\xe9'})
      EXPECT_EQ(r.out.find(bad), std::string::npos) << c.format;
    EXPECT_EQ(r.out.find("\xc2\x9b"), std::string::npos) << c.format;
  }
  // The page as a browser shows it: the same escapes, no U+FFFD.
  if (system("command -v chromium-headless-shell >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "chromium-headless-shell is not installed";
  // The formats above have been checked by now, so a machine without the browser skips only this
  // last part.
  Outcome page = runRules({"-p", "d.desc", "-c", "c.codes", "-f", "html", "-o", "p.html", "r.txt"}, dir);
  // Without a page the checks on the browser's output would say nothing, so the test stops here.
  ASSERT_EQ(page.status, 0) << page.err;
  // The page builds its table by script, so its source can't show the result. --dump-dom prints
  // the document after the script has run, and the virtual time budget gives the script time to
  // finish.
  Outcome dom = runIn(dir, "chromium-headless-shell",
                      {"--no-sandbox", "--headless", "--virtual-time-budget=3000", "--dump-dom",
                       "file://" + (dir / "p.html")});
  // The mark's title and the table's cell.
  EXPECT_NE(dom.out.find("<title>Class=1st\\x1b[31m &amp; Sex\\x07=F\\xe9male\\x9b"),
            std::string::npos);
  // In the dump the backslashes are single again, which shows that the script decoded the data and
  // did not print its quoted form.
  EXPECT_NE(dom.out.find("<span class=\"it\">Sex\\x07=F\\xe9male\\x9b</span>"),
            std::string::npos);
  // These three bytes are U+FFFD in UTF-8, which a browser puts in place of bytes it can't decode.
  EXPECT_EQ(dom.out.find("\xef\xbf\xbd"), std::string::npos);
}

TEST(RulesTool, UnusableFilesAreRefused) {
  ScratchDir dir;
  writeFile(dir / "r.txt", kBlock1);
  // A directory serves as an unusable file both ways: it can't be read as a report and must not be
  // replaced by an output file.
  mkdir((dir / "sub").c_str(), 0755);
  struct {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"none.txt"}, "Nelze otevrit vstupni soubor none.txt\n"},
      {{"sub"}, "Nelze otevrit vstupni soubor sub\n"},
      {{"-o", "r.txt", "r.txt"}, "Vystupni soubor r.txt je totozny se vstupnim souborem\n"},
      {{"-o", "missing/out.csv", "r.txt"}, "Nelze zapsat vystupni soubor missing/out.csv\n"},
      {{"-o", "sub", "r.txt"}, "Nelze zapsat vystupni soubor sub\n"},
  };
  // The cases share one directory, so each also depends on the earlier ones having left it as it
  // was.
  for (const auto& c : cases) {
    Outcome r = runRules(c.args, dir);
    EXPECT_EQ(r.status, 255) << c.args[0];
    EXPECT_EQ(r.err, c.err) << c.args[0];
    EXPECT_EQ(r.out, "");
    // A failed write must not leave a temporary file behind, neither here nor in place of the
    // missing directory.
    EXPECT_EQ(filesIn(dir.path()), (std::set<std::string>{"r.txt", "sub"}));
    // Matters most when the output names the report itself: the refusal has to come before the
    // input is overwritten.
    EXPECT_EQ(readFile(dir / "r.txt"), kBlock1);
  }
}

}  // namespace
