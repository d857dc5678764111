// Test support in one place: a scratch directory, reading, writing and
// listing files, running a real binary with console input, an environment
// and a broken or closed standard output, capturing what it wrote and how
// it ended, and watching a program while it runs (its interrupt handler,
// what it shows on a pseudo-terminal).
//
// One convention for how a program ended: Outcome::status is the exit
// status (0 .. 255) when it exited and -1 when a signal ended it;
// Outcome::signal is that signal's number (0 when it exited).
#ifndef VIDLO_TESTS_TESTSUPPORT_H
#define VIDLO_TESTS_TESTSUPPORT_H

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <set>
#include <string>
#include <vector>

// A fresh directory under $TMPDIR (or /tmp), removed with everything in it
// (whatever its permissions) when the object goes.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }
  std::string operator/(const std::string& name) const { return file(name); }
  void write(const std::string& name, const std::string& content) const;
  // Contents of a file; exists is false (and the result empty) when it is
  // missing.
  std::string read(const std::string& name, bool* exists = nullptr) const;

  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

 private:
  std::string path_;
};

// Whole files by path.
std::string readFile(const std::string& path, bool* exists = nullptr);
void writeFile(const std::string& path, const std::string& text);
bool fileExists(const std::string& path);
// The pieces of s between the separators (one more than there are of them).
std::vector<std::string> splitOn(const std::string& s, char sep);
// The names in a directory, without "." and ".."; empty when it cannot be
// read.
std::set<std::string> filesIn(const std::string& dir);

// The vidlo binary of this build.
extern const char* const kVidloBinary;

struct Invocation {
  std::string binary = kVidloBinary;
  std::vector<std::string> args;  // after the program name
  std::string input;              // standard input
  std::vector<std::string> env;   // NAME=value added to the environment
  std::string workDir;            // where it runs; empty: this directory
  bool closeStdout = false;       // start with standard output closed
  bool brokenPipe = false;        // standard output a pipe nobody reads
  // VIDLO_TEST_WRAPPER's words (a tool such as valgrind) go first.
  bool wrapped = false;
};

struct Outcome {
  std::string out;  // standard output
  std::string err;  // standard error
  int status = -1;  // exit status, or -1 when a signal ended it
  int signal = 0;   // the signal that ended it, or 0
  double seconds = 0;
};

// Replaces this (child) process with the program of the invocation, its
// environment added; for callers that set up the standard streams
// themselves (a pseudo-terminal).
[[noreturn]] void execInvocation(const Invocation& run);
// Waits for pid to end; the Outcome's status, signal and seconds since
// start (out and err left empty).
Outcome waitForExit(pid_t pid, std::chrono::steady_clock::time_point start);

// Runs the invocation with its standard streams in files of the directory
// dir; onStarted (if given) runs in this process while the program lives,
// with its process id.
Outcome runProgram(const Invocation& run, const std::string& dir,
                   const std::function<void(pid_t)>& onStarted = nullptr);
inline Outcome runProgram(const Invocation& run, const ScratchDir& dir,
                          const std::function<void(pid_t)>& onStarted = nullptr) {
  return runProgram(run, dir.path(), onStarted);
}

// Watching a program that runs: whether it catches SIGINT now (from
// /proc), and reading what it shows on a pseudo-terminal.
bool interruptHandlerInstalled(pid_t pid);
// Reads from fd into seen until text is in seen (true), or fd ends or the
// time limit passes first (false); a bound on a broken run only.
bool readUntil(int fd, std::string& seen, const std::string& text,
               std::chrono::milliseconds limit);

// A program on a pseudo-terminal of its own: what it wrote there and how it
// ended (the convention of Outcome).
struct TerminalRun {
  std::string raw;  // everything written to the terminal
  int status = -1;  // exit status, or -1 when a signal ended it
  int signal = 0;   // the signal that ended it, or 0
};
struct OnTerminal {
  pid_t pid = -1;   // -1 when it could not be started
  int master = -1;  // the test's side of the terminal
  std::chrono::steady_clock::time_point start;
};
// Starts run in dir on a new terminal of 24 rows and columns columns (its
// standard output and error, and its controlling terminal), which echoes
// the interrupt key as "^C" and keeps its output queue when the key is
// pressed, so that the screen does not depend on when the test reads.
// setUpInput runs in the child in dir, before the program starts; it gives
// the program its standard input and may _exit to give up.
OnTerminal startOnTerminal(const Invocation& run, const std::string& dir, int columns,
                           const std::function<void()>& setUpInput);
// Reads what the program writes to its terminal until it closes it, then
// waits for its end and closes the terminal. beforeRead runs before each
// wait for output (at least every pollEvery) with what was read so far;
// after giveUp without an end the program is killed (a bound on a broken
// run only).
// REQUIRES: program.pid >= 0.
TerminalRun watchTerminal(const OnTerminal& program, std::chrono::milliseconds pollEvery,
                          std::chrono::milliseconds giveUp,
                          const std::function<void(const std::string& raw)>& beforeRead);
// Types the terminal's interrupt key; false when it could not be written.
bool typeInterruptKey(int master);

// What a terminal shows for the bytes written to it: line feeds, carriage
// returns, printable characters written over the line, and ESC [ K (clear
// to the end of the line). Any other control byte is reported in unknown.
std::vector<std::string> screenOf(const std::string& raw, std::string* unknown);

// Runs binary with args in dir, input on standard input; its standard
// streams are files of dir only while it runs, so that dir afterwards holds
// just what the program left there.
Outcome runIn(const ScratchDir& dir, const std::string& binary,
              const std::vector<std::string>& args, const std::string& input = "");
// Runs binary -h with standard output closed, so that the help cannot be
// written.
Outcome runHelpWithStdoutClosed(const std::string& binary);

#endif
