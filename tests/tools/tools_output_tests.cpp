// Both companions writing their outputs where it is hard: under a file-size
// limit, with a signal at a random moment, onto a symbolic link, a FIFO, a
// terminal or a device, over a file with its own mode or protected from the
// user, and with an input that is also the output; and the pipeline of a
// header repeating a name through vidlo. Every device and FIFO
// lives in a scratch directory: no test writes to the machine's own.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "SeededRng.h"
#include "TestSupport.h"

namespace {

const char kInterrupted[] = "\nProgram byl prerusen. Nic nebylo zapsano.\n";

// A table big enough that writing it takes a while: 20,000 rows.
std::string bigCsv() {
  std::string csv = "a,b,c\n";
  for (int i = 0; i < 20000; ++i)
    csv += "x" + std::to_string(i % 7) + ",y" + std::to_string(i % 5) + "," + std::to_string(i) +
           "\n";
  return csv;
}

// A report of many rule blocks whose cells fit their percentages.
std::string bigReport(int blocks) {
  std::string report;
  const long n = 10000;
  for (int k = 0; k < blocks; ++k) {
    long a = 100 + k % 900, b = 50 + k % 37, c = 400 + k % 91, d = n - a - b - c;
    char measures[128];
    std::snprintf(measures, sizeof measures, "Se spolehlivosti %.2f%% a podporou %.2f%%\n",
                  static_cast<double>(static_cast<float>(static_cast<double>(a) / (a + b))) * 100,
                  static_cast<double>(static_cast<float>(static_cast<double>(a) / n)) * 100);
    report += "\nJestlize A[" + std::to_string(k) + "] a B[" + std::to_string(k % 3) +
              "] potom C[1] \n" + measures + "\t" + std::to_string(a) + " " + std::to_string(b) +
              "\n\t" + std::to_string(c) + " " + std::to_string(d) + "\n";
  }
  return report;
}

// One companion as these tests drive it: the inputs it reads, the outputs
// it writes, and its arguments with its outputs under a given name.
struct Tool {
  const char* name;
  std::string binary;
  std::vector<std::pair<std::string, std::string>> inputs;  // name, content
  std::vector<std::string> outputs;                         // for base "out"
  std::vector<std::string> args;                            // with base "out"
};

std::vector<Tool> tools() {
  return {
      {"vidlo-csv", VIDLO_CSV_BIN, {{"in.csv", bigCsv()}}, {"out.dat", "out.desc", "out.codes"},
       {"in.csv", "out"}},
      {"vidlo-rules", VIDLO_RULES_BIN, {{"r.txt", bigReport(4000)}}, {"out.csv"},
       {"-f", "csv", "-o", "out.csv", "r.txt"}},
  };
}

void writeInputs(const Tool& tool, const ScratchDir& dir) {
  for (const auto& in : tool.inputs) writeFile(dir / in.first, in.second);
}

std::set<std::string> inputsAndOutputs(const Tool& tool) {
  std::set<std::string> names;
  for (const auto& in : tool.inputs) names.insert(in.first);
  for (const std::string& out : tool.outputs) names.insert(out);
  return names;
}

// The outputs of a run that nothing disturbed, by name.
std::vector<std::string> expectedOutputs(const Tool& tool) {
  ScratchDir dir;
  writeInputs(tool, dir);
  Outcome r = runIn(dir, tool.binary, tool.args);
  EXPECT_EQ(r.status, 0) << tool.name << ": " << r.err;
  std::vector<std::string> outs;
  for (const std::string& out : tool.outputs) outs.push_back(readFile(dir / out));
  return outs;
}

// Runs a shell command line in dir ("$BIN" is the tool); for limits and
// redirections of standard input.
Outcome runShell(const ScratchDir& dir, const std::string& bin, const std::string& script,
                 const std::vector<std::string>& args) {
  std::vector<std::string> all = {"-c", "BIN=\"$0\"; " + script, bin};
  all.insert(all.end(), args.begin(), args.end());
  return runIn(dir, "/bin/bash", all);
}

TEST(CompanionOutputs, FileSizeLimitIsAWriteErrorAndKeepsTheOldOutputs) {
  for (const Tool& tool : tools()) {
    SCOPED_TRACE(tool.name);
    ScratchDir dir;
    writeInputs(tool, dir);
    for (const std::string& out : tool.outputs) writeFile(dir / out, "old\n");
    Outcome r = runShell(dir, tool.binary, "ulimit -f 16; exec \"$BIN\" \"$@\"", tool.args);
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, "Nelze zapsat vystupni soubor " + tool.outputs[0] + "\n");
    EXPECT_EQ(filesIn(dir.path()), inputsAndOutputs(tool));
    for (const std::string& out : tool.outputs) EXPECT_EQ(readFile(dir / out), "old\n") << out;
  }
  // vidlo-rules on standard output.
  ScratchDir dir;
  writeFile(dir / "r.txt", bigReport(4000));
  Outcome r = runShell(dir, VIDLO_RULES_BIN, "ulimit -f 16; exec \"$BIN\" \"$@\" > table.txt",
                       {"r.txt"});
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.err, "Chyba pri zapisu na standardni vystup\n");
}

// SIGINT, SIGTERM and SIGHUP at random moments of a run, 20 runs each: the
// outputs are all old or all new, never a temporary file left behind, and
// an interrupted run says so.
TEST(CompanionOutputs, SignalsAtRandomMomentsLeaveOldOutputsOrWholeNewOnes) {
  SeededRng rng(17);
  for (const Tool& tool : tools()) {
    std::vector<std::string> fresh = expectedOutputs(tool);
    // How long one run takes here and now, so that the signals fall inside.
    ScratchDir timing;
    writeInputs(tool, timing);
    double seconds = runIn(timing, tool.binary, tool.args).seconds;
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
      for (int run = 0; run < 20; ++run) {
        SCOPED_TRACE(std::string(tool.name) + ", signal " + std::to_string(sig) + ", run " +
                     std::to_string(run));
        ScratchDir dir;
        writeInputs(tool, dir);
        for (const std::string& out : tool.outputs) writeFile(dir / out, "old\n");
        auto delay = std::chrono::microseconds(rng.below(static_cast<int>(seconds * 1.2e6) + 1));
        Invocation inv;
        inv.binary = tool.binary;
        inv.args = tool.args;
        inv.workDir = dir.path();
        Outcome r = runProgram(inv, dir, [&](pid_t pid) {
          // From its first step on (a signal before main cannot be
          // handled by any program).
          // Bounded in wall time, not in tries: a sanitized start on a
          // loaded machine takes well over a second.
          auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
          while (!interruptHandlerInstalled(pid) && std::chrono::steady_clock::now() < giveUp)
            std::this_thread::sleep_for(std::chrono::microseconds(50));
          std::this_thread::sleep_for(delay);
          kill(pid, sig);
        });
        EXPECT_EQ(filesIn(dir.path()), inputsAndOutputs(tool));
        bool allOld = true, allNew = true;
        for (std::size_t k = 0; k < tool.outputs.size(); ++k) {
          std::string now = readFile(dir / tool.outputs[k]);
          allOld = allOld && now == "old\n";
          allNew = allNew && now == fresh[k];
        }
        // The two endings there are: a whole run, or the interrupt with
        // the old outputs kept; never the signal's own (silent) end, before
        // the first output or after the renames.
        if (r.status == 0) {
          EXPECT_TRUE(allNew);
          EXPECT_EQ(r.err.find("prerusen"), std::string::npos);
        } else {
          EXPECT_EQ(r.status, 255) << "signal " << r.signal;
          EXPECT_EQ(r.err, kInterrupted);
          EXPECT_TRUE(allOld);
        }
      }
    }
  }
}

// Four vidlo-csv runs on four different tables write the same base at
// once, 30 rounds: the set left is always one table's, every run whole.
TEST(CompanionOutputs, ConcurrentRunsOnOneBaseLeaveOneRunsSet) {
  const int kRuns = 4;
  std::vector<std::string> tables;
  for (int t = 0; t < kRuns; ++t) {
    std::string csv = "a" + std::to_string(t) + ",b,c\n";
    for (int i = 0; i < 20000 + 100 * t; ++i)
      csv += "x" + std::to_string(i % (3 + t)) + ",y" + std::to_string(i % 5) + "," +
             std::to_string(i) + "\n";
    tables.push_back(csv);
  }
  const std::vector<std::string> outs = {"out.dat", "out.desc", "out.codes"};
  std::vector<std::vector<std::string>> sets;
  for (int t = 0; t < kRuns; ++t) {
    ScratchDir dir;
    std::string in = "in" + std::to_string(t) + ".csv";
    writeFile(dir / in, tables[t]);
    Outcome r = runIn(dir, VIDLO_CSV_BIN, {in, "out"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> set;
    for (const std::string& out : outs) set.push_back(readFile(dir / out));
    sets.push_back(set);
  }
  std::string script;
  for (int t = 0; t < kRuns; ++t)
    script += "( \"$BIN\" in" + std::to_string(t) + ".csv out 2>err" + std::to_string(t) +
              "; echo $? >status" + std::to_string(t) + " ) & ";
  script += "wait";
  for (int round = 0; round < 30; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    ScratchDir dir;
    for (int t = 0; t < kRuns; ++t) writeFile(dir / ("in" + std::to_string(t) + ".csv"), tables[t]);
    Outcome r = runShell(dir, VIDLO_CSV_BIN, script, {});
    ASSERT_EQ(r.status, 0) << r.err;
    for (int t = 0; t < kRuns; ++t) {
      EXPECT_EQ(readFile(dir / ("status" + std::to_string(t))), "0\n");
      std::string err = readFile(dir / ("err" + std::to_string(t)));
      EXPECT_EQ(err.find("Nelze"), std::string::npos) << err;
    }
    std::vector<std::string> left;
    for (const std::string& out : outs) left.push_back(readFile(dir / out));
    int whose = -1;
    for (int t = 0; t < kRuns; ++t)
      if (left == sets[t]) whose = t;
    EXPECT_GE(whose, 0) << "a mixed set";
    std::set<std::string> want(outs.begin(), outs.end());
    for (int t = 0; t < kRuns; ++t)
      for (const char* f : {"in", "err", "status"})
        want.insert(f + std::to_string(t) + (f[0] == 'i' ? ".csv" : ""));
    EXPECT_EQ(filesIn(dir.path()), want);
  }
}

// A run that finds the set locked waits for it; one that waits in vain
// (another run stopped amid its renames) says so and writes nothing.
TEST(CompanionOutputs, ALockedSetIsWaitedForThenRefused) {
  ScratchDir dir;
  writeFile(dir / "in.csv", "a,b\nx,1\ny,2\n");
  const char* const outs[] = {"out.dat", "out.desc", "out.codes"};
  const std::set<std::string> before{"in.csv", "out.dat", "out.desc", "out.codes"};
  for (const char* out : outs) writeFile(dir / out, "old\n");
  for (bool released : {true, false}) {
    SCOPED_TRACE(released);
    int fd = open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(flock(fd, LOCK_EX), 0);
    // Released only once the run is at the lock (a temporary file for each
    // output is there) and has been kept there for half a second, during
    // which the old set must stay; the run is judged against the moment of
    // the release, not against a wall-clock figure a loaded machine misses.
    bool reachedLock = false, oldWhileHeld = false;
    std::chrono::steady_clock::time_point releasedAt;
    std::thread release([&] {
      if (!released) return;  // held for the whole run
      auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
      auto temporaries = [&] {
        std::size_t n = 0;
        for (const std::string& name : filesIn(dir.path()))
          n += name.find(".tmp") != std::string::npos;
        return n;
      };
      while (!(reachedLock = temporaries() == before.size() - 1) &&
             std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
      oldWhileHeld = true;
      for (const char* out : outs)
        oldWhileHeld = oldWhileHeld && readFile(dir / out) == "old\n";
      releasedAt = std::chrono::steady_clock::now();
      close(fd);
    });
    Outcome r = runIn(dir, VIDLO_CSV_BIN, {"in.csv", "out"});
    auto endedAt = std::chrono::steady_clock::now();
    release.join();
    if (!released) close(fd);
    if (released) {
      EXPECT_TRUE(reachedLock);
      EXPECT_TRUE(oldWhileHeld);
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_GT(endedAt, releasedAt);
      EXPECT_EQ(readFile(dir / "out.dat"), "in.csv\n2 2\n1 1\n2 2\n");
      for (const char* out : outs) writeFile(dir / out, "old\n");
    } else {
      // The program's own wait, which can only come out longer here.
      EXPECT_GE(r.seconds, 9.9);
      EXPECT_EQ(r.status, 255);
      EXPECT_EQ(r.err, "Vystupni soubor out.dat prave zapisuje jiny beh; nic nebylo zapsano\n");
      for (const char* out : outs) EXPECT_EQ(readFile(dir / out), "old\n") << out;
    }
    EXPECT_EQ(filesIn(dir.path()), before);
  }
}

// A header that repeats a name, through vidlo-csv, vidlo and vidlo-rules:
// each column keeps its own levels under its own name.
TEST(CompanionPipeline, RepeatedHeaderNamesKeepTheirOwnLevels) {
  ScratchDir dir;
  writeFile(dir / "t.csv", "a,a,b\nx,p,1\nx,p,1\ny,q,2\ny,q,2\nx,q,1\n");
  Outcome r = runIn(dir, VIDLO_CSV_BIN, {"t.csv", "t"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(readFile(dir / "t.desc"), "a\na.1\nb\n");
  r = runIn(dir, kVidloBinary, {"-d", "t.dat", "-p", "t.desc", "-o", "r.txt", "-t"},
            "1\n2\n50\n10\n");
  ASSERT_EQ(r.status, 0) << r.err;
  r = runIn(dir, VIDLO_RULES_BIN, {"-p", "t.desc", "-c", "t.codes", "-f", "tsv", "-s", "order", "r.txt"});
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<std::string> rows;
  for (std::size_t start = r.out.find('\n') + 1; start < r.out.size();) {
    std::size_t end = r.out.find('\n', start);
    std::string row = r.out.substr(start, end - start);
    std::size_t third = row.find('\t', row.find('\t', row.find('\t') + 1) + 1);
    rows.push_back(row.substr(row.find('\t') + 1, third - row.find('\t') - 1));
    start = end + 1;
  }
  EXPECT_EQ(rows, (std::vector<std::string>{"a=x\ta.1=p", "a=y\ta.1=q"}));
}

TEST(CompanionOutputs, AnInputIsNeverTheOutputStandardInputIncluded) {
  const std::string report = bigReport(3);
  struct {
    const char* what;
    const char* bin;
    std::string script;
    std::string err;
  } cases[] = {
      {"report on standard input", VIDLO_RULES_BIN, "exec \"$BIN\" -o r.txt < r.txt",
       "Vystupni soubor r.txt je totozny se vstupnim souborem\n"},
      {"report on standard input, output through a link", VIDLO_RULES_BIN,
       "ln -s r.txt link.txt; exec \"$BIN\" -o link.txt - < r.txt",
       "Vystupni soubor link.txt je totozny se vstupnim souborem\n"},
      {"table on /dev/stdin", VIDLO_CSV_BIN, "cp r.txt r.dat; exec \"$BIN\" /dev/stdin r < r.dat",
       "Vystupni soubor r.dat je totozny se vstupnim souborem\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    writeFile(dir / "r.txt", report);
    Outcome r = runShell(dir, c.bin, c.script, {});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(readFile(dir / "r.txt"), report);
  }
}

// Reads a FIFO (or a pseudo-terminal's master) in a thread until the
// program has ended and nothing more comes.
class Drain {
 public:
  explicit Drain(int fd) : fd_(fd), thread_([this] { loop(); }) {}
  // Ends the reading; returns everything read.
  std::string finish() {
    done_ = true;
    thread_.join();
    return seen_;
  }

 private:
  void loop() {
    fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) | O_NONBLOCK);
    for (;;) {
      bool finished = done_;  // once set, one more read to the end
      pollfd p{fd_, POLLIN, 0};
      poll(&p, 1, 10);
      char buf[65536];
      ssize_t got = read(fd_, buf, sizeof buf);
      if (got > 0) {
        seen_.append(buf, static_cast<std::size_t>(got));
        continue;
      }
      if (finished) return;
      // No writer yet, or it has closed: poll does not wait then.
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  int fd_;
  std::atomic<bool> done_{false};
  std::string seen_;
  std::thread thread_;
};

bool isLink(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

mode_t typeOf(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 ? (st.st_mode & S_IFMT) : 0;
}

TEST(CompanionOutputs, ALinkIsFollowedAndKept) {
  for (const Tool& tool : tools()) {
    SCOPED_TRACE(tool.name);
    std::vector<std::string> fresh = expectedOutputs(tool);
    for (bool dangling : {false, true}) {
      ScratchDir dir;
      writeInputs(tool, dir);
      mkdir((dir / "real").c_str(), 0755);
      // The first output is a link into another directory.
      if (!dangling) writeFile(dir / "real/target", "old\n");
      ASSERT_EQ(symlink("real/target", (dir / tool.outputs[0]).c_str()), 0);
      Outcome r = runIn(dir, tool.binary, tool.args);
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_TRUE(isLink(dir / tool.outputs[0]));
      EXPECT_EQ(readFile(dir / "real/target"), fresh[0]);
      EXPECT_EQ(filesIn(dir / "real"), std::set<std::string>{"target"});
      std::set<std::string> want = inputsAndOutputs(tool);
      want.insert("real");
      EXPECT_EQ(filesIn(dir.path()), want);
    }
  }
}

TEST(CompanionOutputs, AFifoIsWrittenInPlace) {
  for (const Tool& tool : tools()) {
    SCOPED_TRACE(tool.name);
    std::vector<std::string> fresh = expectedOutputs(tool);
    ScratchDir dir;
    writeInputs(tool, dir);
    std::string fifo = dir / tool.outputs[0];
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    int fd = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    Drain drain(fd);
    Outcome r = runIn(dir, tool.binary, tool.args);
    std::string got = drain.finish();
    close(fd);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(got, fresh[0]);
    EXPECT_EQ(typeOf(fifo), static_cast<mode_t>(S_IFIFO));
    EXPECT_EQ(filesIn(dir.path()), inputsAndOutputs(tool));
  }
}

// A signal while a FIFO holds part of the output: the message names it as
// written in part (nothing else is written), never "nothing written".
TEST(CompanionOutputs, AnInterruptedFifoIsNamedAsWrittenInPart) {
  for (const Tool& tool : tools()) {
    std::vector<std::string> fresh = expectedOutputs(tool);
    // More than a pipe holds (64 KiB), so that the run is still writing
    // when the reader stops.
    ASSERT_GT(fresh[0].size(), std::size_t{80} << 10) << tool.name;
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
      SCOPED_TRACE(std::string(tool.name) + ", signal " + std::to_string(sig));
      ScratchDir dir;
      writeInputs(tool, dir);
      for (std::size_t k = 1; k < tool.outputs.size(); ++k)
        writeFile(dir / tool.outputs[k], "old\n");
      std::string fifo = dir / tool.outputs[0];
      ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
      int fd = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
      ASSERT_GE(fd, 0);
      Invocation inv;
      inv.binary = tool.binary;
      inv.args = tool.args;
      inv.workDir = dir.path();
      std::string got;
      Outcome r = runProgram(inv, dir, [&](pid_t pid) {
        // The first bytes, then no more reading: the run blocks on the FIFO.
        auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (got.empty() && std::chrono::steady_clock::now() < limit) {
          pollfd p{fd, POLLIN, 0};
          poll(&p, 1, 10);
          char buf[4096];
          ssize_t n = read(fd, buf, sizeof buf);
          if (n > 0) got.assign(buf, static_cast<std::size_t>(n));
          else std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        kill(pid, sig);
      });
      close(fd);
      EXPECT_FALSE(got.empty());
      EXPECT_EQ(got, fresh[0].substr(0, got.size()));
      EXPECT_EQ(r.status, 255);
      EXPECT_EQ(r.err, "\nProgram byl prerusen. Soubor " + tool.outputs[0] +
                           " byl zapsan jen zcasti.\n");
      EXPECT_EQ(typeOf(fifo), static_cast<mode_t>(S_IFIFO));
      EXPECT_EQ(filesIn(dir.path()), inputsAndOutputs(tool));
      for (std::size_t k = 1; k < tool.outputs.size(); ++k)
        EXPECT_EQ(readFile(dir / tool.outputs[k]), "old\n") << tool.outputs[k];
    }
  }
}

TEST(CompanionOutputs, ATerminalOrADeviceIsWrittenInPlaceNeverReplaced) {
  // A pseudo-terminal of the test's own, and (as root only, where a device
  // node can be made) a null and a full device in the scratch directory,
  // named directly and through a link.
  int master, slave;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  std::string tty = ttyname(slave);
  for (const Tool& tool : tools()) {
    SCOPED_TRACE(tool.name);
    {
      ScratchDir dir;
      writeInputs(tool, dir);
      ASSERT_EQ(symlink(tty.c_str(), (dir / tool.outputs[0]).c_str()), 0);
      Drain drain(master);
      Outcome r = runIn(dir, tool.binary, tool.args);
      std::string shown = drain.finish();
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_FALSE(shown.empty());
      EXPECT_EQ(typeOf(tty), static_cast<mode_t>(S_IFCHR));
      EXPECT_EQ(filesIn(dir.path()), inputsAndOutputs(tool));
    }
    if (geteuid() != 0) continue;
    struct {
      unsigned minor;
      bool viaLink;
      int status;
    } devices[] = {{3, false, 0}, {3, true, 0}, {7, false, 255}, {7, true, 255}};
    for (const auto& d : devices) {
      SCOPED_TRACE("device 1," + std::to_string(d.minor) + (d.viaLink ? " through a link" : ""));
      ScratchDir dir;
      writeInputs(tool, dir);
      std::string node = dir / (d.viaLink ? "device" : tool.outputs[0]);
      ASSERT_EQ(mknod(node.c_str(), S_IFCHR | 0666, makedev(1, d.minor)), 0);
      if (d.viaLink) {
        ASSERT_EQ(symlink("device", (dir / tool.outputs[0]).c_str()), 0);
      }
      Outcome r = runIn(dir, tool.binary, tool.args);
      EXPECT_EQ(r.status, d.status) << r.err;
      if (d.status != 0) {
        EXPECT_EQ(r.err, "Nelze zapsat vystupni soubor " + tool.outputs[0] + "\n");
      }
      struct stat st;
      ASSERT_EQ(lstat(node.c_str(), &st), 0);
      EXPECT_TRUE(S_ISCHR(st.st_mode));
      EXPECT_EQ(st.st_rdev, makedev(1, d.minor));
      std::set<std::string> want = inputsAndOutputs(tool);
      if (d.viaLink) want.insert("device");
      // A failed write leaves the other outputs of the set unwritten.
      if (d.status != 0)
        for (std::size_t k = 1; k < tool.outputs.size(); ++k) want.erase(tool.outputs[k]);
      EXPECT_EQ(filesIn(dir.path()), want);
    }
  }
  close(slave);
  close(master);
}

TEST(CompanionOutputs, AReplacedFileKeepsItsModeAndAProtectedOneIsRefused) {
  for (const Tool& tool : tools()) {
    SCOPED_TRACE(tool.name);
    // The permission bits stay; set-user-ID, set-group-ID and sticky never
    // pass to a file that now holds another run's bytes.
    const struct {
      mode_t old, kept;
    } modes[] = {{0600, 0600}, {0640, 0640}, {04755, 0755}, {02750, 0750}, {07777, 0777}};
    for (const auto& m : modes) {
      SCOPED_TRACE(m.old);
      ScratchDir dir;
      writeInputs(tool, dir);
      writeFile(dir / tool.outputs.back(), "old\n");
      chmod((dir / tool.outputs.back()).c_str(), m.old);
      Outcome r = runIn(dir, tool.binary, tool.args);
      EXPECT_EQ(r.status, 0) << r.err;
      struct stat st;
      ASSERT_EQ(stat((dir / tool.outputs.back()).c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 07777, m.kept);
      EXPECT_NE(readFile(dir / tool.outputs.back()), "old\n");
    }
    // A file the user may not write, in a directory the user may write: as
    // root the run is made as nobody, since root may write any file.
    ScratchDir dir;
    chmod(dir.path().c_str(), 0777);
    writeInputs(tool, dir);
    for (const std::string& out : tool.outputs) {
      writeFile(dir / out, "old\n");
      chmod((dir / out).c_str(), 0666);
    }
    chmod((dir / tool.outputs.back()).c_str(), 0444);
    std::vector<std::string> args = tool.args;
    std::string bin = tool.binary;
    if (geteuid() == 0) {
      args.insert(args.begin(), {"--reuid=65534", "--regid=65534", "--clear-groups", bin});
      bin = "setpriv";
    }
    Outcome r = runIn(dir, bin, args);
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, "Nelze zapsat vystupni soubor " + tool.outputs.back() + "\n");
    EXPECT_EQ(filesIn(dir.path()), inputsAndOutputs(tool));
    for (const std::string& out : tool.outputs) EXPECT_EQ(readFile(dir / out), "old\n") << out;
  }
}

}  // namespace
