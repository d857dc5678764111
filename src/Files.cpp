#include "Files.h"

#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Exit.h"

namespace {

int consoleFd = 0;
char consoleBuf[4096];
std::size_t consolePos = 0;
std::size_t consoleLen = 0;
bool consoleEnded = false;

// SIGINT is held off between a test of the flag and the wait that follows
// it; the wait itself (ppoll) lets it through atomically, so a signal that
// comes between the two still ends the wait.
void holdInterrupt(sigset_t* orig) {
  sigset_t block;
  sigemptyset(&block);
  sigaddset(&block, SIGINT);
  sigprocmask(SIG_BLOCK, &block, orig);
}

// Lets the signal through again (its handler runs now if it is pending) and
// ends the program when it has come.
void releaseInterrupt(const sigset_t* orig) {
  sigprocmask(SIG_SETMASK, orig, nullptr);
  checkInterrupt();
}

}  // namespace

void setConsoleInput(int fd) {
  consoleFd = fd;
  consolePos = consoleLen = 0;
  consoleEnded = false;
}

int readConsoleChar() {
  if (consolePos < consoleLen)
    return static_cast<unsigned char>(consoleBuf[consolePos++]);
  if (consoleEnded) return EOF;
  long got = readInput(consoleFd, consoleBuf, sizeof consoleBuf);
  if (got <= 0) {
    consoleEnded = true;
    return EOF;
  }
  consoleLen = static_cast<std::size_t>(got);
  consolePos = 1;
  return static_cast<unsigned char>(consoleBuf[0]);
}

long readInput(int fd, void* buf, std::size_t bytes) {
  for (;;) {
    sigset_t orig;
    holdInterrupt(&orig);
    if (!interruptRequested) {
      pollfd p{fd, POLLIN, 0};
      // Data, the end of the file and the signal all end the wait. The
      // signal's handler runs when the mask is restored, and the flag is
      // tested again before anything read is used: an interrupt that came
      // with the end of the input is still the interrupt.
      ppoll(&p, 1, nullptr, &orig);
    }
    releaseInterrupt(&orig);
    ssize_t got = read(fd, buf, bytes);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    return static_cast<long>(got);
  }
}

int openInput(const char* path) {
  int fd = open(path, O_RDONLY | O_NONBLOCK);
  if (fd < 0) return -1;
  struct stat st;
  if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    close(fd);
    return -1;
  }
  return fd;
}

FILE* openOutput(const char* path) {
  int fd;
  for (;;) {
    checkInterrupt();
    fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK, 0666);
    struct stat st;
    if (fd >= 0 || errno != ENXIO || stat(path, &st) != 0 || !S_ISFIFO(st.st_mode)) break;
    // A FIFO that nobody reads yet: there is nothing to wait on, so look
    // again shortly; the signal ends the pause at once.
    sigset_t orig;
    holdInterrupt(&orig);
    timespec pause{0, 20 * 1000 * 1000};
    if (!interruptRequested) ppoll(nullptr, 0, &pause, &orig);
    releaseInterrupt(&orig);
  }
  if (fd < 0) return nullptr;
  // From here on a write waits for the reader.
  int flags = fcntl(fd, F_GETFL);
  if (flags != -1) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  FILE* out = fdopen(fd, "w");
  if (out == nullptr) close(fd);
  return out;
}
