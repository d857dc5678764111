// Runs of the real vidlo-rules binary on a report large enough that its
// steps run on several threads: every format, sort and selection gives the
// bytes of a one-thread run. And on a (pseudo-)terminal, the report coming
// through a pipe the test holds open, so the run lasts as long as the test
// wants: the status line, its end, and the interrupt key.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "SeededRng.h"
#include "TestSupport.h"

namespace {

// A report of 112,224 rules (11 MB) mined by vidlo from 150 random rows of
// seven columns of six levels: antecedents 1-5, succedents 6-7, every rule.
// More than one piece of every parallel step, the sorts included.
std::string mineLargeReport(const ScratchDir& dir, int rows = 150) {
  SeededRng rng(5);
  std::string table = "random\n" + std::to_string(rows) + " 7\n";
  for (int row = 0; row < rows; ++row) {
    for (int col = 0; col < 7; ++col) table += std::to_string(rng.range(1, 6)) + (col < 6 ? " " : "\n");
  }
  const std::string name = "t" + std::to_string(rows);
  dir.write(name + ".dat", table);
  Invocation mine;
  mine.args = {"-t", "-d", dir / (name + ".dat"), "-o", dir / (name + ".txt")};
  mine.input = "1 2 3 4 5\n6 7\n0\n0\n";
  Outcome mined = runProgram(mine, dir);
  EXPECT_EQ(mined.status, 0) << mined.err;
  return dir / (name + ".txt");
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

// A fault anywhere in a report read in pieces on the threads gives the
// message a one-thread run gives, with the same line: at the first block of
// a piece (where the pieces' own checks meet), inside one, and at the end;
// with the names from the report and from a description file.
TEST(RulesThreads, FaultsAreTheOneThreadMessages) {
  ScratchDir dir;
  const std::string report = readFile(mineLargeReport(dir));
  dir.write("t.desc", "1\n2\n3\n4\n5\n6\n7\n");
  // The first block after 64 KiB and after 5 MB (where a piece begins), and
  // one deep in a piece.
  auto blockAfter = [&](std::size_t from) { return report.find("\n\nJestlize ", from) + 2; };
  const std::size_t starts[] = {blockAfter(report.find("\nJestlize ") + (64 << 10)),
                                blockAfter(5u << 20), blockAfter((7u << 20) + 12345)};
  // The block at `at` with d one larger: its total differs from the others.
  auto biggerD = [&](std::size_t at) {
    std::size_t tab = report.find("\n\t", report.find("\n\t", at) + 1) + 2;
    std::size_t blank = report.find(' ', tab), end = report.find('\n', tab);
    long d = std::stol(report.substr(blank + 1, end - blank - 1));
    return report.substr(0, blank + 1) + std::to_string(d + 1) + report.substr(end);
  };
  std::vector<std::pair<std::string, std::string>> cases;
  for (std::size_t at : starts) {
    std::string where = std::to_string(at);
    cases.push_back({"d+1 at " + where, biggerD(at)});
    cases.push_back({"two empty lines at " + where, report.substr(0, at) + "\n" + report.substr(at)});
    cases.push_back({"no empty line at " + where, report.substr(0, at - 1) + report.substr(at)});
    cases.push_back({"cut at " + where, report.substr(0, at + 5)});
    cases.push_back({"broken item at " + where,
                     report.substr(0, at + 10) + "(" + report.substr(at + 11)});
    cases.push_back({"measures line at " + where,
                     report.substr(0, report.find("Se ", at)) + "X" + report.substr(report.find("Se ", at) + 1)});
  }
  cases.push_back({"cut in a cell at the end", report.substr(0, report.size() - 2)});
  // Blocks of a table of 151 rows after those of 150, starting where the
  // reader starts a piece (the first block after each 64 KiB, as it cuts
  // them): the pieces agree within themselves, only their meeting differs.
  std::size_t piece = report.find("\nJestlize ") + 1;
  for (int k = 0; k < 40; ++k) piece = blockAfter(piece + (64 << 10) - 1);
  const std::string other = readFile(mineLargeReport(dir, 151));
  cases.push_back({"blocks of another table from a piece on",
                   report.substr(0, piece) + other.substr(other.find("Jestlize "))});
  std::string crlf;
  for (char ch : report) crlf += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
  cases.push_back({"CRLF, cut", crlf.substr(0, crlf.size() / 2 + 7)});
  for (const auto& c : cases) {
    dir.write("f.txt", c.second);
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"-f", "csv", "f.txt"},
          std::vector<std::string>{"-p", "t.desc", "-f", "csv", "f.txt"}}) {
      Outcome one = runRules(dir, args, 1);
      Outcome many = runRules(dir, args, 8);
      EXPECT_EQ(one.status, 255) << c.first;
      EXPECT_NE(one.err.find("Chyba v souboru s pravidly na radku "), std::string::npos) << c.first;
      EXPECT_EQ(many.status, one.status) << c.first;
      EXPECT_EQ(many.err, one.err) << c.first << " " << args[1];
      EXPECT_EQ(many.out, "") << c.first;
    }
  }
}

const int kColumns = 60;  // the width of the test terminal

// The status lines drawn, in order: "\r" TEXT "\x1b[K\r".
std::vector<std::string> statusLines(const std::string& raw) {
  std::vector<std::string> found;
  for (std::size_t end = raw.find("\x1b[K\r"); end != std::string::npos;
       end = raw.find("\x1b[K\r", end + 1)) {
    std::size_t start = raw.rfind('\r', end);
    if (start != std::string::npos) found.push_back(raw.substr(start + 1, end - start - 1));
  }
  return found;
}

// When the test types the interrupt key.
enum class Key { kNever, kWhileReading, kAfterTheInput };

// vidlo-rules with args on a terminal of kColumns columns, standard input a
// pipe through which the first half of report trickles in over 1.5 s (so
// the line of the reading is due while it reads) and then the rest at once.
TerminalRun runOnTerminal(const ScratchDir& dir, const std::vector<std::string>& args,
                          const std::string& report, Key key) {
  signal(SIGPIPE, SIG_IGN);  // a run that ended takes no more input
  int feed[2];
  if (pipe(feed) != 0) return {};
  Invocation rules;
  rules.binary = VIDLO_RULES_BIN;
  rules.args = args;
  rules.env = {"TERM=xterm"};
  OnTerminal program = startOnTerminal(rules, dir.path(), kColumns, [&] {
    dup2(feed[0], 0);
    close(feed[0]);
    close(feed[1]);
  });
  close(feed[0]);
  if (program.pid < 0) {
    close(feed[1]);
    return {};
  }
  std::atomic<bool> fed{false};
  std::thread feeder([&] {
    const std::size_t kPiece = 1 << 16, half = report.size() / 2;
    const auto pause = std::chrono::microseconds(1500000 * kPiece / (half + 1));
    for (std::size_t at = 0; at < report.size();) {
      std::size_t n = std::min(kPiece, report.size() - at);
      ssize_t put = write(feed[1], report.data() + at, n);
      if (put <= 0) break;  // the program has ended
      at += static_cast<std::size_t>(put);
      if (at < half) std::this_thread::sleep_for(pause);
    }
    close(feed[1]);
    fed = true;
  });
  bool typed = false;
  TerminalRun run = watchTerminal(
      program, std::chrono::milliseconds(10), std::chrono::minutes(2), [&](const std::string& raw) {
        if (!typed && ((key == Key::kWhileReading && raw.find("\x1b[K\r") != std::string::npos) ||
                       (key == Key::kAfterTheInput && fed)))
          typed = typeInterruptKey(program.master);
      });
  feeder.join();
  return run;
}

class RulesOnTerminal : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new ScratchDir;
    report_ = readFile(mineLargeReport(*dir_));
    expected_ = runRules(*dir_, {"-f", "csv", "t150.txt"}, 1).out;
  }
  static void TearDownTestSuite() { delete dir_; }
  static ScratchDir* dir_;
  static std::string report_, expected_;
};
ScratchDir* RulesOnTerminal::dir_ = nullptr;
std::string RulesOnTerminal::report_;
std::string RulesOnTerminal::expected_;

const char* const kSteps[] = {"Cteni zpravy, nacteno ", "Rozbor pravidel (", "Fisheruv test (",
                              "Vyber a razeni (", "Zapis tabulky ("};

TEST_F(RulesOnTerminal, StatusLineSaysTheStepAndIsGoneAtTheEnd) {
  TerminalRun run = runOnTerminal(*dir_, {"-f", "csv", "-o", "out.csv"}, report_, Key::kNever);
  ASSERT_EQ(run.status, 0) << run.raw;
  std::vector<std::string> lines = statusLines(run.raw);
  ASSERT_FALSE(lines.empty()) << run.raw;
  // The first stands while the report is read; every one names a step.
  EXPECT_EQ(lines.front().rfind(kSteps[0], 0), 0u) << lines.front();
  for (const std::string& line : lines) {
    EXPECT_LE(line.size(), static_cast<std::size_t>(kColumns - 1)) << line;
    bool known = false;
    for (const char* step : kSteps) known = known || line.rfind(step, 0) == 0;
    EXPECT_TRUE(known) << line;
    EXPECT_NE(line.find(", cas 0:"), std::string::npos) << line;
  }
  std::string unknown;
  EXPECT_EQ(screenOf(run.raw, &unknown), std::vector<std::string>{""});
  EXPECT_EQ(unknown, "");
  EXPECT_TRUE(dir_->read("out.csv") == expected_);
}

TEST_F(RulesOnTerminal, NoLineWhereTheTableGoesToTheTerminal) {
  TerminalRun run =
      runOnTerminal(*dir_, {"-f", "csv", "--top", "2"}, report_, Key::kNever);
  ASSERT_EQ(run.status, 0);
  EXPECT_EQ(run.raw.find('\x1b'), std::string::npos);
  EXPECT_EQ(run.raw.find("Cteni"), std::string::npos);
}

TEST_F(RulesOnTerminal, InterruptKeyEndsWithTheMessageAndNothingWritten) {
  // While the report is read, and (racing with the redraws of the later
  // steps) once it is in: repeated.
  for (Key key : {Key::kWhileReading, Key::kAfterTheInput}) {
    for (int i = 0; i < (key == Key::kWhileReading ? 2 : 4); ++i) {
      ScratchDir dir;
      dir.write("out.csv", "old\n");
      TerminalRun run = runOnTerminal(dir, {"-f", "csv", "-o", "out.csv"}, report_, key);
      std::string unknown;
      std::vector<std::string> screen = screenOf(run.raw, &unknown);
      EXPECT_EQ(unknown, "");
      if (key == Key::kAfterTheInput && run.status == 0) {
        // The run was through before the key.
        EXPECT_TRUE(dir.read("out.csv") == expected_);
        continue;
      }
      ASSERT_EQ(run.status, 255) << run.raw;
      EXPECT_EQ(screen, (std::vector<std::string>{
                            "^C", "Program byl prerusen. Nic nebylo zapsano.", ""}))
          << run.raw;
      EXPECT_EQ(dir.read("out.csv"), "old\n");
      EXPECT_EQ(filesIn(dir.path()), (std::set<std::string>{"out.csv"}));
    }
  }
}

}  // namespace
