// Fault tests of the real binary: allocation failures at every site in turn,
// a report that cannot be written, the interrupt key at many moments, the end
// of the console input at every question, and broken or hostile input files.
// Every case checks the exact message, the exit status and what the report
// file holds.
#include <gtest/gtest.h>

#include <cxxabi.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "SeededRng.h"
#include "TestSupport.h"

namespace {

const std::string kLoadMemory = "Nelze alokovat dostatek pameti\n";
const std::string kNoMemory = "Nedostatek pameti\n";
const std::string kWriteError = "Chyba pri zapisu do vystupniho souboru\n";
const std::string kInterrupted = "\nProgram byl prerusen. Vysledky nemusi byt kompletni.\n";
const std::string kEndOfInput = "\nNeocekavany konec vstupu\n";
const std::string kDataError = "Chyba ve vstupnim souboru s daty\n";
const std::string kDescError = "Chyba v souboru s popisy dat\n";
const std::string kWait = "Cekejte prosim, pocitam...\n";

// Sanitizer builds run several times slower; time limits grow with them.
#ifdef VIDLO_SANITIZED
const double kTimeFactor = 5;
#else
const double kTimeFactor = 1;
#endif

std::string fixture(const std::string& name) { return std::string(FIXTURES) + "/" + name; }
std::string example(const std::string& name) { return std::string(EXAMPLES) + "/" + name; }


std::string describe(const Outcome& r) {
  std::ostringstream s;
  s << "status " << r.status << " signal " << r.signal << "\nstderr: [" << r.err
    << "]\nstdout: [" << r.out.substr(0, 400) << "]";
  return s.str();
}

bool isPrefix(const std::string& part, const std::string& whole) {
  return part.size() <= whole.size() && whole.compare(0, part.size(), part) == 0;
}

// A prefix of the full report that ends between two rule blocks.
bool isBlockPrefix(const std::string& part, const std::string& whole) {
  if (!isPrefix(part, whole)) return false;
  return part.size() == whole.size() || whole.compare(part.size(), 10, "\nJestlize ") == 0;
}

// Waits until the program has installed its interrupt handler, so a signal
// sent now reaches the handler and not the default action.
void waitForHandler(pid_t pid) {
  // Bounded in wall time, not in tries: a sanitized start on a loaded
  // machine takes well over a second.
  auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < giveUp) {
    if (interruptHandlerInstalled(pid)) return;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  ADD_FAILURE() << "the interrupt handler was never installed";
}

// ---------------------------------------------------------------------------
// Allocation failure at every site in turn.

// The program function that asked for the memory, taken from the call stack
// the fault build writes: the first named frame behind the allocation
// wrappers. direct is true when no unnamed (file-local) helper stands
// between the wrapper and that function.
struct Site {
  std::string function;
  bool direct = false;
};

Site siteOf(const std::string& trace) {
  std::istringstream lines(trace);
  std::string line;
  bool pastWrappers = false;
  bool helperBetween = false;
  Site site;
  while (std::getline(lines, line)) {
    std::size_t open = line.find('('), plus = line.find('+', open);
    std::string symbol;
    if (open != std::string::npos && plus != std::string::npos) symbol = line.substr(open + 1, plus - open - 1);
    bool wrapper = symbol.find("allocMem") != std::string::npos ||
                   symbol.find("allocZeroed") != std::string::npos ||
                   symbol.find("reallocMem") != std::string::npos ||
                   symbol.find("RKSt9nothrow_t") != std::string::npos;
    if (wrapper) {
      pastWrappers = true;
      continue;
    }
    if (!pastWrappers) continue;
    if (symbol.empty()) {
      helperBetween = true;
      continue;
    }
    int ok = 0;
    char* plain = abi::__cxa_demangle(symbol.c_str(), nullptr, nullptr, &ok);
    site.function = ok == 0 ? plain : symbol;
    std::free(plain);
    std::size_t paren = site.function.find('(');
    if (paren != std::string::npos) site.function.resize(paren);
    site.direct = !helperBetween;
    return site;
  }
  return site;
}

bool startsWith(const std::string& s, const std::string& p) { return s.rfind(p, 0) == 0; }

struct Expected {
  std::string message;  // empty: the run completes as without the failure
  int status;
};

// What a failed allocation at this site must give. n is the number of the
// allocation; clean is the run without a failure, r the run with it.
Expected expectedFor(const Site& s, int n, const Outcome& r, const Outcome& clean) {
  const std::string& f = s.function;
  if (startsWith(f, "Parser::") || startsWith(f, "DescFile::")) return {kLoadMemory, 255};
  if (startsWith(f, "Vector::") || startsWith(f, "Combinations::")) return {kNoMemory, 0};
  if (f == "Test::indToArray") return {kNoMemory, 0};
  if (startsWith(f, "Test::")) return {kNoMemory, 255};
  if (f == "Vidlo::Vidlo") return {kNoMemory, 0};
  // The cache of succedent indices only saves time: without it the run
  // completes; its own helpers' buffers are counting buffers.
  if (f == "CountingIndex::groupSukc" && s.direct) return {"", 0};
  if (startsWith(f, "CountingIndex::")) return {kNoMemory, 255};
  if (startsWith(f, "Vidlo::")) return {kNoMemory, 255};
  if (startsWith(f, "TUI::")) return {kNoMemory, 255};
  // main makes the TUI first of all; the run makes the Parser before
  // loading, the DescFile after loading, and the Vidlo once the columns are
  // chosen.
  if (f == "main" && n == 1) return {kNoMemory, 255};
  if (f == "runSearch") {
    if (r.out.find("sukcedentu") != std::string::npos) return {kNoMemory, 0};
    (void)clean;
    return {kLoadMemory, 255};
  }
  ADD_FAILURE() << "allocation site not known to the test: " << f;
  return {"?", -2};
}

struct AllocCase {
  const char* name;
  std::vector<std::string> args;  // the output file is added
  std::string input;
};

void PrintTo(const AllocCase& c, std::ostream* os) { *os << c.name; }

class AllocFailure : public ::testing::TestWithParam<AllocCase> {};

TEST_P(AllocFailure, EverySiteInTurnGivesItsMessage) {
  const AllocCase& c = GetParam();
  ScratchDir dir;
  Invocation run;
  run.binary = VIDLO_FAULTY_BIN;
  run.args = c.args;
  run.args.push_back("-o");
  run.args.push_back(dir / "report");
  run.input = c.input;
  Outcome clean = runProgram(run, dir);
  ASSERT_EQ(clean.status, 0) << describe(clean);
  std::string full = readFile(dir / "report");
  ASSERT_FALSE(full.empty());

  std::set<std::string> sites;
  // Each rule decoding writes a little more of the report before it, and
  // what was written stays when the next one fails.
  std::string beforeDecoding;
  int n = 1;
  for (;; ++n) {
    ASSERT_LT(n, 20000) << "no end of the allocations";
    std::string trace = dir / "trace";
    unlink(trace.c_str());
    Invocation faulty = run;
    faulty.env = {"VIDLO_FAIL_ALLOC=" + std::to_string(n), "VIDLO_FAIL_ALLOC_TRACE=" + trace};
    Outcome r = runProgram(faulty, dir);
    std::string report = readFile(dir / "report");
    if (!fileExists(trace)) {
      // Fewer than n allocations: the run is the clean one.
      EXPECT_EQ(r.status, 0) << describe(r);
      EXPECT_EQ(report, full);
      break;
    }
    Site site = siteOf(readFile(trace));
    sites.insert(site.function + (site.direct ? "" : " (helper)"));
    Expected e = expectedFor(site, n, r, clean);
    SCOPED_TRACE("allocation " + std::to_string(n) + " in " + site.function + "\n" + describe(r));
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.status, e.status);
    if (e.message.empty()) {
      EXPECT_EQ(r.err, clean.err);
      EXPECT_EQ(report, full);
      continue;
    }
    // The message comes once, last, behind what the clean run had written
    // to standard error up to that point.
    ASSERT_GE(r.err.size(), e.message.size());
    EXPECT_EQ(r.err.substr(r.err.size() - e.message.size()), e.message);
    EXPECT_TRUE(isPrefix(r.err.substr(0, r.err.size() - e.message.size()), clean.err));
    EXPECT_TRUE(isPrefix(r.out, clean.out));
    EXPECT_TRUE(isPrefix(report, full)) << "report: " << report.substr(0, 300);
    if (e.message == kLoadMemory) {
      EXPECT_EQ(report, "");
    }
    if (site.function == "Test::indToArray") {
      EXPECT_TRUE(isPrefix(beforeDecoding, report)) << "report: " << report.substr(0, 300);
      EXPECT_GT(report.size(), beforeDecoding.size()) << "report: " << report.substr(0, 300);
      beforeDecoding = report;
    }
  }
  std::string list;
  for (const std::string& s : sites) list += "  " + s + "\n";
  std::printf("%d allocations, sites:\n%s", n - 1, list.c_str());
}

INSTANTIATE_TEST_SUITE_P(
    Runs, AllocFailure,
    ::testing::Values(
        // Descriptions, tables, a dialogue with faulty answers (one of more
        // than 16 numbers), rules and discards of both kinds.
        AllocCase{"TitanicWithDescriptions",
                  {"-d", EXAMPLES "/titanic.dat", "-p", EXAMPLES "/titanic.desc", "-t"},
                  "1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18\n1 2\n3 4\nabc\n150\n60\n5\n"},
        // Both thresholds 0: every table of every pair is a rule.
        AllocCase{"EveryTableARule", {"-d", FIXTURES "/wide.dat"}, "1\n2 3\n0\n0\n"},
        // Seven antecedent columns whose subsets fail the support: more
        // discards than the discarded list first holds.
        AllocCase{"ManyDiscards", {"-d", FIXTURES "/wide.dat", "-p", FIXTURES "/wide.desc"},
                  "1 2 3 4 5 6 7\n8\n60\n15\n"}),
    [](const ::testing::TestParamInfo<AllocCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// The report cannot be written.

struct WriteCase {
  const char* name;
  std::string dataFile;
  std::string input;
  bool devFull;      // -o /dev/full
  bool closeStdout;  // no -o, standard output closed
  bool brokenPipe;   // no -o, standard output a pipe without reader
};

void PrintTo(const WriteCase& c, std::ostream* os) { *os << c.name; }

class WriteFailure : public ::testing::TestWithParam<WriteCase> {};

TEST_P(WriteFailure, IsReportedAndNeverASuccess) {
  const WriteCase& c = GetParam();
  ScratchDir dir;
  Invocation run;
  run.args = {"-d", c.dataFile};
  if (c.devFull) run.args.insert(run.args.end(), {"-o", "/dev/full"});
  run.input = c.input;
  run.closeStdout = c.closeStdout;
  run.brokenPipe = c.brokenPipe;
  Outcome r = runProgram(run, dir);
  EXPECT_EQ(r.signal, 0) << describe(r);
  EXPECT_EQ(r.status, 255) << describe(r);
  EXPECT_EQ(r.err, kWait + kWriteError) << describe(r);
}

// big.dat is made by the test below; the small report fits the stream's
// buffer and fails only at the final flush, the large one during the search.
INSTANTIATE_TEST_SUITE_P(
    Runs, WriteFailure,
    ::testing::Values(
        WriteCase{"SmallReportToFullDisk", EXAMPLES "/titanic.dat", "1 2 3\n4\n50\n5\n", true, false, false},
        WriteCase{"LargeReportToFullDisk", FIXTURES "/wide.dat", "1 2 3 4\n5 6 7 8\n0\n0\n", true, false, false},
        WriteCase{"ClosedStandardOutput", EXAMPLES "/titanic.dat", "1 2 3\n4\n50\n5\n", false, true, false},
        WriteCase{"LargeReportToClosedStandardOutput", FIXTURES "/wide.dat", "1 2 3 4\n5 6 7 8\n0\n0\n", false, true, false},
        WriteCase{"PipeWithoutReader", EXAMPLES "/titanic.dat", "1 2 3\n4\n50\n5\n", false, false, true}),
    [](const ::testing::TestParamInfo<WriteCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// End of the console input at every question and after every listing pause.

struct EofCase {
  const char* name;
  std::string input;
  std::string lastQuestion;  // standard output ends with it
  std::string faults;        // dialogue messages before the end
};

void PrintTo(const EofCase& c, std::ostream* os) { *os << c.name; }

class EndOfInput : public ::testing::TestWithParam<EofCase> {};

const std::string kAnte = "Zadejte sloupce antecedentu (1-45):";
const std::string kSukc = "Zadejte sloupce sukcedentu (1-45):";
const std::string kConf = "Zadejte minimalni spolehlivost nalezenych asociaci (v procentech): ";
const std::string kSupp = "Zadejte minimalni podporu nalezenych asociaci (v procentech): ";

TEST_P(EndOfInput, EndsWithItsMessage) {
  const EofCase& c = GetParam();
  ScratchDir dir;
  Invocation run;
  run.args = {"-d", fixture("cols45.dat"), "-p", fixture("cols45.desc"), "-o", dir / "report"};
  run.input = c.input;
  Outcome r = runProgram(run, dir);
  EXPECT_EQ(r.status, 255) << describe(r);
  EXPECT_EQ(r.err, c.faults + kEndOfInput) << describe(r);
  EXPECT_TRUE(fileExists(dir / "report"));
  EXPECT_EQ(readFile(dir / "report"), "");
  // The whole listing with both pauses came first.
  std::string listing = "Tabulka ma tyto sloupce:\n";
  for (int k = 1; k <= 45; ++k) {
    if (k == 21 || k == 41) listing += "Stisknete enter pro pokracovani ";
    char line[64];
    std::snprintf(line, sizeof line, "%3d  -  Sloupec %d\n", k, k);
    listing += line;
  }
  EXPECT_TRUE(startsWith(r.out, listing)) << describe(r);
  ASSERT_GE(r.out.size(), c.lastQuestion.size());
  EXPECT_EQ(r.out.substr(r.out.size() - c.lastQuestion.size()), c.lastQuestion) << describe(r);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, EndOfInput,
    ::testing::Values(
        EofCase{"BeforeBothPauses", "", kAnte, ""},
        EofCase{"AfterFirstPause", "x", kAnte, ""},
        EofCase{"AfterSecondPause", "\n\n", kAnte, ""},
        EofCase{"AtSuccedent", "\n\n1\n", kSukc, ""},
        EofCase{"AtSuccedentAfterFault", "\n\n1\n\n", kSukc, "\nMusite zadat alespon jeden sloupec\n"},
        EofCase{"AtConfidence", "\n\n1\n2\n", kConf, ""},
        EofCase{"AtSupport", "\n\n1\n2\n50\n", kSupp, ""},
        EofCase{"AtSupportAfterFault", "\n\n1\n2\n50\n200\n", kSupp,
                "\nProcenta mohou byt jen v rozsahu 0-100\n"},
        // A last answer without its newline still counts.
        EofCase{"AnswerWithoutNewline", "\n\n1\n2\n50", kSupp, ""}),
    [](const ::testing::TestParamInfo<EofCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// The interrupt key while the program waits at the console (a real terminal).

struct KeyCase {
  const char* name;
  std::vector<std::string> args;  // the output file is added
  std::vector<std::string> steps; // text to wait for, then the answer; the last is interrupted
};

void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }

class InterruptKey : public ::testing::TestWithParam<KeyCase> {};

TEST_P(InterruptKey, EndsWithMessageAndEmptyReport) {
  const KeyCase& c = GetParam();
  ScratchDir dir;
  std::string err = dir / "stderr", report = dir / "report";
  Invocation run;
  run.args = c.args;
  run.args.push_back("-o");
  run.args.push_back(report);
  int master = -1;
  pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    termios t;
    tcgetattr(0, &t);
    t.c_lflag |= ISIG;
    t.c_cc[VINTR] = 3;
    tcsetattr(0, TCSANOW, &t);
    int fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(fd, 2);
    close(fd);
    execInvocation(run);
  }
  auto start = std::chrono::steady_clock::now();
  std::string shown;
  for (std::size_t k = 0; k < c.steps.size(); k += 2) {
    ASSERT_TRUE(readUntil(master, shown, c.steps[k], std::chrono::seconds(20))) << shown;
    std::size_t at = shown.find(c.steps[k]);
    shown.erase(0, at + c.steps[k].size());
    // The answer, or the interrupt key at the last wait.
    std::string keys = k + 1 < c.steps.size() ? c.steps[k + 1] : "\x03";
    ASSERT_EQ(write(master, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  }
  // Drain the terminal so the program never blocks on it.
  char buf[4096];
  while (true) {
    pollfd p{master, POLLIN, 0};
    if (poll(&p, 1, 5000) <= 0) break;
    if (read(master, buf, sizeof buf) <= 0) break;
  }
  Outcome r = waitForExit(pid, start);
  close(master);
  r.err = readFile(err);
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, kInterrupted);
  EXPECT_TRUE(fileExists(report));
  EXPECT_EQ(readFile(report), "");
}

const std::string kAnte4 = "Zadejte sloupce antecedentu (1-4):";
const std::string kSukc4 = "Zadejte sloupce sukcedentu (1-4):";

INSTANTIATE_TEST_SUITE_P(
    Runs, InterruptKey,
    ::testing::Values(
        KeyCase{"AtFirstQuestion", {"-d", EXAMPLES "/titanic.dat"}, {kAnte4}},
        KeyCase{"InTheMiddleOfAnAnswer", {"-d", EXAMPLES "/titanic.dat"}, {kAnte4, "1 2", "1 2"}},
        KeyCase{"AtSuccedent", {"-d", EXAMPLES "/titanic.dat"}, {kAnte4, "1\n", kSukc4}},
        KeyCase{"AtConfidence", {"-d", EXAMPLES "/titanic.dat"}, {kAnte4, "1\n", kSukc4, "2\n", kConf}},
        KeyCase{"AtSupport", {"-d", EXAMPLES "/titanic.dat"},
                {kAnte4, "1\n", kSukc4, "2\n", kConf, "50\n", kSupp}},
        KeyCase{"AtListingPause", {"-d", FIXTURES "/cols45.dat", "-p", FIXTURES "/cols45.desc"},
                {"Stisknete enter pro pokracovani "}},
        KeyCase{"AtSecondListingPause", {"-d", FIXTURES "/cols45.dat", "-p", FIXTURES "/cols45.desc"},
                {"Stisknete enter pro pokracovani ", "\n", "Sloupec 40\r\nStisknete enter pro pokracovani "}}),
    [](const ::testing::TestParamInfo<KeyCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// The interrupt signal at random moments of long runs.

// A data file of rows x cols values below categories, made once per test.
std::string makeData(const ScratchDir& dir, const std::string& name, int rows, int cols,
                     std::vector<int> categories, unsigned seed) {
  SeededRng rng(seed);
  std::string text = "Velka tabulka\n" + std::to_string(rows) + " " + std::to_string(cols) + "\n";
  text.reserve(static_cast<std::size_t>(rows) * cols * 6);
  for (int i = 0; i < rows; ++i) {
    for (int j = 0; j < cols; ++j) {
      text += std::to_string(rng.below(categories[j]));
      text += j + 1 < cols ? ' ' : '\n';
    }
  }
  std::string path = dir / name;
  writeFile(path, text);
  return path;
}

// Runs once to completion, then many times with the signal after a random
// delay (fixed seed) within the time the complete run took once its handler
// was installed: each run is either interrupted (message, status 0, a report
// of whole rule blocks from the start of the full one) or, when the signal
// came too late, the complete run. On a loaded machine one run may take
// twice as long as the next, so the span is the shortest complete run seen
// so far, and after the first `tries` runs more follow (up to four times as
// many) until wantInterrupted runs were interrupted and wantPartial of them
// cut the report among its rules.
void interruptAtRandom(const Invocation& base, const ScratchDir& dir, int tries,
                       int wantInterrupted, int wantPartial, int* interrupted, int* partial) {
  Invocation run = base;
  run.args.push_back("-o");
  run.args.push_back(dir / "report");
  std::chrono::steady_clock::time_point ready;
  auto markReady = [&ready](pid_t pid) {
    waitForHandler(pid);
    ready = std::chrono::steady_clock::now();
  };
  Outcome clean = runProgram(run, dir, markReady);
  double span = std::chrono::duration<double>(std::chrono::steady_clock::now() - ready).count();
  ASSERT_EQ(clean.status, 0) << describe(clean);
  std::string full = readFile(dir / "report");
  std::mt19937 gen(12345);
  *interrupted = *partial = 0;
  for (int t = 0; t < tries || ((*interrupted < wantInterrupted || *partial < wantPartial) &&
                                t < 4 * tries);
       ++t) {
    // Within the earlier part of the span, so that a run faster than the
    // measured one is still interrupted most of the time.
    double wait = std::uniform_real_distribution<double>(0.0, span * 0.6)(gen);
    Outcome r = runProgram(run, dir, [&ready, wait](pid_t pid) {
      waitForHandler(pid);
      ready = std::chrono::steady_clock::now();
      std::this_thread::sleep_for(std::chrono::duration<double>(wait));
      kill(pid, SIGINT);
    });
    double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - ready).count();
    std::string report = readFile(dir / "report");
    SCOPED_TRACE("delay " + std::to_string(wait) + " s\n" + describe(r));
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.status, 0);
    if (r.err == clean.err) {
      EXPECT_EQ(report, full);
      if (took < span) span = took;
      continue;
    }
    ++*interrupted;
    ASSERT_GE(r.err.size(), kInterrupted.size());
    EXPECT_EQ(r.err.substr(r.err.size() - kInterrupted.size()), kInterrupted);
    EXPECT_TRUE(isPrefix(r.err.substr(0, r.err.size() - kInterrupted.size()), clean.err));
    EXPECT_TRUE(isBlockPrefix(report, full)) << "report of " << report.size() << " bytes";
    if (!report.empty() && report.size() < full.size()) ++*partial;
  }
}

TEST(InterruptSignal, WhileLoadingALargeFile) {
  ScratchDir dir;
  std::string data = makeData(dir, "big.dat", 3000000, 4, {5, 5, 5, 5}, 1);
  Invocation run;
  run.args = {"-d", data};
  run.input = "1\n2\n50\n5\n";
  int interrupted = 0, partial = 0;
  interruptAtRandom(run, dir, 12, 6, 0, &interrupted, &partial);
  EXPECT_GE(interrupted, 6);
}

TEST(InterruptSignal, InsideALargePair) {
  ScratchDir dir;
  // One pair of 1500 x 400 cells with both thresholds 0: 600000 rules.
  std::string data = makeData(dir, "pair.dat", 3000, 2, {1500, 400}, 2);
  Invocation run;
  run.args = {"-d", data, "-t"};
  run.input = "1\n2\n0\n0\n";
  int interrupted = 0, partial = 0;
  interruptAtRandom(run, dir, 12, 6, 3, &interrupted, &partial);
  EXPECT_GE(interrupted, 6);
  EXPECT_GE(partial, 3) << "the signal should often fall among the rules";
}

TEST(InterruptSignal, AmongManyPairs) {
  ScratchDir dir;
  // Six antecedent and two succedent columns: 189 pairs.
  std::string data = makeData(dir, "pairs.dat", 2000, 8, std::vector<int>(8, 3), 3);
  Invocation run;
  run.args = {"-d", data};
  run.input = "1 2 3 4 5 6\n7 8\n0\n0\n";
  int interrupted = 0, partial = 0;
  interruptAtRandom(run, dir, 12, 6, 3, &interrupted, &partial);
  EXPECT_GE(interrupted, 6);
  EXPECT_GE(partial, 3);
}

// ---------------------------------------------------------------------------
// Broken and hostile input files.

struct FileCase {
  const char* name;
  std::string data;   // contents of the data file
  std::string message;
  double maxSeconds;
};

void PrintTo(const FileCase& c, std::ostream* os) { *os << c.name; }

class BadDataFile : public ::testing::TestWithParam<FileCase> {};

TEST_P(BadDataFile, IsRejectedQuicklyWithItsMessage) {
  const FileCase& c = GetParam();
  ScratchDir dir;
  writeFile(dir / "data", c.data);
  Invocation run;
  run.args = {"-d", dir / "data", "-o", dir / "report"};
  Outcome r = runProgram(run, dir);
  EXPECT_EQ(r.signal, 0) << describe(r);
  EXPECT_EQ(r.status, 255) << describe(r);
  EXPECT_EQ(r.err, c.message) << describe(r);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(readFile(dir / "report"), "");
  EXPECT_LT(r.seconds, c.maxSeconds * kTimeFactor);
}

std::string garbage() {
  SeededRng rng(99);
  std::string s = "Binarni smeti\n";
  for (int i = 0; i < 4096; ++i) s += static_cast<char>(rng.next() & 0xff);
  return s;
}

INSTANTIATE_TEST_SUITE_P(
    Runs, BadDataFile,
    ::testing::Values(
        FileCase{"HugeDeclaredCounts", "Obri\n2000000000 2000000000\n1 2 3\n", kLoadMemory, 1.0},
        FileCase{"ManyRowsFewValues", "Mnoho radku\n100000000 2\n1 2 3\n", kDataError, 1.0},
        FileCase{"ZeroRows", "Nula\n0 2\n", kDataError, 5},
        FileCase{"ZeroColumns", "Nula\n2 0\n1 2\n", kDataError, 5},
        FileCase{"NegativeRows", "Zaporne\n-3 2\n1 2 3 4 5 6\n", kDataError, 5},
        FileCase{"NegativeColumns", "Zaporne\n3 -2\n1 2 3 4 5 6\n", kDataError, 5},
        FileCase{"RowCountBeyond32Bits", "Velke\n4294967298 1\n1 2\n", kDataError, 5},
        FileCase{"ValueBeyond32Bits", "Velke\n2 1\n1\n2147483648\n", kDataError, 5},
        FileCase{"NegativeValueBeyond32Bits", "Velke\n2 1\n1\n-2147483649\n", kDataError, 5},
        FileCase{"CategoryRangeBeyond32Bits", "Rozsah\n2 1\n-2147483648\n2147483647\n", kDataError, 5},
        FileCase{"CategoryRangeOneBeyondInt", "Rozsah\n2 1\n-1073741824\n1073741823\n", kDataError, 5},
        FileCase{"BinaryGarbage", garbage(), kDataError, 5},
        FileCase{"NulBytesInValues", std::string("Nuly\n1 2\n1\0 2\n", 14), kDataError, 5},
        FileCase{"NoNewlineAtAll", "3 2 1 5 2 5 1 7", kDataError, 5},
        FileCase{"LetterAfterDigits", "Pismeno\n2 1\n12abc\n3\n", kDataError, 5},
        FileCase{"SignWithoutDigits", "Znamenko\n2 1\n- 5\n3\n", kDataError, 5},
        FileCase{"FewerValuesAfterWidening", "Malo\n3 1\n1\n70000\n", kDataError, 5},
        FileCase{"EmptyFile", "", kDataError, 5}),
    [](const ::testing::TestParamInfo<FileCase>& info) { return std::string(info.param.name); });

TEST(BadDataFile, LargestCategoryRangeIsAccepted) {
  ScratchDir dir;
  // 2147483647 categories in the first column, the most an int can count.
  writeFile(dir / "data", "Rozsah\n2 2\n-1073741824 1\n1073741822 2\n");
  Invocation run;
  run.args = {"-d", dir / "data", "-o", dir / "report"};
  run.input = "2\n1\n50\n10\n";
  Outcome r = runProgram(run, dir);
  EXPECT_EQ(r.status, 0) << describe(r);
  EXPECT_EQ(r.err, kWait);
  EXPECT_EQ(readFile(dir / "report"),
            "\nJestlize 2[1] potom 1[-1073741824] \nSe spolehlivosti 100.00% a podporou 50.00%\n"
            "\nJestlize 2[2] potom 1[1073741822] \nSe spolehlivosti 100.00% a podporou 50.00%\n");
  EXPECT_LT(r.seconds, 5.0);
}

TEST(InputPaths, DirectoryGivenAsFile) {
  ScratchDir dir;
  mkdir((dir / "sub").c_str(), 0755);
  Invocation run;
  run.args = {"-d", dir / "sub", "-o", dir / "report"};
  Outcome r = runProgram(run, dir);
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.err, "Nelze otevrit vstupni soubor " + (dir / "sub") + "\n");
  EXPECT_EQ(readFile(dir / "report"), "");

  run.args = {"-d", example("titanic.dat"), "-p", dir / "sub", "-o", dir / "report"};
  r = runProgram(run, dir);
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.err, "Nelze otevrit soubor s popisy dat " + (dir / "sub") + "\n");
  EXPECT_EQ(r.out, "");

  run.args = {"-d", example("titanic.dat"), "-o", dir / "sub"};
  r = runProgram(run, dir);
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.err, "Nelze otevrit vystupni soubor " + (dir / "sub") + "\n");
}

TEST(InputPaths, UnreadableFiles) {
  if (geteuid() == 0)
    GTEST_SKIP() << "run as root, which reads even a file of mode 0: no unreadable file to "
                    "try (run the tests as another user to cover this)";
  ScratchDir dir;
  writeFile(dir / "data", readFile(example("titanic.dat")));
  writeFile(dir / "desc", readFile(example("titanic.desc")));
  chmod((dir / "data").c_str(), 0);
  chmod((dir / "desc").c_str(), 0);
  Invocation run;
  run.args = {"-d", dir / "data", "-o", dir / "report"};
  Outcome r = runProgram(run, dir);
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.err, "Nelze otevrit vstupni soubor " + (dir / "data") + "\n");
  run.args = {"-d", example("titanic.dat"), "-p", dir / "desc", "-o", dir / "report"};
  r = runProgram(run, dir);
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.err, "Nelze otevrit soubor s popisy dat " + (dir / "desc") + "\n");
}

TEST(InputPaths, OutputNamingAnInputIsRefused) {
  ScratchDir dir;
  std::string data = readFile(example("titanic.dat")), desc = readFile(example("titanic.desc"));
  writeFile(dir / "data", data);
  writeFile(dir / "desc", desc);
  symlink((dir / "data").c_str(), (dir / "alias").c_str());
  link((dir / "desc").c_str(), (dir / "hardlink").c_str());
  struct PathCase {
    std::string output;
  };
  for (const std::string& out : {dir / "data", dir / "desc", dir / "alias", dir / "hardlink",
                                 dir / "." + std::string("/data")}) {
    Invocation run;
    run.args = {"-d", dir / "data", "-p", dir / "desc", "-o", out};
    run.input = "1\n4\n50\n5\n";
    Outcome r = runProgram(run, dir);
    SCOPED_TRACE(out);
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, "Nelze otevrit vystupni soubor " + out + "\n");
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(readFile(dir / "data"), data);
    EXPECT_EQ(readFile(dir / "desc"), desc);
  }
}

TEST(InputPaths, BrokenDescriptionFiles) {
  ScratchDir dir;
  struct DescCase {
    std::string text;
    std::string message;
  };
  for (const DescCase& c : std::vector<DescCase>{
           {"", kDescError},
           {"Class\nSex\nAge\n", kDescError},
           {"Class\n\nAge\nSurvived\n", kDescError},
           {"Class\r\nSex\r\n\r\nSurvived\r\n", kDescError},
           {std::string(200000, 'x') + "\nSex\nAge\n", kDescError}}) {
    writeFile(dir / "desc", c.text);
    Invocation run;
    run.args = {"-d", example("titanic.dat"), "-p", dir / "desc", "-o", dir / "report"};
    run.input = "1\n4\n50\n5\n";
    Outcome r = runProgram(run, dir);
    SCOPED_TRACE(c.text.substr(0, 40));
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, c.message);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(readFile(dir / "report"), "");
  }
}

}  // namespace
