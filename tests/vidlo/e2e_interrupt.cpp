// The interrupt key, pressed on a real (pseudo-)terminal while the program
// waits for an answer.
#include <gtest/gtest.h>

#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "TestSupport.h"

namespace {

const std::chrono::milliseconds kLimit(5000);  // for a broken run only

struct Case {
  std::string name;
  std::string answers;   // typed before the key
  std::string waitFor;   // the question the key interrupts
};

TEST(Interrupt, KeyWhileAQuestionWaitsEndsTheRunWithStatusZero) {
  const std::vector<Case> cases = {
      {"antecedent question", "", "Zadejte sloupce antecedentu (1-2):"},
      {"succedent question", "1\r", "Zadejte sloupce sukcedentu (1-2):"},
      {"support question", "1\r2\r50\r", "nalezenych asociaci (v procentech): "},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    // Three rows of two columns, which is why the questions offer the range 1-2.
    dir.write("d.dat", "T\n3 2\n1 5\n2 5\n1 7\n");
    int master;
    auto start = std::chrono::steady_clock::now();
    // The child gets the new terminal as its controlling one, so a key written to master reaches
    // it as a signal, not as input.
    pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // _exit leaves the forked copy at once, without running the test framework's exit handlers a
      // second time.
      if (chdir(dir.path().c_str()) != 0) _exit(120);
      Invocation run;
      run.args = {"-d", "d.dat", "-o", "out.txt"};
      execInvocation(run);
    }
    std::string seen;
    ASSERT_TRUE(readUntil(master, seen, "Zadejte sloupce antecedentu (1-2):", kLimit)) << c.name << seen;
    if (!c.answers.empty()) {
      ASSERT_EQ(write(master, c.answers.data(), c.answers.size()), static_cast<ssize_t>(c.answers.size()));
      // The confidence question ends in the same words as the support one, so waitFor would
      // already match there; "podporu" occurs only in the support question.
      std::string last = c.name == "support question" ? "podporu nalezenych asociaci (v procentech): "
                                                      : c.waitFor;
      ASSERT_TRUE(readUntil(master, seen, last, kLimit)) << c.name << seen;
    }
    termios t;
    ASSERT_EQ(tcgetattr(master, &t), 0);
    // The key is taken from the terminal's own settings, not assumed to be Ctrl-C.
    char key = static_cast<char>(t.c_cc[VINTR]);
    ASSERT_EQ(write(master, &key, 1), 1);
    EXPECT_TRUE(readUntil(master, seen, "Program byl prerusen. Vysledky nemusi byt kompletni.", kLimit))
        << c.name << seen;
    Outcome ended = waitForExit(pid, start);
    // Closed only after the exit, since closing master hangs up the terminal and could end the
    // child by SIGHUP.
    close(master);
    EXPECT_EQ(ended.signal, 0) << c.name;
    EXPECT_EQ(ended.status, 0) << c.name;
    // The report must exist, though empty, even when the first question is interrupted.
    bool exists;
    EXPECT_EQ(dir.read("out.txt", &exists), "") << c.name;
    EXPECT_TRUE(exists) << c.name;
  }
}

}  // namespace
