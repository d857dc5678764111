// The status line of a long search, on a real (pseudo-)terminal: redrawn
// while the search runs, gone at its end and before the interrupt message,
// so that the screen is what it is without the line; absent where standard
// error is not a terminal.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "SeededRng.h"
#include "TestSupport.h"

namespace {

const int kColumns = 60;  // the width of the test terminal
const char* const kStatusStart = "Hotovo antecedentu ";

// A table of 17 two-valued columns, the same for the same number of rows. One
// antecedent column against the 65,535 subsets of the other 16, at 0 %
// confidence and 100 % support, has every pair counted and no rule to write:
// a search of some seconds with a report of 0 bytes.
std::string makeTable(int rows) {
  std::string t = "progress\n" + std::to_string(rows) + " 17\n";
  SeededRng rng(88172645463325252ULL);
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < 17; ++c) {
      t += rng.chance(50) ? "2" : "1";
      t += c == 16 ? "\n" : " ";
    }
  }
  return t;
}
const char* const kAnswers = "1\n2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17\n0\n100\n";
const std::string kQuestions =
    "Zadejte sloupce antecedentu (1-17):Zadejte sloupce sukcedentu (1-17):"
    "Zadejte minimalni spolehlivost nalezenych asociaci (v procentech): "
    "Zadejte minimalni podporu nalezenych asociaci (v procentech): ";

// The texts of the status lines drawn, in order: "\r" TEXT "\x1b[K\r".
std::vector<std::string> statusLines(const std::string& raw) {
  std::vector<std::string> found;
  for (std::size_t at = raw.find(kStatusStart); at != std::string::npos;
       at = raw.find(kStatusStart, at + 1)) {
    std::size_t end = raw.find("\x1b[K", at);
    found.push_back(raw.substr(at, end == std::string::npos ? std::string::npos : end - at));
  }
  return found;
}

long long pairsOf(const std::string& status) {
  std::size_t at = status.find("dvojic ");
  return at == std::string::npos ? -1 : std::atoll(status.c_str() + at + 7);
}

// "Hotovo antecedentu A (S %), ...": A and S, or -1 where they are not.
long long antecedentsOf(const std::string& status) {
  return status.compare(0, 19, kStatusStart) == 0 ? std::atoll(status.c_str() + 19) : -1;
}
int shareOf(const std::string& status) {
  std::size_t open = status.find(" (");
  return open == std::string::npos || status.find(" %), ", open) == std::string::npos
             ? -1
             : std::atoi(status.c_str() + open + 2);
}

// vidlo with args, on a terminal that understands what it draws.
Invocation onXterm(const std::vector<std::string>& args) {
  Invocation run;
  run.args = args;
  run.env = {"TERM=xterm"};
  return run;
}

// Runs vidlo with args in dir on a terminal of kColumns columns, the answers
// from a file on standard input. With interruptOnLine the interrupt key is
// typed as soon as the first status line has appeared.
TerminalRun runOnTerminal(const ScratchDir& dir, const std::vector<std::string>& args,
                          bool interruptOnLine, const std::string& answers = kAnswers) {
  dir.write("answers", answers);
  OnTerminal program = startOnTerminal(onXterm(args), dir.path(), kColumns, [] {
    int in = open("answers", O_RDONLY);
    if (in < 0 || dup2(in, 0) < 0) _exit(121);
  });
  if (program.pid < 0) return {};
  bool typed = false;
  // A bound on a broken run only; every check is on what was written.
  return watchTerminal(program, std::chrono::seconds(1), std::chrono::minutes(5),
                       [&](const std::string& raw) {
                         if (interruptOnLine && !typed && raw.find("\x1b[K") != std::string::npos)
                           typed = typeInterruptKey(program.master);
                       });
}

class ProgressLine : public ::testing::Test {
 protected:
  // The smallest table (2,000 rows, three times more while too fast) on
  // which the search redraws the line at least twice, and that run. The
  // load of the machine may change after it was measured, so a test that
  // needs a line grows its own table again (runWithLines), and the one
  // that interrupts the search takes nine times as many rows (long.dat):
  // the key ends it anyway.
  static void SetUpTestSuite() {
    dir_ = new ScratchDir;
    for (rows_ = 2000; rows_ <= 54000; rows_ *= 3) {
      dir_->write("t.dat", makeTable(rows_));
      long_ = runOnTerminal(*dir_, {"-d", "t.dat", "-o", "out.txt"}, false);
      std::set<std::string> distinct;
      for (const std::string& s : statusLines(long_.raw)) distinct.insert(s);
      if (distinct.size() >= 2) break;
    }
    dir_->write("long.dat", makeTable(rows_ * 9));
  }
  static void TearDownTestSuite() { delete dir_; }

  // A run with these answers on the smallest table from rows_ rows on
  // (three times more while too fast) that shows a status line.
  static TerminalRun runWithLines(const std::string& answers) {
    TerminalRun run;
    for (int rows = rows_; rows <= rows_ * 27; rows *= 3) {
      dir_->write("grown.dat", makeTable(rows));
      run = runOnTerminal(*dir_, {"-d", "grown.dat", "-o", "out.txt"}, false, answers);
      if (!statusLines(run.raw).empty()) break;
    }
    return run;
  }

  static ScratchDir* dir_;
  static int rows_;
  static TerminalRun long_;
};
ScratchDir* ProgressLine::dir_ = nullptr;
int ProgressLine::rows_ = 0;
TerminalRun ProgressLine::long_;

TEST_F(ProgressLine, IsRedrawnDuringTheRunAndGoneAtItsEnd) {
  ASSERT_EQ(long_.status, 0) << long_.raw;
  std::vector<std::string> lines = statusLines(long_.raw);
  std::set<std::string> distinct(lines.begin(), lines.end());
  ASSERT_GE(distinct.size(), 2u) << "no search up to " << rows_ << " rows showed two lines";
  long long pairs = 0;
  for (const std::string& s : lines) {
    EXPECT_LE(s.size(), static_cast<std::size_t>(kColumns - 1)) << s;  // never wraps
    EXPECT_GE(pairsOf(s), pairs) << s;
    pairs = pairsOf(s);
  }
  EXPECT_GT(pairs, 0);
  // Each line is drawn from the start of the line and leaves the cursor there.
  EXPECT_NE(long_.raw.find("\r" + lines.front() + "\x1b[K\r"), std::string::npos);

  std::string unknown;
  std::vector<std::string> screen = screenOf(long_.raw, &unknown);
  EXPECT_EQ(unknown, "");
  std::vector<std::string> today = {kQuestions + "Cekejte prosim, pocitam...", ""};
  EXPECT_EQ(screen, today);
  EXPECT_EQ(dir_->read("out.txt"), "");
}

TEST_F(ProgressLine, SaysWhatShareOfTheAntecedentSubsetsIsDone) {
  // One antecedent column: nothing is done before the end. Two, both
  // pruned away by the 100 % support: a third once the first is done (their
  // pair is counted only when it would have come).
  struct Case {
    std::string answers;
    long long all;  // antecedent subsets
  };
  const std::vector<Case> cases = {
      {kAnswers, 1},
      {"1 2\n3 4 5 6 7 8 9 10 11 12 13 14 15 16 17\n0\n100\n", 3},
  };
  for (const Case& c : cases) {
    TerminalRun run = c.answers == kAnswers ? long_ : runWithLines(c.answers);
    ASSERT_EQ(run.status, 0) << run.raw;
    std::vector<std::string> lines = statusLines(run.raw);
    ASSERT_FALSE(lines.empty()) << c.answers;
    int share = 0;
    for (const std::string& s : lines) {
      long long done = antecedentsOf(s);
      ASSERT_GE(done, 0) << s;
      EXPECT_EQ(shareOf(s), static_cast<int>(100 * done / c.all)) << s;
      EXPECT_GE(shareOf(s), share) << s;
      share = shareOf(s);
    }
  }
}

TEST_F(ProgressLine, InterruptKeyErasesTheLineAndKeepsItsEcho) {
  // The key races with the redraws: repeated.
  for (int i = 0; i < 20; ++i) {
    TerminalRun run = runOnTerminal(*dir_, {"-d", "long.dat", "-o", "out.txt"}, true);
    ASSERT_EQ(run.status, 0) << i;
    ASSERT_FALSE(statusLines(run.raw).empty()) << i << run.raw;
    std::string unknown;
    std::vector<std::string> screen = screenOf(run.raw, &unknown);
    EXPECT_EQ(unknown, "") << i;
    std::vector<std::string> today = {kQuestions + "Cekejte prosim, pocitam...", "^C",
                                      "Program byl prerusen. Vysledky nemusi byt kompletni.",
                                      ""};
    ASSERT_EQ(screen, today) << i;
  }
}

TEST_F(ProgressLine, AbsentWhereStandardErrorIsAPipe) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  auto start = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir_->path().c_str()) != 0) _exit(120);
    int in = open("answers", O_RDONLY);
    int out = open("/dev/null", O_WRONLY);
    dup2(in, 0);
    dup2(out, 1);
    dup2(fds[1], 2);
    close(fds[0]);
    execInvocation(onXterm({"-d", "t.dat", "-o", "out.txt"}));
  }
  close(fds[1]);
  std::string err;
  char buf[4096];
  for (ssize_t got; (got = read(fds[0], buf, sizeof buf)) != 0;)
    if (got > 0) err.append(buf, got);
    else if (errno != EINTR) break;
  close(fds[0]);
  Outcome ended = waitForExit(pid, start);
  EXPECT_EQ(ended.status, 0);
  EXPECT_EQ(ended.signal, 0);
  EXPECT_EQ(err, "Cekejte prosim, pocitam...\n");
}

TEST_F(ProgressLine, AbsentWhereTheReportGoesToTheTerminal) {
  TerminalRun run = runOnTerminal(*dir_, {"-d", "t.dat"}, false);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.raw, kQuestions + "Cekejte prosim, pocitam...\r\n");
}

}  // namespace
