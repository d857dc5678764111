// End-to-end: the real binary, its command line, its input files and the run
// sequence, with standard output, standard error, the report and the exit
// status compared exactly.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "RunVidlo.h"

namespace {

// Each test here writes small input files into a scratch directory, starts the program with chosen
// arguments and piped answers, then checks its exit status, its streams or the file named by -o.
// Expected texts are built from the shared constants and questions(), so one changed prompt shows
// up in many tests. The questions go to standard output and the notice to standard error, while
// the report goes to the -o file or, without one, follows the questions. This table has three rows
// and two columns: the pairs (1,5), (2,5) and (1,7).
const char* const kData = "T\n3 2\n1 5\n2 5\n1 7\n";
// The report of kData for antecedent 1, succedent 2, both thresholds 0, -t.
const char* const kReport =
    "\nJestlize 1[1] potom 2[5] \nSe spolehlivosti 50.00% a podporou 33.33%\n\t1 1\n\t1 0\n"
    "\nJestlize 1[1] potom 2[6] \nSe spolehlivosti 0.00% a podporou 0.00%\n\t0 2\n\t0 1\n"
    "\nJestlize 1[1] potom 2[7] \nSe spolehlivosti 50.00% a podporou 33.33%\n\t1 1\n\t0 1\n"
    "\nJestlize 1[2] potom 2[5] \nSe spolehlivosti 100.00% a podporou 33.33%\n\t1 0\n\t1 1\n"
    "\nJestlize 1[2] potom 2[6] \nSe spolehlivosti 0.00% a podporou 0.00%\n\t0 1\n\t0 2\n"
    "\nJestlize 1[2] potom 2[7] \nSe spolehlivosti 0.00% a podporou 0.00%\n\t0 1\n\t1 1\n";
// One line per question, in the order asked: antecedent column 1, succedent column 2, confidence
// 0, support 0. Zero thresholds let through even rules no row supports, such as 1[1] with 2[6], so
// kReport covers each value from 5 to 7.
const char* const kAnswers = "1\n2\n0\n0\n";

// The prompts run together without line ends because piped answers are not echoed. cols must equal
// the column count of the data file, since it is the upper bound shown in the first two prompts.
std::string questions(int cols) {
  return "Zadejte sloupce antecedentu (1-" + std::to_string(cols) +
         "):Zadejte sloupce sukcedentu (1-" + std::to_string(cols) +
         "):Zadejte minimalni spolehlivost nalezenych asociaci (v procentech): "
         "Zadejte minimalni podporu nalezenych asociaci (v procentech): ";
}

// Written to standard error once the last answer is accepted and before any report. An expected
// err without it therefore also says that the run ended before the calculation.
const char* const kNotice = "Cekejte prosim, pocitam...\n";

// Strips the tables from kReport (what a run without -t writes).
std::string withoutTables(const std::string& report) {
  // Every line of the report must end in a newline. Without one, find gives npos, and npos + 1
  // wraps pos to 0, so the loop would start over and never end.
  std::string out;
  size_t pos = 0;
  while (pos < report.size()) {
    size_t end = report.find('\n', pos);
    // The + 1 keeps the newline in the line, so an empty line is still one character long and
    // line[0] below exists.
    std::string line = report.substr(pos, end - pos + 1);
    // Only the rows of the two-by-two tables start with a TAB; the blank line before each rule is
    // kept.
    if (line[0] != '\t') out += line;
    pos = end + 1;
  }
  return out;
}

// One run of the program in a directory that holds d.dat: out and err are the whole streams, not
// parts to search for.
struct CliCase {
  std::vector<std::string> args;
  std::string out;
  std::string err;
  int status;
};

// Brackets around each argument keep apart {"-d", "x"} and {"-d x"} in a failure message; an empty
// list gives an empty string.
std::string show(const std::vector<std::string>& args) {
  std::string s;
  for (const std::string& a : args) s += " [" + a + "]";
  return s;
}

TEST(CommandLine, EveryRuleOfTheScan) {
  const std::string usage = kUsage;
  // Without -o the report follows the last prompt on the same stream. The prompt ends in a blank
  // and the report starts with a newline, so nothing else stands between them.
  const std::string run = questions(2) + kReport;
  const std::string runNoTables = questions(2) + withoutTables(kReport);
  // Usage goes to standard output with status 255, while a file that cannot be opened is told on
  // standard error with the same status. An option takes the next argument whatever it looks like,
  // so -p followed by -t looks for a file called "-t". Of two -d options the last one counts:
  // missing.dat before d.dat does no harm.
  const std::vector<CliCase> cases = {
      {{}, usage, "", 255},
      {{"-d"}, usage, "", 255},
      {{"-o"}, usage, "", 255},
      {{"-d", "d.dat", "-p"}, usage, "", 255},
      {{"-d", "missing.dat", "-h"}, usage, "", 255},  // the data file is not read
      {{"-h", "-d", "d.dat"}, usage, "", 255},
      {{"-d", "d.dat", "-x"}, usage, "", 255},
      {{"-D", "d.dat"}, usage, "", 255},
      {{"-ddata.txt"}, usage, "", 255},
      {{"d.dat"}, usage, "", 255},
      {{"-t"}, usage, "", 255},                       // no -d at all
      {{"-o", "-d", "d.dat"}, usage, "", 255},        // -o takes "-d"; d.dat is unknown
      {{"-d", "missing.dat", "-d", "d.dat", "-t"}, run, kNotice, 0},
      {{"-t", "-t", "-d", "d.dat"}, run, kNotice, 0},
      {{"-d", "d.dat"}, runNoTables, kNotice, 0},
      {{"-d", "missing.dat"}, "", "Nelze otevrit vstupni soubor missing.dat\n", 255},
      {{"-d", "d.dat", "-o", "nodir/out.txt"}, "", "Nelze otevrit vystupni soubor nodir/out.txt\n", 255},
      {{"-d", "d.dat", "-p", "-t"}, "", "Nelze otevrit soubor s popisy dat -t\n", 255},
      {{"-d", "."}, "", "Nelze otevrit vstupni soubor .\n", 255},
  };
  for (const CliCase& c : cases) {
    ScratchDir dir;
    // d.dat is there for the failing cases too, so a run that wrongly accepted its arguments would
    // go on to ask its questions and show up in out.
    dir.write("d.dat", kData);
    Outcome r = runVidlo(c.args, kAnswers, dir.path());
    EXPECT_EQ(r.out, c.out) << "args:" << show(c.args);
    EXPECT_EQ(r.err, c.err) << "args:" << show(c.args);
    EXPECT_EQ(r.status, c.status) << "args:" << show(c.args);
    bool created;
    // In the case {"-o", "-d", "d.dat"} the output name is "-d". The scan must reject d.dat before
    // any output is opened, or a file of that name would appear here.
    dir.read("-d", &created);
    EXPECT_FALSE(created) << "args:" << show(c.args);
  }
}

TEST(CommandLine, OutputFileGetsTheReportAndStaysEmptyOnLoadFailure) {
  ScratchDir dir;
  dir.write("d.dat", kData);
  Outcome r = runVidlo({"-d", "d.dat", "-o", "out.txt", "-t"}, kAnswers, dir.path());
  EXPECT_EQ(r.status, 0);
  // With -o the prompts stay on standard output and only the report moves to the file.
  EXPECT_EQ(r.out, questions(2));
  EXPECT_EQ(r.err, kNotice);
  EXPECT_EQ(dir.read("out.txt"), kReport);

  // An existing output file is truncated even when the data file is missing.
  dir.write("old.txt", "previous report");
  r = runVidlo({"-d", "missing.txt", "-o", "old.txt"}, kAnswers, dir.path());
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.err, "Nelze otevrit vstupni soubor missing.txt\n");
  bool exists;
  // The flag tells a file that was emptied from one that was removed, which the empty text alone
  // may not show.
  EXPECT_EQ(dir.read("old.txt", &exists), "");
  EXPECT_TRUE(exists);
}

// The output is truncated before the data are loaded, so the check for a shared file has to come
// before that truncation; otherwise the input would already be empty when the refusal is written.
TEST(CommandLine, OutputNamingAnInputIsRefusedAndTheInputKept) {
  ScratchDir dir;
  dir.write("d.dat", kData);
  dir.write("d.desc", "A\nB\n");
  // A hard link is a second name for the same inode. Comparing path texts would not find it, so
  // this case needs the identity of the files themselves.
  ASSERT_EQ(link(dir.file("d.desc").c_str(), dir.file("same.desc").c_str()), 0);
  struct Case {
    std::vector<std::string> args;
    // The -o argument exactly as given; the message must repeat it, "./d.dat" and not "d.dat".
    std::string named;
  };
  const std::vector<Case> cases = {
      {{"-d", "d.dat", "-o", "d.dat"}, "d.dat"},
      {{"-d", "d.dat", "-o", "./d.dat"}, "./d.dat"},
      {{"-d", "d.dat", "-p", "d.desc", "-o", "same.desc"}, "same.desc"},
  };
  for (const Case& c : cases) {
    Outcome r = runVidlo(c.args, kAnswers, dir.path());
    EXPECT_EQ(r.status, 255) << show(c.args);
    EXPECT_EQ(r.out, "") << show(c.args);
    EXPECT_EQ(r.err, "Nelze otevrit vystupni soubor " + c.named + "\n") << show(c.args);
    // All cases share one directory, so both inputs are compared after each run to tie any damage
    // to the case that did it.
    EXPECT_EQ(dir.read("d.dat"), kData);
    EXPECT_EQ(dir.read("d.desc"), "A\nB\n");
  }
}

// Data files: each fixture, and what loading it gives.
struct DataCase {
  std::string name;
  std::string content;
  std::string err;  // empty: the file loads and gives kReport
};

// Every case runs with -o and -t, so a good file is judged by the complete kReport, and a bad one
// must stop before the first question.
TEST(DataFile, FixturesLoadOrFailWithTheirMessage) {
  const std::string bad = "Chyba ve vstupnim souboru s daty\n";
  const std::string memory = "Nelze alokovat dostatek pameti\n";
  // The first line is the title whatever it holds; after it any white space separates numbers. A
  // value stops at the first character that is no digit, so a last "7.9" reads as 7, while "1.5"
  // leaves ".5" where the next number should start. In "range beyond int" both values fit, but 0 -
  // (-2147483648) is 2147483648, one more than an int holds. 2000000000 by 2000000000 cells cannot
  // be allocated, whereas 100000000 declared rows with three values present must give the data
  // message, not the memory one.
  const std::vector<DataCase> cases = {
      {"the example", kData, ""},
      {"empty title", "\n3 2\n1 5\n2 5\n1 7\n", ""},
      {"long title", std::string(700, 'x') + "\n3 2\n1 5\n2 5\n1 7\n", ""},
      {"numeric title", "5 5\n3 2\n1 5\n2 5\n1 7\n", ""},
      {"one line", "T\n3 2 1 5 2 5 1 7", ""},
      {"any white space", "T\r\n\t3\v2\f1 5\r\n2  5\n\n1\t7", ""},
      {"signs", "T\n+3 2\n+1 5\n2 +5\n1 7\n", ""},
      {"leading zeros", "T\n0003 2\n00000000000000000001 5\n2 5\n1 7\n", ""},
      {"trailing garbage", "T\n3 2\n1 5\n2 5\n1 7 and more ###\n", ""},
      {"dot in the last value", "T\n3 2\n1 5\n2 5\n1 7.9\n", ""},
      {"empty file", "", bad},
      {"no newline", "3 2 1 5 2 5 1 7", bad},
      {"no counts", "T\n", bad},
      {"letters for a count", "T\nthree 2\n", bad},
      {"column count missing", "T\n3", bad},
      {"zero rows", "T\n0 2\n", bad},
      {"negative rows", "T\n-3 2\n", bad},
      {"zero columns", "T\n3 0\n", bad},
      {"count beyond int", "T\n2147483648 1\n1\n", bad},
      {"one value too few", "T\n3 2\n1 5\n2 5\n1\n", bad},
      {"dot inside", "T\n3 2\n1.5 5\n2 5\n1 7\n", bad},
      {"lone sign", "T\n3 2\n1 5\n2 - 5\n1 7\n", bad},
      {"value beyond int", "T\n2 1\n2147483648\n1\n", bad},
      {"value below int", "T\n2 1\n-2147483649\n1\n", bad},
      {"range beyond int", "T\n2 1\n-2147483648\n0\n", bad},
      {"huge declared matrix", "T\n2000000000 2000000000\n1 2\n", memory},
      {"declared rows not there", "T\n100000000 2\n1 2 3\n", bad},
  };
  for (const DataCase& c : cases) {
    ScratchDir dir;
    dir.write("d.dat", c.content);
    Outcome r = runVidlo({"-d", "d.dat", "-o", "out.txt", "-t"}, kAnswers, dir.path());
    if (c.err.empty()) {
      EXPECT_EQ(r.status, 0) << c.name;
      EXPECT_EQ(r.err, kNotice) << c.name;
      EXPECT_EQ(dir.read("out.txt"), kReport) << c.name;
    } else {
      EXPECT_EQ(r.status, 255) << c.name;
      EXPECT_EQ(r.out, "") << c.name;
      EXPECT_EQ(r.err, c.err) << c.name;
      bool exists;
      // The output was opened before the load failed, so it exists but holds nothing.
      EXPECT_EQ(dir.read("out.txt", &exists), "") << c.name;
      EXPECT_TRUE(exists) << c.name;
    }
  }
}

// Description files: the listing they give, or their message.
struct DescCase {
  std::string name;
  std::string content;
  std::string listing;  // empty: the file is rejected
};

TEST(DescriptionFile, FixturesListOrFail) {
  // kData has two columns, so exactly two lines are needed and later ones are not looked at. A CR
  // is dropped wherever it stands, which makes "\r\n" an empty line and so a fault, while blanks
  // and TABs count as text. The last line may end with the file instead of a newline.
  const std::vector<DescCase> cases = {
      {"plain", "Pohlavi\nVzdelani\n", "  1  -  Pohlavi\n  2  -  Vzdelani\n"},
      {"no final newline", "Pohlavi\nVzdelani", "  1  -  Pohlavi\n  2  -  Vzdelani\n"},
      {"CR LF", "Pohlavi\r\nVzdelani\r\n", "  1  -  Pohlavi\n  2  -  Vzdelani\n"},
      {"CR inside", "Poh\rlavi\nVzde\r\r\rlani\n", "  1  -  Pohlavi\n  2  -  Vzdelani\n"},
      {"blanks kept", "  \n\tB \n", "  1  -    \n  2  -  \tB \n"},
      {"later lines ignored", "A\nB\n\n\nC\n", "  1  -  A\n  2  -  B\n"},
      {"long", std::string(400, 'd') + "\nB\n", "  1  -  " + std::string(400, 'd') + "\n  2  -  B\n"},
      {"one line short", "A\n", ""},
      {"last line empty", "A\n\n", ""},
      {"empty line", "\nB\n", ""},
      {"carriage return only", "\r\nB\n", ""},
      {"empty file", "", ""},
  };
  for (const DescCase& c : cases) {
    ScratchDir dir;
    dir.write("d.dat", kData);
    dir.write("d.desc", c.content);
    Outcome r = runVidlo({"-d", "d.dat", "-p", "d.desc", "-o", "out.txt"}, kAnswers, dir.path());
    if (!c.listing.empty()) {
      EXPECT_EQ(r.status, 0) << c.name;
      // The listing comes before the questions, so a fault in the descriptions, checked below,
      // leaves standard output empty.
      EXPECT_EQ(r.out, "Tabulka ma tyto sloupce:\n" + c.listing + questions(2)) << c.name;
    } else {
      EXPECT_EQ(r.status, 255) << c.name;
      EXPECT_EQ(r.out, "") << c.name;
      EXPECT_EQ(r.err, "Chyba v souboru s popisy dat\n") << c.name;
    }
  }
}

TEST(DescriptionFile, ListingPausesEveryTwentyColumns) {
  struct Case {
    int columns;
    std::string input;  // before the answers
    // Column numbers whose listing line the pause prompt precedes, in rising order. Twenty columns
    // have none: the pause comes only when a 21st follows.
    std::vector<int> pauseBefore;
  };
  // In the last case the program reads "ab1\n2\n...". The first pause takes a, the second b, and
  // the antecedent question then gets "1". A pause that read a whole line would swallow that
  // answer.
  const std::vector<Case> cases = {
      {20, "", {}},
      {21, "x", {21}},
      {45, "\n\n", {21, 41}},
      {45, "ab", {21, 41}},  // each pause takes one character, whatever it is
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    std::string data = "T\n1 " + std::to_string(c.columns) + "\n";
    std::string desc, listing;
    size_t pause = 0;
    for (int k = 1; k <= c.columns; ++k) {
      data += "1 ";
      desc += "col" + std::to_string(k) + "\n";
      // pause moves along pauseBefore in step with k, so the list must be sorted; the size test
      // comes first to keep the index in range.
      if (pause < c.pauseBefore.size() && c.pauseBefore[pause] == k) {
        listing += "Stisknete enter pro pokracovani ";
        ++pause;
      }
      char line[64];
      // The number is padded to three places, as in "  1  -  col1" and " 45  -  col45".
      std::snprintf(line, sizeof line, "%3d  -  col%d\n", k, k);
      listing += line;
    }
    dir.write("d.dat", data + "\n");
    dir.write("d.desc", desc);
    Outcome r = runVidlo({"-d", "d.dat", "-p", "d.desc", "-o", "out.txt"},
                           c.input + "1\n2\n50\n50\n", dir.path());
    EXPECT_EQ(r.status, 0) << c.columns << " columns, input " << c.input;
    EXPECT_EQ(r.out, "Tabulka ma tyto sloupce:\n" + listing + questions(c.columns))
        << c.columns << " columns";
  }

  // At the end of the input the pauses return at once and the listing goes
  // on; the first question then meets the end of the input.
  ScratchDir dir;
  std::string data = "T\n1 41\n", desc, tail;
  for (int k = 1; k <= 41; ++k) {
    data += "1 ";
    desc += "c\n";
  }
  dir.write("d.dat", data);
  dir.write("d.desc", desc);
  Outcome r = runVidlo({"-d", "d.dat", "-p", "d.desc"}, "", dir.path());
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.err, "\nNeocekavany konec vstupu\n");
  size_t pauses = 0;
  // Searching on from p + 1 finds each prompt once; 41 columns give two, before columns 21 and 41.
  for (size_t p = r.out.find("Stisknete"); p != std::string::npos; p = r.out.find("Stisknete", p + 1))
    ++pauses;
  EXPECT_EQ(pauses, 2u);
  // The line of column 41 must be followed directly by the first question, which shows that the
  // listing was finished despite the ended input.
  EXPECT_NE(r.out.find(" 41  -  c\nZadejte sloupce antecedentu (1-41):"), std::string::npos);
}

TEST(RunSequence, SharedColumnsAskBothQuestionsAgain) {
  const std::string shared = "\nSloupec se nemuze vyskytovat soucasne v antecedentu i sukcedentu\n";
  const std::string ante = "Zadejte sloupce antecedentu (1-3):";
  const std::string sukc = "Zadejte sloupce sukcedentu (1-3):";
  const std::string thresholds =
      "Zadejte minimalni spolehlivost nalezenych asociaci (v procentech): "
      "Zadejte minimalni podporu nalezenych asociaci (v procentech): ";
  struct Case {
    std::string input;
    std::string out;
    std::string err;
  };
  // In the first case {1, 2} and {2, 3} share column 2, so both questions come again before the
  // thresholds. The second shares two columns and still gets a single message. In the last, 0 lies
  // outside 1 to 3 and only the succedent is asked again.
  const std::vector<Case> cases = {
      {"1 2\n2 3\n1\n2\n100\n100\n", ante + sukc + ante + sukc + thresholds, shared + kNotice},
      {"1 2\n1 2\n1\n3\n100\n100\n", ante + sukc + ante + sukc + thresholds, shared + kNotice},
      {"1\n2\n100\n100\n", ante + sukc + thresholds, kNotice},
      // A fault of one answer repeats only its own question.
      {"1\n0\n2\n100\n100\n", ante + sukc + sukc + thresholds,
       std::string("\nJedno z cisel je mimo rozsah\n") + kNotice},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    dir.write("d.dat", "T\n2 3\n1 1 1\n2 2 2\n");
    Outcome r = runVidlo({"-d", "d.dat", "-o", "out.txt"}, c.input, dir.path());
    EXPECT_EQ(r.status, 0) << c.input;
    EXPECT_EQ(r.out, c.out) << c.input;
    EXPECT_EQ(r.err, c.err) << c.input;
  }

  // With one column every pair shares it; the end of the input ends the loop.
  ScratchDir dir;
  dir.write("d.dat", "T\n2 1\n1\n2\n");
  // The four answers make two pairs of 1 and 1, hence two messages before the third antecedent
  // question finds no input.
  Outcome r = runVidlo({"-d", "d.dat"}, "1\n1\n1\n1\n", dir.path());
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.err, shared + shared + "\nNeocekavany konec vstupu\n");
}

TEST(RunSequence, EndOfInputAtEveryQuestion) {
  const std::vector<std::string> answers = {"1", "2", "50", "50"};
  // given runs from 0 to 3, so the input ends in turn at the antecedent, the succedent, the
  // confidence and the support.
  for (size_t given = 0; given < answers.size(); ++given) {
    std::string input;
    for (size_t k = 0; k < given; ++k) input += answers[k] + "\n";
    ScratchDir dir;
    dir.write("d.dat", kData);
    Outcome r = runVidlo({"-d", "d.dat", "-o", "out.txt"}, input, dir.path());
    EXPECT_EQ(r.status, 255) << given << " answers";
    EXPECT_EQ(r.err, "\nNeocekavany konec vstupu\n") << given << " answers";
    // The output file is already open at this point, but nothing may be written to it until all
    // four answers are in.
    EXPECT_EQ(dir.read("out.txt"), "") << given << " answers";
  }
  // The last answer may lack its newline.
  ScratchDir dir;
  dir.write("d.dat", kData);
  Outcome r = runVidlo({"-d", "d.dat", "-o", "out.txt", "-t"}, "1\n2\n0\n0", dir.path());
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(dir.read("out.txt"), kReport);
}

TEST(RunSequence, ReportSharesStandardOutputWithoutMinusO) {
  ScratchDir dir;
  dir.write("d.dat", kData);
  dir.write("d.desc", "Pohlavi\nVzdelani\n");
  // Thresholds 100 and 30 leave one rule of kReport: 1[2] with 2[5], which holds in its only row,
  // one of three. The rules for 1[1] reach 50 percent at most. The descriptions take the place of
  // the column numbers.
  Outcome r = runVidlo({"-d", "d.dat", "-p", "d.desc"}, "1\n2\n100\n30\n", dir.path());
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "Tabulka ma tyto sloupce:\n  1  -  Pohlavi\n  2  -  Vzdelani\n" + questions(2) +
                       "\nJestlize Pohlavi[2] potom Vzdelani[5] \n"
                       "Se spolehlivosti 100.00% a podporou 33.33%\n");
  EXPECT_EQ(r.err, kNotice);
}

TEST(Report, WriteFailureIsNeverSuccess) {
  ScratchDir dir;
  dir.write("d.dat", kData);
  // /dev/full can be opened, but writes to it fail for lack of space. The questions and the notice
  // therefore come as usual, and the failure, which buffering may delay until the flush, has to
  // turn into status 255.
  Outcome r = runVidlo({"-d", "d.dat", "-o", "/dev/full"}, kAnswers, dir.path());
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.err, std::string(kNotice) + "Chyba pri zapisu do vystupniho souboru\n");
}

}  // namespace

namespace {

TEST(Report, SubsetsOfMoreCellsThanAnIntAreCounted) {
  // Columns 1 and 2 span 50000 values each: 2.5e9 cells together, counted
  // like any other subset (only the four that occur matter).
  ScratchDir dir;
  dir.write("d.dat", "T\n4 3\n1 1 1\n50000 50000 2\n3 7 1\n9 9 2\n");
  // Each value occurs in one row of four, so its support is 25 percent, just above the threshold
  // of 20.
  Outcome r = runVidlo({"-d", "d.dat", "-o", "out.txt"}, "1 2\n3\n50\n20\n", dir.path());
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, kNotice);
  std::string expected;
  // This is the order of the report: column 1, column 2, then the pair, each by rising value. The
  // rows of the file are in another order, with 50000 second.
  for (const char* item : {"1[1]", "1[3]", "1[9]", "1[50000]", "2[1]", "2[7]", "2[9]", "2[50000]",
                           "1[1] a 2[1]", "1[3] a 2[7]", "1[9] a 2[9]", "1[50000] a 2[50000]"}) {
    std::string v = item;
    // The rows with 9 and with 50000 have 2 in column 3, the other two have 1. One search is
    // enough for a pair, as both of its values come from the same row.
    bool second = v.find("[9]") != std::string::npos || v.find("[50000]") != std::string::npos;
    expected += "\nJestlize " + v + " potom 3[" + (second ? "2" : "1") +
                "] \nSe spolehlivosti 100.00% a podporou 25.00%\n";
  }
  EXPECT_EQ(dir.read("out.txt"), expected);
}

TEST(Report, SubsetBeyond64BitsEndsKeepingEarlierRules) {
  // Columns 1 to 3 span 2147483647 values each: any two have 4.6e18 cells,
  // within 64 bits, all three 9.9e27, beyond them. The singles and the
  // pairs are reported, then the triple ends the search.
  ScratchDir dir;
  dir.write("d.dat", "T\n3 4\n0 0 0 1\n2147483646 2147483646 2147483646 1\n5 5 5 2\n");
  Outcome r = runVidlo({"-d", "d.dat", "-o", "out.txt"}, "1 2 3\n4\n100\n30\n", dir.path());
  // The failure comes after rules were already found, so the status is 255 although the output
  // file is not empty.
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.err, std::string(kNotice) + "Nedostatek pameti\n");
  std::string expected;
  // Pairs of an antecedent value and the succedent found in its row, by rising value as reported;
  // in the file 5 comes last. One list serves columns 1 to 3 because each row repeats its value in
  // all of them.
  const std::vector<std::pair<std::string, std::string>> values = {
      {"0", "1"}, {"5", "2"}, {"2147483646", "1"}};
  // items must end in a blank, which separates it from "potom". Each call appends to expected, so
  // the order of the calls is the order of the report.
  auto block = [&](const std::string& items, const std::string& sukc) {
    expected += "\nJestlize " + items + "potom 4[" + sukc + "] \nSe spolehlivosti 100.00% a podporou 33.33%\n";
  };
  for (const char* c : {"1", "2", "3"})
    for (const auto& v : values) block(std::string(c) + "[" + v.first + "] ", v.second);
  // Nine blocks for single columns and nine for pairs make 18 in all; none may name three columns.
  for (const auto& cd : std::vector<std::pair<std::string, std::string>>{{"1", "2"}, {"1", "3"}, {"2", "3"}})
    for (const auto& v : values)
      block(cd.first + "[" + v.first + "] a " + cd.second + "[" + v.first + "] ", v.second);
  EXPECT_EQ(dir.read("out.txt"), expected);
}

TEST(Report, MemoryExhaustedUnderALimitIsTold) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's shadow memory does not fit an address-space limit";
#endif
  // Under a 24 MiB address-space limit the four-row wide search runs, and
  // one over 300,000 rows cannot get the memory its index needs; without
  // the limit both run.
  ScratchDir dir;
  dir.write("small.dat", "T\n4 3\n1 1 1\n50000 50000 2\n3 7 1\n9 9 2\n");
  std::string big = "T\n300000 3\n";
  // Every row has new values in columns 1 and 2, so the search must hold 300000 different ones for
  // each. The largest, 299999 * 7 + 3 = 2099996, is well within an int.
  for (int i = 0; i < 300000; ++i)
    big += std::to_string(i * 7) + " " + std::to_string(i * 7 + 3) + " " + (i % 3 == 0 ? "1" : "2") + "\n";
  dir.write("big.dat", big);
  auto limited = [&](const std::string& data, const char* limit) {
    // The shell sets the limit on itself and exec then replaces it with the program, which
    // inherits the limit and returns its own status. The first argument after the script becomes
    // $0, here the binary, and the rest become "$@". ulimit -v counts in KiB: 24576 / 1024 = 24
    // MiB.
    return runIn(dir, "/bin/sh",
                 {"-c", std::string("ulimit -v ") + limit + " && exec \"$0\" \"$@\"", kVidloBinary, "-d",
                  data, "-o", "out.txt"},
                 "1 2\n3\n50\n20\n");
  };
  Outcome small = limited("small.dat", "24576");
  EXPECT_EQ(small.status, 0);
  EXPECT_EQ(small.err, kNotice);
  Outcome bigLimited = limited("big.dat", "24576");
  EXPECT_EQ(bigLimited.status, 255);
  EXPECT_EQ(bigLimited.err, std::string(kNotice) + "Nedostatek pameti\n");
  // The same data through the same shell, with only the limit lifted, shows that the failure above
  // came from the limit and not from the file.
  Outcome bigFree = limited("big.dat", "unlimited");
  EXPECT_EQ(bigFree.status, 0);
  EXPECT_EQ(bigFree.err, kNotice);
}

}  // namespace
