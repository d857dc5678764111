// The interrupt key, pressed on a real (pseudo-)terminal while the program
// waits for an answer.
#include <gtest/gtest.h>

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "RunVidlo.h"

namespace {

// Reads from the terminal until text has appeared or the time is up.
bool readUntil(int fd, std::string& seen, const std::string& text, int millis) {
  // The deadline is fixed once, so many small reads share one time limit instead of each starting
  // a new one.
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(millis);
  // The search covers everything gathered so far, so text left in seen by an earlier call matches
  // at once, without a read.
  while (seen.find(text) == std::string::npos) {
    int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                    end - std::chrono::steady_clock::now()).count());
    if (left <= 0) return false;
    pollfd p{fd, POLLIN, 0};
    // A timeout or an interrupted poll goes back to the top, where the remaining time decides.
    if (poll(&p, 1, left) <= 0) continue;
    char buf[512];
    ssize_t got = read(fd, buf, sizeof buf);
    if (got <= 0) return seen.find(text) != std::string::npos;
    seen.append(buf, got);
  }
  return true;
}

struct Case {
  std::string name;
  std::string answers;   // typed before the key
  std::string waitFor;   // the question the key interrupts
};

TEST(Interrupt, KeyWhileAQuestionWaitsEndsTheRunWithStatusZero) {
  // Answers end in \r, as the Enter key sends it; the terminal's default input mode turns it into
  // a newline.
  const std::vector<Case> cases = {
      {"antecedent question", "", "Zadejte sloupce antecedentu (1-2):"},
      {"succedent question", "1\r", "Zadejte sloupce sukcedentu (1-2):"},
      {"support question", "1\r2\r50\r", "nalezenych asociaci (v procentech): "},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    dir.write("d.dat", "T\n3 2\n1 5\n2 5\n1 7\n");
    int master;
    // The child gets the new terminal as its controlling one, so the interrupt character written
    // to master reaches it as SIGINT.
    pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // _exit keeps the forked copy of the test from running exit handlers or flushing inherited
      // buffers; 120 and 121 show which step failed.
      if (chdir(dir.path().c_str()) != 0) _exit(120);
      execl(VIDLO_BINARY, VIDLO_BINARY, "-d", "d.dat", "-o", "out.txt", static_cast<char*>(nullptr));
      _exit(121);
    }
    std::string seen;
    ASSERT_TRUE(readUntil(master, seen, "Zadejte sloupce antecedentu (1-2):", 5000)) << c.name << seen;
    if (!c.answers.empty()) {
      ASSERT_EQ(write(master, c.answers.data(), c.answers.size()), static_cast<ssize_t>(c.answers.size()));
      // The confidence question ends in the same words as waitFor, so only the longer text with
      // "podporu" proves that the support question is showing.
      std::string last = c.name == "support question" ? "podporu nalezenych asociaci (v procentech): "
                                                      : c.waitFor;
      ASSERT_TRUE(readUntil(master, seen, last, 5000)) << c.name << seen;
    }
    termios t;
    ASSERT_EQ(tcgetattr(master, &t), 0);
    char key = static_cast<char>(t.c_cc[VINTR]);
    ASSERT_EQ(write(master, &key, 1), 1);
    EXPECT_TRUE(readUntil(master, seen, "Program byl prerusen. Vysledky nemusi byt kompletni.", 5000))
        << c.name << seen;
    int status = 0;
    waitpid(pid, &status, 0);
    close(master);
    EXPECT_TRUE(WIFEXITED(status)) << c.name;
    EXPECT_EQ(WEXITSTATUS(status), 0) << c.name;
    // The key comes before the last answer, so the report must exist but hold nothing.
    bool exists;
    EXPECT_EQ(dir.read("out.txt", &exists), "") << c.name;
    EXPECT_TRUE(exists) << c.name;
  }
}

}  // namespace
