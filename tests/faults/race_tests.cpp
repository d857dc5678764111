// Signals racing ordinary work, and limits of the machine: the interrupt
// together with the end of the console input, while the report waits on a
// full pipe, while an input or output FIFO waits for its other end, while the
// generator skips pruned subsets; the file-size limit; endless title and
// description lines. Every race is repeated (kRuns) and must end right every
// time.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "RunVidlo.h"
#include "SeededRng.h"

namespace {

const int kRuns = 20;
const std::string kInterrupted = "\nProgram byl prerusen. Vysledky nemusi byt kompletni.\n";
const std::string kWait = "Cekejte prosim, pocitam...\n";
const std::string kWriteError = "Chyba pri zapisu do vystupniho souboru\n";
const std::string kLoadMemory = "Nelze alokovat dostatek pameti\n";
const std::string kTitanic = VIDLO_SOURCE_DIR "/examples/titanic.dat";
const std::string kTitanicDesc = VIDLO_SOURCE_DIR "/examples/titanic.desc";
const std::string kWide = VIDLO_SOURCE_DIR "/tests/faults/fixtures/wide.dat";
const std::string kCols45 = VIDLO_SOURCE_DIR "/tests/faults/fixtures/cols45.dat";
const std::string kCols45Desc = VIDLO_SOURCE_DIR "/tests/faults/fixtures/cols45.desc";
// Every table of 4 x 4 columns of wide.dat is a rule: a report of 4 MB.
const std::string kLargeReport = "1 2 3 4\n5 6 7 8\n0\n0\n";

// How a run ended (status and signal as in Outcome), and what the polling
// wait saw of it.
struct Ended : Outcome {
  bool hung = false;  // had to be killed
  long maxRssKb = 0;  // peak resident size
};

std::string describe(const Ended& e) {
  std::ostringstream s;
  s << "status " << e.status << " signal " << e.signal << (e.hung ? " (hung, killed)" : "")
    << "\nstderr: [" << e.err << "]";
  return s.str();
}

// Starts vidlo in dir with stdinFd as standard input (closed in the parent
// by the caller), standard output and error to files of dir.
pid_t start(const std::vector<std::string>& args, int stdinFd, const ScratchDir& dir,
            rlim_t fileLimit = RLIM_INFINITY) {
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.path().c_str()) != 0) _exit(120);
    dup2(stdinFd, 0);
    int fd = open("out", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(fd, 1);
    close(fd);
    fd = open("err", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(fd, 2);
    close(fd);
    if (fileLimit != RLIM_INFINITY) {
      rlimit limit{fileLimit, fileLimit};
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    Invocation run;
    run.args = args;
    execInvocation(run);
  }
  return pid;
}

// Waits for the end; a program still running after a generous grace time
// is killed and counts as hung (a safety net, not a time limit under test).
Ended finish(pid_t pid, const ScratchDir& dir, int graceSeconds = 20) {
  Ended e;
  int st = 0;
  rusage use{};
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(graceSeconds);
  while (wait4(pid, &st, WNOHANG, &use) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      e.hung = true;
      kill(pid, SIGKILL);
      wait4(pid, &st, 0, &use);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (WIFEXITED(st)) e.status = WEXITSTATUS(st);
  if (WIFSIGNALED(st)) e.signal = WTERMSIG(st);
  e.maxRssKb = use.ru_maxrss;
  e.err = dir.read("err");
  e.out = dir.read("out");
  return e;
}

// The process state letter from /proc (S: asleep in a wait).
char stateOf(pid_t pid) {
  std::string all = readFile("/proc/" + std::to_string(pid) + "/stat");
  std::size_t close = all.rfind(')');
  return close == std::string::npos || close + 2 >= all.size() ? '?' : all[close + 2];
}

// Polls until ready() holds, the program asleep and its handler installed.
template <typename F>
bool waitUntil(pid_t pid, F ready) {
  for (int i = 0; i < 20000; ++i) {
    if (ready() && interruptHandlerInstalled(pid) && stateOf(pid) == 'S') return true;
    std::this_thread::sleep_for(std::chrono::microseconds(250));
  }
  return false;
}

// With waitUntil: once the search runs (its notice is out), the program
// sleeps only in a write that waits for the pipe's reader.
bool writeIsStuck(int readEnd, const ScratchDir& dir) {
  int queued = 0;
  ioctl(readEnd, FIONREAD, &queued);
  return queued > 0 && dir.read("err").find(kWait) != std::string::npos;
}

int count(const std::string& text, const std::string& part) {
  int n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

bool isPrefix(const std::string& part, const std::string& whole) {
  return part.size() <= whole.size() && whole.compare(0, part.size(), part) == 0;
}

// A prefix of the full report that ends between two rule blocks.
bool isBlockPrefix(const std::string& part, const std::string& whole) {
  return isPrefix(part, whole) &&
         (part.size() == whole.size() || whole.compare(part.size(), 10, "\nJestlize ") == 0);
}

// Everything the read end gives until its writer is gone.
std::string drain(int fd) {
  std::string all;
  char buf[1 << 16];
  for (;;) {
    ssize_t got = read(fd, buf, sizeof buf);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return all;
    all.append(buf, static_cast<std::size_t>(got));
  }
}

// The full report of a clean run to a file.
std::string fullReport(const std::vector<std::string>& args, const std::string& answers) {
  ScratchDir dir;
  std::vector<std::string> withOutput = args;
  withOutput.insert(withOutput.end(), {"-o", "report"});
  Outcome r = runVidlo(withOutput, answers, dir.path());
  EXPECT_EQ(r.status, 0) << r.err;
  return dir.read("report");
}

// ---------------------------------------------------------------------------
// The interrupt key with the console input ending right after it (what
// Ctrl-C does to `cat answers - | vidlo ...`), at every question and pause,
// and at random moments of a run whose report goes to a pipe that stops
// being read.

struct RaceCase {
  const char* name;
  std::vector<std::string> args;
  std::string answers;   // written to the console pipe at the start
  std::string waitFor;   // on standard output: the wait the signal meets...
  int occurrence;        // ...when it has appeared this often
  bool reportToPipe;     // the report goes to a FIFO read by the test
  bool readerGoesAway;   // after the signal the reader closes instead of reading on
  std::string errBefore; // what standard error holds before the interrupt message
};

const std::string kAnte = "Zadejte sloupce antecedentu (1-4):";
const std::string kSukc = "Zadejte sloupce sukcedentu (1-4):";
const std::string kConf = "Zadejte minimalni spolehlivost nalezenych asociaci (v procentech): ";
const std::string kSupp = "Zadejte minimalni podporu nalezenych asociaci (v procentech): ";
const std::string kPause = "Stisknete enter pro pokracovani ";

// One run of a case; the generator picks where the reader stops and when
// the signal comes.
void raceOnce(const RaceCase& c, SeededRng& rng, const std::string& full, int run) {
  ScratchDir dir;
  SCOPED_TRACE(std::string(c.name) + ", run " + std::to_string(run));
  std::vector<std::string> args = c.args;
  int reportFd = -1;
  if (c.reportToPipe) {
    ASSERT_EQ(mkfifo(dir.file("report").c_str(), 0644), 0);
    reportFd = open(dir.file("report").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reportFd, 0);
    fcntl(reportFd, F_SETFL, 0);
  }
  args.insert(args.end(), {"-o", "report"});
  int console[2];
  ASSERT_EQ(pipe2(console, O_CLOEXEC), 0);
  pid_t pid = start(args, console[0], dir);
  close(console[0]);
  ASSERT_EQ(write(console[1], c.answers.data(), c.answers.size()),
            static_cast<ssize_t>(c.answers.size()));
  std::string report;
  if (c.reportToPipe) {
    // Read a random part of the report, then stop reading: the program fills
    // the pipe and waits in its write, or (when little was left) ends.
    std::size_t stopAt = static_cast<std::size_t>(rng.next() % (full.size() / 2 + 1));
    char buf[4096];
    while (report.size() < stopAt) {
      ssize_t got = read(reportFd, buf, std::min(sizeof buf, stopAt - report.size()));
      if (got <= 0) break;
      report.append(buf, static_cast<std::size_t>(got));
    }
    // Half the runs wait until the write is stuck, half send the signal at
    // once, while the program still formats rules.
    if (rng.chance(50)) {
      EXPECT_TRUE(waitUntil(pid, [&] { return writeIsStuck(reportFd, dir); }));
    } else {
      while (!interruptHandlerInstalled(pid)) std::this_thread::sleep_for(std::chrono::microseconds(100));
      std::this_thread::sleep_for(std::chrono::microseconds(rng.below(10000)));
    }
  } else {
    EXPECT_TRUE(waitUntil(pid, [&] { return count(dir.read("out"), c.waitFor) >= c.occurrence; }))
        << dir.read("out");
  }
  kill(pid, SIGINT);
  close(console[1]);  // the pipeline's writer dies with the same key
  if (c.reportToPipe) {
    if (c.readerGoesAway) {
      close(reportFd);
    } else {
      report += drain(reportFd);
      close(reportFd);
    }
  }
  Ended e = finish(pid, dir);
  EXPECT_EQ(e.signal, 0) << describe(e);
  EXPECT_EQ(e.status, 0) << describe(e);
  if (c.reportToPipe) {
    // Interrupted, or complete when the signal came after the last rule.
    EXPECT_TRUE(e.err == kWait + kInterrupted || e.err == kWait || e.err == kInterrupted)
        << describe(e);
    if (!c.readerGoesAway) {
      EXPECT_TRUE(isBlockPrefix(report, full)) << report.size() << " of " << full.size() << " bytes";
      if (e.err == kWait) {
        EXPECT_EQ(report.size(), full.size());
      }
    }
  } else {
    EXPECT_EQ(e.err, c.errBefore + kInterrupted) << describe(e);
    bool exists = false;
    EXPECT_EQ(dir.read("report", &exists), "");
    EXPECT_TRUE(exists);
  }
}

TEST(SignalRace, InterruptWithInputEndingAtEveryWaitAndWithAStalledReportPipe) {
  const std::vector<std::string> titanic = {"-d", kTitanic};
  const std::vector<std::string> cols45 = {"-d", kCols45, "-p", kCols45Desc};
  const std::vector<std::string> wide = {"-d", kWide, "-t"};
  const std::vector<RaceCase> cases = {
      {"antecedent question", titanic, "", kAnte, 1, false, false, ""},
      {"antecedent question again after a fault", titanic, "0\n", kAnte, 2, false, false,
       "\nJedno z cisel je mimo rozsah\n"},
      {"succedent question", titanic, "1\n", kSukc, 1, false, false, ""},
      {"confidence question", titanic, "1\n2\n", kConf, 1, false, false, ""},
      {"support question", titanic, "1\n2\n50\n", kSupp, 1, false, false, ""},
      {"first listing pause", cols45, "", kPause, 1, false, false, ""},
      {"second listing pause", cols45, "\n", kPause, 2, false, false, ""},
      {"report pipe stalled, reader reads on", wide, kLargeReport, "", 0, true, false, ""},
      {"report pipe stalled, reader goes away", wide, kLargeReport, "", 0, true, true, ""},
  };
  SeededRng rng(2024);
  const std::string full = fullReport(wide, kLargeReport);
  for (const RaceCase& c : cases)
    for (int run = 0; run < kRuns; ++run) raceOnce(c, rng, full, run);
}

// The report waits on a full pipe when the key comes (`vidlo -t ... | less`,
// then Ctrl-C): the write goes on when the reader reads again, and the run
// ends at its next check with the interrupt alone.
TEST(SignalRace, InterruptWhileTheReportWaitsOnAFullPipe) {
  const std::vector<std::string> args = {"-d", kWide, "-t"};
  const std::string full = fullReport(args, kLargeReport);
  int wrong = 0;
  for (int run = 0; run < kRuns; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    ScratchDir dir;
    dir.write("answers", kLargeReport);
    int report[2];
    ASSERT_EQ(pipe2(report, O_CLOEXEC), 0);
    int answers = open(dir.file("answers").c_str(), O_RDONLY | O_CLOEXEC);
    // Standard output is the pipe here: the questions come first in it.
    pid_t pid = fork();
    if (pid == 0) {
      dup2(report[1], 1);
      dup2(answers, 0);
      int fd = open(dir.file("err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(fd, 2);
      Invocation run;
      run.args = args;
      execInvocation(run);
    }
    close(report[1]);
    close(answers);
    // Pressed twice, as when nothing seems to happen: the first key may
    // cut a write short after part of it went through (stdio writes the
    // rest), the second meets a write that has written nothing yet.
    for (int press = 0; press < 2; ++press) {
      EXPECT_TRUE(waitUntil(pid, [&] { return writeIsStuck(report[0], dir); }));
      kill(pid, SIGINT);
    }
    std::string shown = drain(report[0]);
    close(report[0]);
    Ended e = finish(pid, dir);
    EXPECT_EQ(e.signal, 0) << describe(e);
    EXPECT_EQ(e.status, 0) << describe(e);
    EXPECT_EQ(e.err, kWait + kInterrupted) << describe(e);
    std::size_t questions = shown.find("\nJestlize ");
    std::string rules = questions == std::string::npos ? "" : shown.substr(questions);
    bool prefix = isBlockPrefix(rules, full) && !rules.empty() && rules.size() < full.size();
    EXPECT_TRUE(prefix) << rules.size() << " of " << full.size() << " bytes";
    if (e.status != 0 || e.err != kWait + kInterrupted || !prefix) ++wrong;
  }
  EXPECT_EQ(wrong, 0) << wrong << " of " << kRuns << " runs ended wrongly";
}

// ---------------------------------------------------------------------------
// A FIFO that waits for its other end when the key comes: the interrupt, not
// a failure to open.

struct FifoCase {
  const char* name;
  std::vector<std::string> args;  // "fifo" names the FIFO
  std::string waitFor;            // on standard output before the wait, or empty
};

TEST(SignalRace, InterruptWhileAFifoWaitsForItsOtherEnd) {
  const std::vector<FifoCase> cases = {
      {"data file without a writer", {"-d", "fifo", "-o", "report"}, ""},
      {"description file without a writer", {"-d", kTitanic, "-p", "fifo", "-o", "report"}, ""},
      {"output file without a reader", {"-d", kTitanic, "-o", "fifo"}, ""},
  };
  for (const FifoCase& c : cases) {
    int wrong = 0;
    for (int run = 0; run < kRuns; ++run) {
      SCOPED_TRACE(std::string(c.name) + ", run " + std::to_string(run));
      ScratchDir dir;
      ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0644), 0);
      int console = open("/dev/null", O_RDONLY | O_CLOEXEC);
      pid_t pid = start(c.args, console, dir);
      close(console);
      EXPECT_TRUE(waitUntil(pid, [] { return true; }));
      kill(pid, SIGINT);
      Ended e = finish(pid, dir);
      EXPECT_EQ(e.status, 0) << describe(e);
      EXPECT_EQ(e.err, kInterrupted) << describe(e);
      if (e.status != 0 || e.err != kInterrupted) ++wrong;
      bool exists = false;
      std::string report = c.args.back() == "report" ? dir.read("report", &exists) : "";
      EXPECT_EQ(report, "");
    }
    EXPECT_EQ(wrong, 0) << c.name << ": " << wrong << " of " << kRuns << " runs ended wrongly";
  }
}

// ---------------------------------------------------------------------------
// Long loops: the key takes effect wherever the run is.

std::string columns(int from, int to) {
  std::string s;
  for (int k = from; k <= to; ++k) s += std::to_string(k) + (k < to ? " " : "\n");
  return s;
}

TEST(SignalRace, InterruptWhilePrunedSubsetsAreSkipped) {
  // Every single succedent column fails the confidence. With 69 of them the
  // survivors of each size are too many positions to hold, so the generator
  // steps through all 2^69 supersets literally, every one of them skipped.
  std::string skip = "Bez konce\n4 70\n";
  for (int r = 0; r < 4; ++r) {
    skip += std::to_string(r % 2);
    for (int k = 1; k < 70; ++k) skip += r < 2 ? " 0" : " 1";
    skip += "\n";
  }
  struct LoopCase {
    const char* name;
    std::string data;
    std::string answers;
  };
  const std::vector<LoopCase> cases = {
      {"4 x 70, one antecedent column", skip, "1\n" + columns(2, 70) + "60\n0\n"},
  };
  std::mt19937 gen(77);
  for (const LoopCase& c : cases) {
    int wrong = 0;
    for (int run = 0; run < kRuns; ++run) {
      SCOPED_TRACE(std::string(c.name) + ", run " + std::to_string(run));
      ScratchDir dir;
      dir.write("data", c.data);
      dir.write("answers", c.answers);
      int console = open(dir.file("answers").c_str(), O_RDONLY | O_CLOEXEC);
      pid_t pid = start({"-d", "data", "-o", "report"}, console, dir);
      close(console);
      for (int i = 0; i < 20000 && dir.read("err") != kWait; ++i)
        std::this_thread::sleep_for(std::chrono::microseconds(250));
      std::this_thread::sleep_for(std::chrono::milliseconds(gen() % 50));
      kill(pid, SIGINT);
      Ended e = finish(pid, dir);
      EXPECT_EQ(e.status, 0) << describe(e);
      EXPECT_EQ(e.err, kWait + kInterrupted) << describe(e);
      if (e.hung || e.err != kWait + kInterrupted) ++wrong;
      if (e.hung) break;  // one is enough: each costs the grace time
    }
    EXPECT_EQ(wrong, 0) << c.name;
  }
}

// ---------------------------------------------------------------------------
// Limits of the machine.

TEST(MachineLimit, FileSizeLimitIsAWriteError) {
  const std::string full = fullReport({"-d", kWide, "-t"}, kLargeReport);
  struct LimitCase {
    const char* name;
    std::vector<std::string> args;
  };
  for (const LimitCase& c : std::vector<LimitCase>{
           {"report file", {"-d", kWide, "-t", "-o", "report"}},
           {"standard output", {"-d", kWide, "-t"}}}) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    dir.write("answers", kLargeReport);
    int console = open(dir.file("answers").c_str(), O_RDONLY | O_CLOEXEC);
    pid_t pid = start(c.args, console, dir, 100000);
    close(console);
    Ended e = finish(pid, dir);
    EXPECT_EQ(e.signal, 0) << describe(e);
    EXPECT_EQ(e.status, 255) << describe(e);
    EXPECT_EQ(e.err, kWait + kWriteError) << describe(e);
    std::string report = c.args.back() == "report" ? dir.read("report") : e.out;
    if (c.args.back() != "report") {
      std::size_t rules = report.find("\nJestlize ");
      ASSERT_NE(rules, std::string::npos);
      report.erase(0, rules);
    }
    EXPECT_GT(report.size(), 50000u);
    EXPECT_TRUE(isPrefix(report, full)) << report.size() << " bytes";
  }
}

TEST(MachineLimit, EndlessLineIsLackOfMemoryWithSmallResidentSize) {
  struct LineCase {
    const char* name;
    std::vector<std::string> args;
  };
  for (const LineCase& c : std::vector<LineCase>{
           {"title line", {"-d", "/dev/zero", "-o", "report"}},
           {"description line", {"-d", kTitanic, "-p", "/dev/zero", "-o", "report"}}}) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    int console = open("/dev/null", O_RDONLY | O_CLOEXEC);
    pid_t pid = start(c.args, console, dir);
    close(console);
    // Reading as much as the machine has memory takes a few seconds.
    Ended e = finish(pid, dir, 300);
    EXPECT_EQ(e.signal, 0) << describe(e);
    EXPECT_EQ(e.status, 255) << describe(e);
    EXPECT_EQ(e.err, kLoadMemory) << describe(e);
    EXPECT_EQ(e.out, "");
    EXPECT_LT(e.maxRssKb, 256 * 1024) << "peak resident size in KiB";
  }
}

}  // namespace
