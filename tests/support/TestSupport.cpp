/*
 * Runs a program in a forked child and gathers what it wrote and how it ended, along two paths.
 * runProgram connects the child to files in a directory and reads them back after the end;
 * startOnTerminal gives it a pseudo-terminal, which watchTerminal then drains. Both children
 * finish in execInvocation and both parents reap through waitForExit, so a pid must be waited for
 * once only. screenOf turns the raw terminal bytes into lines of text, and the file helpers serve
 * the runs and the scratch directory.
 */
#include "TestSupport.h"

#include <algorithm>
#include <cerrno>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

const char* const kVidloBinary = VIDLO_BINARY;

ScratchDir::ScratchDir() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base != nullptr ? base : "/tmp") + "/vidlo-test-XXXXXX";
  // mkdtemp overwrites the X's in place, so it needs a writable, terminated copy of the pattern.
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  if (mkdtemp(buf.data()) == nullptr) std::abort();
  path_ = buf.data();
}

ScratchDir::~ScratchDir() {
  // Permissions come first: rm cannot empty a directory that a test has made unwritable.
  std::string cmd = "chmod -R u+rwx '" + path_ + "' 2>/dev/null; rm -rf '" + path_ + "'";
  if (std::system(cmd.c_str()) != 0) {
  }
}

void ScratchDir::write(const std::string& name, const std::string& content) const {
  writeFile(file(name), content);
}

std::string ScratchDir::read(const std::string& name, bool* exists) const {
  return readFile(file(name), exists);
}

std::string readFile(const std::string& path, bool* exists) {
  std::ifstream f(path, std::ios::binary);
  // Taken before reading, so an empty file still counts as existing.
  if (exists != nullptr) *exists = f.good();
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

void writeFile(const std::string& path, const std::string& text) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f << text;
}

bool fileExists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

std::set<std::string> filesIn(const std::string& dir) {
  std::set<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      std::string n = e->d_name;
      if (n != "." && n != "..") names.insert(n);
    }
    closedir(d);
  }
  return names;
}

void execInvocation(const Invocation& run) {
  // The program starts as from an interactive shell, whatever ran the
  // tests: a job started in the background by a script (a CI runner) has
  // SIGINT and SIGQUIT ignored, and an ignored signal stays ignored across
  // exec, so the interrupt tests would see a program that never ends on it.
  for (int sig : {SIGINT, SIGQUIT, SIGTERM, SIGHUP}) signal(sig, SIG_DFL);
  // The signal mask also survives exec; a blocked SIGINT would stay pending and never reach the
  // program.
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  // putenv keeps the pointer instead of copying, so run must live until exec. These entries go in
  // before the wrapper is looked up and can therefore set it.
  for (const std::string& e : run.env) putenv(const_cast<char*>(e.c_str()));
  std::vector<std::string> words;
  if (run.wrapped) {
    if (const char* w = std::getenv("VIDLO_TEST_WRAPPER")) {
      std::istringstream in(w);
      for (std::string word; in >> word;) words.push_back(word);
    }
  }
  words.push_back(run.binary);
  for (const std::string& a : run.args) words.push_back(a);
  // The pointers are taken only once words is complete, since a growing vector moves its strings
  // and would leave them dangling.
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(&word[0]);
  argv.push_back(nullptr);
  // Returns only on failure. A name without a slash is searched for in PATH.
  execvp(argv[0], argv.data());
  // _exit skips the exit handlers and stdio buffers inherited from the test process; 127 is the
  // shell's status for a command not found.
  _exit(127);
}

Outcome waitForExit(pid_t pid, std::chrono::steady_clock::time_point start) {
  Outcome r;
  int st = 0;
  waitpid(pid, &st, 0);
  r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // Only one of the two tests holds for an ended child, and the other field keeps its default:
  // exit 3 gives status 3 and signal 0, death by SIGINT gives -1 and 2.
  if (WIFEXITED(st)) r.status = WEXITSTATUS(st);
  if (WIFSIGNALED(st)) r.signal = WTERMSIG(st);
  return r;
}

Outcome runProgram(const Invocation& run, const std::string& dir,
                   const std::function<void(pid_t)>& onStarted) {
  // The child opens these after its chdir, so with a workDir set, dir has to be an absolute path.
  std::string in = dir + "/.stdin", out = dir + "/.stdout", err = dir + "/.stderr";
  writeFile(in, run.input);
  int pipefd[2] = {-1, -1};
  // The reader is gone before the child starts, so before its first write:
  // closed after the fork, a slow parent left it there for the child's
  // first writes, which then succeeded.
  if (run.brokenPipe && pipe(pipefd) != 0) std::abort();
  if (run.brokenPipe) close(pipefd[0]);
  auto start = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    if (!run.workDir.empty() && chdir(run.workDir.c_str()) != 0) _exit(120);
    int fd = open(in.c_str(), O_RDONLY);
    dup2(fd, 0);
    close(fd);
    fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(fd, 1);
    close(fd);
    fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(fd, 2);
    close(fd);
    // Closed only after the output file was created, so the parent still finds an empty file to
    // read.
    if (run.closeStdout) close(1);
    if (run.brokenPipe) {
      // Replaces the output file by the pipe without a reader: a write raises SIGPIPE, or fails
      // with EPIPE where that signal is ignored.
      dup2(pipefd[1], 1);
      close(pipefd[1]);
    }
    execInvocation(run);
  }
  if (run.brokenPipe) close(pipefd[1]);
  // Called before the wait, so pid still belongs to this child even if it has already ended.
  if (onStarted) onStarted(pid);
  Outcome r = waitForExit(pid, start);
  r.out = readFile(out);
  r.err = readFile(err);
  unlink(in.c_str());
  unlink(out.c_str());
  unlink(err.c_str());
  return r;
}

Outcome runIn(const ScratchDir& dir, const std::string& binary,
              const std::vector<std::string>& args, const std::string& input) {
  Invocation run;
  run.binary = binary;
  run.args = args;
  run.input = input;
  run.workDir = dir.path();
  return runProgram(run, dir);
}

Outcome runHelpWithStdoutClosed(const std::string& binary) {
  ScratchDir dir;
  Invocation run;
  run.binary = binary;
  run.args = {"-h"};
  run.closeStdout = true;
  run.workDir = dir.path();
  return runProgram(run, dir);
}

// SigCgt is a hexadecimal mask with signal n at bit n-1. For SIGINT (2), a mask of 4002 shifted
// right by 1 is 2001, whose lowest bit is 1: caught. A process that is gone has no status file and
// gives false.
bool interruptHandlerInstalled(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("SigCgt:", 0) == 0)
      return (std::stoull(line.substr(7), nullptr, 16) >> (SIGINT - 1)) & 1;
  return false;
}

bool readUntil(int fd, std::string& seen, const std::string& text,
               std::chrono::milliseconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  // Text already in seen from an earlier call succeeds without reading.
  while (seen.find(text) == std::string::npos) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    pollfd p{fd, POLLIN, 0};
    // Short waits bring the loop back to the deadline test while the program is silent.
    if (poll(&p, 1, 100) <= 0) continue;
    char buf[4096];
    ssize_t got = read(fd, buf, sizeof buf);
    if (got <= 0) return false;
    seen.append(buf, static_cast<std::size_t>(got));
  }
  return true;
}

OnTerminal startOnTerminal(const Invocation& run, const std::string& dir, int columns,
                           const std::function<void()>& setUpInput) {
  winsize ws{};
  ws.ws_row = 24;
  ws.ws_col = static_cast<unsigned short>(columns);
  OnTerminal program;
  program.start = std::chrono::steady_clock::now();
  program.pid = forkpty(&program.master, nullptr, nullptr, &ws);
  if (program.pid == 0) {
    // Set in the child before setUpInput and exec, so the program has these modes from its first
    // byte. ISIG makes the typed key a signal.
    termios t;
    tcgetattr(1, &t);
    t.c_lflag |= ECHO | ECHOCTL | ISIG | NOFLSH;
    tcsetattr(1, TCSANOW, &t);
    if (chdir(dir.c_str()) != 0) _exit(120);
    if (setUpInput) setUpInput();
    execInvocation(run);
  }
  return program;
}

TerminalRun watchTerminal(const OnTerminal& program, std::chrono::milliseconds pollEvery,
                          std::chrono::milliseconds giveUp,
                          const std::function<void(const std::string& raw)>& beforeRead) {
  TerminalRun run;
  auto deadline = std::chrono::steady_clock::now() + giveUp;
  for (;;) {
    if (beforeRead) beforeRead(run.raw);
    pollfd p{program.master, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(pollEvery.count())) <= 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        // Leaving the loop still leads to waitForExit, which reaps the killed child and reports
        // status -1 with SIGKILL.
        kill(program.pid, SIGKILL);
        break;
      }
      continue;
    }
    char buf[4096];
    ssize_t got = read(program.master, buf, sizeof buf);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;  // EIO: the program has closed the terminal
    run.raw.append(buf, static_cast<std::size_t>(got));
  }
  // The master stays open until the child has ended; closing it earlier would hang up the terminal
  // and could end the program by SIGHUP.
  Outcome ended = waitForExit(program.pid, program.start);
  close(program.master);
  run.status = ended.status;
  run.signal = ended.signal;
  return run;
}

bool typeInterruptKey(int master) {
  termios t;
  tcgetattr(master, &t);
  // The key is looked up in the terminal's current settings, and writing it to the master acts as
  // typing it.
  char key = static_cast<char>(t.c_cc[VINTR]);
  return write(master, &key, 1) == 1;
}

// A line feed keeps the column, as on a raw terminal: "ab\rc" shows "cb", while "ab\nc" shows "ab"
// and then "c" under column 2. unknown must not be null if raw may hold other control bytes.
std::vector<std::string> screenOf(const std::string& raw, std::string* unknown) {
  std::vector<std::string> lines(1);
  std::size_t row = 0, col = 0;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    char ch = raw[i];
    if (ch == '\n') {
      if (++row == lines.size()) lines.emplace_back();
    } else if (ch == '\r') {
      col = 0;
    } else if (raw.compare(i, 3, "\x1b[K") == 0) {
      // The cursor may stand beyond the end of the line; min keeps the clearing from lengthening
      // it.
      lines[row].resize(std::min(lines[row].size(), col));
      // The loop's own step passes the third byte of the sequence.
      i += 2;
    } else if (static_cast<unsigned char>(ch) < 32 || ch == 127) {
      *unknown += raw.substr(i, 4);
    } else {
      // Pads with spaces when a line feed left the cursor to the right of a shorter line.
      if (lines[row].size() <= col) lines[row].resize(col + 1, ' ');
      lines[row][col++] = ch;
    }
  }
  return lines;
}

// Empty pieces are kept: "a,,b" gives "a", "" and "b", and an empty s gives one empty piece.
std::vector<std::string> splitOn(const std::string& s, char sep) {
  std::vector<std::string> parts;
  std::size_t start = 0, at;
  while ((at = s.find(sep, start)) != std::string::npos) {
    parts.push_back(s.substr(start, at - start));
    start = at + 1;
  }
  // After a trailing separator start equals the size, which substr accepts, giving an empty last
  // piece.
  parts.push_back(s.substr(start));
  return parts;
}
