// The status line: its text (counters, the share of the antecedent subsets,
// byte units, the clock, the cut at the terminal's width), the share counted
// on a real search with pruned subsets, and the line's erasure before a
// fatal message, in a child process on a pseudo-terminal.
#include <gtest/gtest.h>

#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "Exit.h"
#include "Progress.h"
#include "Run.h"
#include "TestSupport.h"

namespace {

TEST(ProgressFormat, WritesEveryCounterInItsUnit) {
  struct Case {
    ProgressCounts counts;
    long long elapsedMs;
    std::string line;
  };
  const std::vector<Case> cases = {
      {{0, 0, 0, 0}, 1000,
       "Hotovo antecedentu 0, dvojic 0, pravidel 0, zapsano 0 B, cas 0:01"},
      {{12, 1534, 20345, 999}, 59999,
       "Hotovo antecedentu 12, dvojic 1534, pravidel 20345, zapsano 999 B, cas 0:59"},
      {{1, 2, 3, 1000}, 60000,
       "Hotovo antecedentu 1, dvojic 2, pravidel 3, zapsano 1.0 kB, cas 1:00"},
      // 999,950 bytes would round to "1000.0 kB": the next unit instead.
      {{1, 2, 3, 999949}, 0, "Hotovo antecedentu 1, dvojic 2, pravidel 3, zapsano 999.9 kB, cas 0:00"},
      {{1, 2, 3, 999950}, 0, "Hotovo antecedentu 1, dvojic 2, pravidel 3, zapsano 1.0 MB, cas 0:00"},
      {{65535, 4294967296LL, 715776, 29800000000LL}, 115000,
       "Hotovo antecedentu 65535, dvojic 4294967296, pravidel 715776, zapsano 29.8 GB, cas 1:55"},
      {{1, 1, 0, 3000000000000LL}, 3723000,
       "Hotovo antecedentu 1, dvojic 1, pravidel 0, zapsano 3.0 TB, cas 1:02:03"},
      // The share of the antecedent subsets, rounded down: 100 % only at
      // the end, even where 2^n - 1 is beyond what a double tells from its
      // neighbour.
      {{12, 1534, 20345, 999, 37.9, 100}, 59999,
       "Hotovo antecedentu 12 (37 %), dvojic 1534, pravidel 20345, zapsano 999 B, cas 0:59"},
      {{0, 0, 0, 0, 0, 7}, 1000,
       "Hotovo antecedentu 0 (0 %), dvojic 0, pravidel 0, zapsano 0 B, cas 0:01"},
      {{7, 9, 0, 0, 7, 7}, 1000,
       "Hotovo antecedentu 7 (100 %), dvojic 9, pravidel 0, zapsano 0 B, cas 0:01"},
      {{5, 9, 0, 0, 6, 7}, 1000,
       "Hotovo antecedentu 5 (85 %), dvojic 9, pravidel 0, zapsano 0 B, cas 0:01"},
      {{1, 1, 0, 0, 1152921504606846974.0, 1152921504606846975.0}, 1000,
       "Hotovo antecedentu 1 (99 %), dvojic 1, pravidel 0, zapsano 0 B, cas 0:01"},
  };
  for (const Case& c : cases) {
    char buf[256];
    int n = progressFormat(c.counts, c.elapsedMs, 0, buf, sizeof buf);
    EXPECT_EQ(std::string(buf), c.line);
    EXPECT_EQ(n, static_cast<int>(c.line.size())) << c.line;
  }
}

TEST(ProgressFormat, NeverReachesTheLastColumnOfTheTerminal) {
  const ProgressCounts counts = {12, 1534, 20345, 999};
  const std::string full =
      "Hotovo antecedentu 12, dvojic 1534, pravidel 20345, zapsano 999 B, cas 0:59";
  for (int width : {1, 2, 40, static_cast<int>(full.size()), static_cast<int>(full.size()) + 1,
                    200}) {
    char buf[256];
    int n = progressFormat(counts, 59999, width, buf, sizeof buf);
    std::string want = full.substr(0, std::min<std::size_t>(full.size(), width - 1));
    EXPECT_EQ(std::string(buf), want) << width;
    EXPECT_EQ(n, static_cast<int>(want.size())) << width;
  }
  // A buffer smaller than the line holds its beginning.
  char small[11];
  EXPECT_EQ(progressFormat(counts, 59999, 0, small, sizeof small), 10);
  EXPECT_EQ(std::string(small), "Hotovo ant");
}

TEST(ProgressShare, EverySmallerSubsetIsDecidedWhenASizeStarts) {
  struct Case {
    int n, size;
    long long inSize;
    double decided;
  };
  const std::vector<Case> cases = {
      {4, 0, 0, 0},   {4, 1, 0, 0},          {4, 1, 3, 3},
      {4, 2, 0, 4},   {4, 3, 2, 4 + 6 + 2},  {4, 4, 1, 15},
      {1, 1, 1, 1},   {60, 2, 0, 60},        {100, 3, 5, 100 + 4950 + 5},
  };
  for (const Case& c : cases)
    EXPECT_EQ(progressAnteDecided(c.n, c.size, c.inSize), c.decided)
        << c.n << " " << c.size << " " << c.inSize;
}

TEST(ProgressShare, PrunedSubsetsCountOnceTheNextSizeStarts) {
  // Antecedent columns A = B = C and E of ten categories, the succedent S
  // independent of them; at 20 % support each single passes but E (10 %),
  // so AE, BE and CE are pruned, AB, AC and BC pass (25 %), and ABC comes
  // last. When ABC is done, the singles, the pairs (handed out or not) and
  // ABC are decided: 4 + 6 + 1 of 15, while 8 subsets ran.
  std::string data = "Sdileni\n40 5\n";
  for (int r = 0; r < 40; ++r)
    data += std::to_string(r % 2) + " " + std::to_string(r % 2) + " " + std::to_string(r % 2) +
            " " + std::to_string(r % 10) + " " + std::to_string(r / 2 % 2) + "\n";
  ScratchDir dir;
  dir.write("d.dat", data);
  std::string path = dir.file("d.dat");
  int ante[] = {0, 1, 2, 3}, sukc[] = {4};
  RunSetup setup;
  setup.dataPath = &path[0];
  setup.out = std::tmpfile();
  setup.given = RunChoices{Array{ante, 4}, Array{sukc, 1}, 0.0f, 0.2f, Ratio{0, 1}, Ratio{1, 5}};
  progressStart(setup.out);
  EXPECT_EQ(runSearch(setup), 8);
  std::fclose(setup.out);
  ProgressCounts now = progressNow();
  EXPECT_EQ(now.anteDone, 8);
  EXPECT_EQ(now.anteDecided, 11);
  EXPECT_EQ(now.anteAll, 15);
  char line[256];
  progressFormat(now, 0, 0, line, sizeof line);
  EXPECT_EQ(std::string(line).substr(0, 29), "Hotovo antecedentu 8 (73 %), ");
}

[[noreturn]] void exitAtOnce(int status) { _exit(status & 0xff); }

TEST(ProgressErase, ComesBeforeEveryFatalMessage) {
  struct Case {
    const char* message;
    int status;
    void (*end)();
  };
  const std::vector<Case> cases = {
      {kMsgWriteError, 255, [] { fatal(-1, "%s", kMsgWriteError); }},
      {kMsgNoMemory, 0, [] { fatal(0, "%s", kMsgNoMemory); }},
      {kMsgInterrupted, 0, [] {
         interruptRequested = 1;
         checkInterrupt();
       }},
  };
  for (const Case& c : cases) {
    std::fflush(nullptr);
    int master;
    pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // A search of pairs into a file, until the line has been drawn for a
      // while, then the fatal end.
      setFatalHook(exitAtOnce);
      progressStart(std::tmpfile());
      auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(1300);
      while (std::chrono::steady_clock::now() < end) progressPairDone();
      c.end();
      _exit(99);
    }
    std::string raw;
    char buf[4096];
    for (;;) {
      pollfd p{master, POLLIN, 0};
      if (poll(&p, 1, 30000) <= 0) break;
      ssize_t got = read(master, buf, sizeof buf);
      if (got <= 0) break;
      raw.append(buf, got);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    close(master);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == c.status) << c.message;
    // Lines drawn from the start of the line, then cleared from the cursor,
    // then the message (the terminal turns each "\n" into "\r\n").
    std::string message;
    for (const char* m = c.message; *m != '\0'; ++m) message += *m == '\n' ? "\r\n" : std::string(1, *m);
    ASSERT_GE(raw.size(), message.size() + 3) << c.message << raw;
    EXPECT_EQ(raw.substr(raw.size() - message.size() - 3), "\x1b[K" + message) << raw;
    EXPECT_EQ(raw.compare(0, 20, "\rHotovo antecedentu "), 0) << raw;
    EXPECT_EQ(raw.find("\x1b[K\r"), raw.find("\x1b[K")) << raw;
  }
}

}  // namespace
