// The companions' one option table: the parser and the usage text over a
// small table in-process, and both real companions taking "--long v" and
// "--long=v" alike.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "CommandLine.h"
#include "TestSupport.h"

namespace {

using commandline::Kind;
using commandline::Result;

// What the options of a parse were taken as: "name=value " each, in order.
struct Taken {
  // Each option taken adds to this one string, so a single comparison checks names, values and
  // order, and also shows what was taken before a parse stopped.
  std::string log;
};

// Logs before judging, so a rejected value still shows: "-p bad" leaves "-p=bad " in the log, and
// the false returned here is what the last case below expects to end as Result::kFailed.
bool take(Taken& t, const std::string& name, const std::string& value) {
  t.log += name + "=" + value + " ";
  return value != "bad";
}

// Row order is the order of the usage lines. Either name may be null: "-p" has no long form, which
// is why "-p=a" is expected to be unknown. The note and help rows carry no handler, so neither
// ever adds to Taken::log.
const commandline::Option<Taken> kTable[] = {
    {"-p", nullptr, Kind::kValue, "<soubor>", "popisy", take},
    {nullptr, "--top", Kind::kValue, "<N>", "jen prvnich N\nna dalsim radku", take},
    {nullptr, "--flag", Kind::kFlag, nullptr, "prepinac", take},
    {nullptr, nullptr, Kind::kNote, "-p <a>, --top <b>", "poznamka", nullptr},
    {"-h", "--help", Kind::kHelp, nullptr, "napoveda", nullptr},
};

TEST(CommandLine, ParsesEveryFormInOrder) {
  struct Case {
    // Without the program name, which the loop puts in front as argv[0].
    std::vector<std::string> args;
    Result outcome;
    std::string taken;       // Taken::log
    std::string positional;  // joined by '|'
    // The whole of stderr, compared exactly, so an empty string also demands silence.
    std::string err;
  };
  // Parsing stops at the first help, error or refusal, and what was taken earlier stays taken: "-p
  // a -q b" logs "-p=a " before -q is refused, while "--flag -h --bogus" ends at -h and never
  // complains about --bogus.
  const Case cases[] = {
      {{"-p", "a", "x", "--top", "3", "--top=4", "--flag"}, Result::kRun,
       "-p=a --top=3 --top=4 --flag= ", "x", ""},
      // The value is the next argument, whatever it looks like.
      {{"--top", "--flag", "-p", "-"}, Result::kRun, "--top=--flag -p=- ", "", ""},
      {{"--top=", "--top=a=b"}, Result::kRun, "--top= --top=a=b ", "", ""},
      {{"-", "--", "-p", "--top=1"}, Result::kRun, "", "-|-p|--top=1", ""},
      {{"--top"}, Result::kUsage, "", "", "Chybi hodnota parametru --top\n"},
      {{"-p", "a", "-q", "b"}, Result::kUsage, "-p=a ", "", "Neznamy parametr -q\n"},
      {{"--bogus=1"}, Result::kUsage, "", "", "Neznamy parametr --bogus\n"},
      {{"-p=a"}, Result::kUsage, "", "", "Neznamy parametr -p=a\n"},
      {{"--flag=1"}, Result::kUsage, "", "", "Parametr --flag nema hodnotu\n"},
      {{"--help=1"}, Result::kUsage, "", "", "Parametr --help nema hodnotu\n"},
      // An unknown option is shown as typed, its control bytes escaped.
      {{"--b\x1b]0;t\x07"}, Result::kUsage, "", "", "Neznamy parametr --b\\x1b]0;t\\x07\n"},
      {{"-\n\xff=1"}, Result::kUsage, "", "", "Neznamy parametr -\\x0a\\xff=1\n"},
      // A usage note is no option, even when its text looks like one.
      {{"-p <a>, --top <b>"}, Result::kUsage, "", "", "Neznamy parametr -p <a>, --top <b>\n"},
      {{"--flag", "-h", "--bogus"}, Result::kHelp, "--flag= ", "", ""},
      {{"-p", "bad", "--bogus"}, Result::kFailed, "-p=bad ", "", ""},
  };
  for (const Case& c : cases) {
    // parse takes argv as char*, while the cases are const, so the pointers go into a copy. The
    // copy must outlive the call and not be changed once argv points into it.
    std::vector<std::string> argStore = c.args;
    std::vector<char*> argv{const_cast<char*>("prog")};
    for (std::string& a : argStore) argv.push_back(&a[0]);
    Taken taken;
    std::vector<std::string> positional;
    // The capture spans only the parse and is closed before any expectation.
    testing::internal::CaptureStderr();
    Result outcome = commandline::parse(static_cast<int>(argv.size()), argv.data(), kTable, taken,
                                         positional);
    std::string err = testing::internal::GetCapturedStderr();
    std::string joined;
    for (const std::string& p : positional) joined += (joined.empty() ? "" : "|") + p;
    SCOPED_TRACE(taken.log + " / " + err);
    EXPECT_EQ(outcome, c.outcome);
    EXPECT_EQ(taken.log, c.taken);
    EXPECT_EQ(joined, c.positional);
    EXPECT_EQ(err, c.err);
  }
}

TEST(CommandLine, UsageComesFromTheTable) {
  testing::internal::CaptureStdout();
  // The 12 is the indent of the option lines, which the heading "Parametry:  " fills exactly on
  // the first one. Names are padded to 12 characters as well, so the second line of a text starts
  // at column 12 + 12 + 2 = 26. The note's 17 characters exceed that padding and get a single
  // blank.
  commandline::printUsage(stdout, kTable, 12);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Parametry:  -p <soubor> - popisy\n"
            "            --top <N>   - jen prvnich N\n"
            "                          na dalsim radku\n"
            "            --flag      - prepinac\n"
            "            -p <a>, --top <b> - poznamka\n"
            "            -h, --help  - napoveda\n");
}

// Both companions take a long option's value after a blank or after '=',
// with the same outputs.
TEST(CommandLine, BothCompanionsTakeBothFormsAlike) {
  ScratchDir dir;
  std::string csv = "a,b\n";
  for (int i = 0; i < 40; ++i) csv += std::to_string(i % 3) + "," + std::to_string(i % 2) + "\n";
  writeFile(dir / "t.csv", csv);
  // The two runs share the directory and the input, so the bases "s" and "j" keep their outputs
  // apart.
  Outcome spaced = runIn(dir, VIDLO_CSV_BIN, {"--holdout", "0.5", "--seed", "3", "t.csv", "s"});
  Outcome joined = runIn(dir, VIDLO_CSV_BIN, {"--holdout=0.5", "--seed=3", "t.csv", "j"});
  ASSERT_EQ(spaced.status, 0) << spaced.err;
  ASSERT_EQ(joined.status, 0) << joined.err;
  std::string err = spaced.err;
  // Renames the outputs in the first run's messages, such as " s.dat" to " j.dat", so that the two
  // texts can be compared. The loop ends because a replaced piece no longer matches.
  for (std::size_t at; (at = err.find(" s.")) != std::string::npos;) err.replace(at, 3, " j.");
  EXPECT_EQ(joined.err, err);
  // Equal outputs alone would also come from two runs that both ignored the options; this shows
  // that the values arrived.
  EXPECT_NE(err.find("--holdout 0.5, --seed 3"), std::string::npos) << err;
  for (const char* ext : {".dat", ".holdout.dat", ".desc"})
    EXPECT_EQ(readFile(dir / ("j" + std::string(ext))), readFile(dir / ("s" + std::string(ext))))
        << ext;

  // The cells must agree with the printed percentages: 6 / (6 + 4) is 60% and 6 / 20 is 30%; 3 /
  // (3 + 1) is 75% and 3 / 20 is 15%. Both blocks count the same 20 rows.
  const std::string report =
      "\nJestlize a[1] potom b[1] \nSe spolehlivosti 60.00% a podporou 30.00%\n\t6 4\n\t2 8\n"
      "\nJestlize a[2] potom b[1] \nSe spolehlivosti 75.00% a podporou 15.00%\n\t3 1\n\t5 11\n";
  writeFile(dir / "r.txt", report);
  Outcome rSpaced = runIn(dir, VIDLO_RULES_BIN, {"-f", "csv", "--adjust", "bh", "--top", "1", "r.txt"});
  Outcome rJoined = runIn(dir, VIDLO_RULES_BIN, {"-f", "csv", "--adjust=bh", "--top=1", "r.txt"});
  ASSERT_EQ(rSpaced.status, 0) << rSpaced.err;
  EXPECT_EQ(rJoined.status, 0);
  EXPECT_EQ(rJoined.out, rSpaced.out);
  // Two line ends are the heading and one rule, so --top 1 did cut the two rules of the report.
  EXPECT_EQ(std::count(rSpaced.out.begin(), rSpaced.out.end(), '\n'), 2) << rSpaced.out;
}

}  // namespace
