#include "Common.h"

#include <cassert>
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Progress.h"
#include "ReportWriter.h"

const char* const kMsgNoMemoryLoad = "Nelze alokovat dostatek pameti\n";
const char* const kMsgNoMemory = "Nedostatek pameti\n";
const char* const kMsgWriteError = "Chyba pri zapisu do vystupniho souboru\n";
const char* const kMsgInterrupted =
    "\nProgram byl prerusen. Vysledky nemusi byt kompletni.\n";
const char* const kMsgEndOfInput = "\nNeocekavany konec vstupu\n";

volatile std::sig_atomic_t interruptRequested = 0;

namespace {

FILE* report = nullptr;
void (*fatalHook)(int) = nullptr;

int consoleFd = 0;
char consoleBuf[4096];
std::size_t consolePos = 0;
std::size_t consoleLen = 0;
bool consoleEnded = false;

// Flushes the report; false when anything written to it was lost.
bool flushReport() {
  bool ok = ReportWriter::flush();
  if (report == nullptr) return ok;
  return std::fflush(report) == 0 && !std::ferror(report) && ok;
}

[[noreturn]] void leave(int status) {
  if (fatalHook != nullptr) fatalHook(status);
  std::exit(status);
}

// True when the report goes to a pipe whose reader has gone away.
bool reportReaderGone() {
  if (report == nullptr) return false;
  pollfd p{fileno(report), POLLOUT, 0};
  return poll(&p, 1, 0) == 1 && (p.revents & POLLERR) != 0;
}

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

bool ratioEquals(long long x, long long total, Ratio r) {
  if (r.den <= 0 || total <= 0) return false;
  // r is kept in lowest terms with num <= den <= INT_MAX (see TUI), and x,
  // total fit an int, so neither product overflows.
  return x * r.den == r.num * total;
}

float confidenceOf(FourCellsTable t) {
  if (t.a == 0 && t.b == 0) return -1.0f;
  return static_cast<float>(static_cast<double>(t.a) / (static_cast<double>(t.a) + t.b));
}

float supportOf(FourCellsTable t) {
  long long total = static_cast<long long>(t.a) + t.b + t.c + t.d;
  assert(total > 0);
  return static_cast<float>(static_cast<double>(t.a) / static_cast<double>(total));
}

void failLoadMemory() { fatal(-1, "%s", kMsgNoMemoryLoad); }
void failMemory() { fatal(-1, "%s", kMsgNoMemory); }
void failMemoryStatusZero() { fatal(0, "%s", kMsgNoMemory); }

void fatal(int status, const char* format, ...) {
  progressErase();  // progress: no status line stays before a message
  va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
  if (!flushReport()) {
    std::fputs(kMsgWriteError, stderr);
    status = -1;
  }
  std::fflush(stderr);
  leave(status);
}

void setReportStream(FILE* out) { report = out; }
FILE* reportStream() { return report; }

void failWrite() {
  // The key may have come while the write waited for its reader: then the
  // interrupt was first, and it decides the end.
  if (interruptRequested) endInterrupted();
  report = nullptr;  // nothing more can be saved; do not try again
  fatal(-1, "%s", kMsgWriteError);
}

void checkReport() {
  if (!flushReport()) failWrite();
}

void setFatalHook(void (*hook)(int)) { fatalHook = hook; }

void endInterrupted() {
  interruptRequested = 0;
  progressErase();  // progress: no status line stays before a message
  std::fputs(kMsgInterrupted, stderr);
  // A report that cannot be written is still reported, except when its
  // reader has gone away: the interrupt key ends the rest of a pipeline too
  // (`vidlo ... | grep x`), and the interrupt was first.
  int status = 0;
  if (!flushReport() && !reportReaderGone()) {
    std::fputs(kMsgWriteError, stderr);
    status = -1;
  }
  std::fflush(stderr);
  leave(status);
}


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

// Why the handler restarts calls, and where the program waits instead:
// without SA_RESTART every system call that is blocked when the key comes
// fails with EINTR, and stdio's fwrite then loses the block it was writing
// (a report to `less` came out cut, with a write error). With SA_RESTART
// writes simply go on until the reader takes them or goes away, and the run
// ends at its next test of the flag. A restarted call would also never see
// the key, so the program never blocks in one where it may wait without end:
// input is read only once ppoll says it is there (ppoll is interrupted
// whatever the flags), input files are opened without waiting for a FIFO's
// writer, and an output FIFO is opened without waiting for its reader.
void installSignalHandlers(void (*handler)(int)) {
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, nullptr);
  // A reader that goes away and a file that outgrows the file-size limit
  // must show as write errors, not kill the program.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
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

std::uint64_t physicalMemory() {
  long pages = sysconf(_SC_PHYS_PAGES);
  long pageSize = sysconf(_SC_PAGE_SIZE);
  if (pages <= 0 || pageSize <= 0) return UINT64_MAX;
  return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize);
}

#ifdef VIDLO_FAULT_INJECTION
#include <execinfo.h>
#include <fcntl.h>
#include <new>
namespace {
// VIDLO_FAIL_ALLOC=n makes the n-th allocation of the program fail. When
// VIDLO_FAIL_ALLOC_TRACE names a file, the call stack of that allocation is
// written to it, so a test knows the failure happened and at which site.
bool failThisAllocation() {
  static long countdown = [] {
    const char* v = std::getenv("VIDLO_FAIL_ALLOC");
    return v != nullptr ? std::atol(v) : 0L;
  }();
  if (countdown <= 0) return false;
  if (--countdown != 0) return false;
  if (const char* trace = std::getenv("VIDLO_FAIL_ALLOC_TRACE")) {
    void* frames[64];
    int depth = backtrace(frames, 64);
    int fd = open(trace, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0) {
      backtrace_symbols_fd(frames, depth, fd);
      close(fd);
    }
  }
  return true;
}
}  // namespace
#define FAIL_INJECTED() failThisAllocation()

// The objects made with new (std::nothrow) count as allocations too. The
// memory comes from the ordinary operator new, so delete stays its match.
void* operator new(std::size_t bytes, const std::nothrow_t&) noexcept {
  if (failThisAllocation()) return nullptr;
  try {
    return ::operator new(bytes);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t bytes, const std::nothrow_t&) noexcept {
  if (failThisAllocation()) return nullptr;
  try {
    return ::operator new[](bytes);
  } catch (...) {
    return nullptr;
  }
}
#else
#define FAIL_INJECTED() false
#endif

void* allocMem(std::size_t bytes) {
  if (FAIL_INJECTED()) return nullptr;
  return std::malloc(bytes == 0 ? 1 : bytes);
}

void* allocZeroed(std::size_t count, std::size_t size) {
  if (FAIL_INJECTED()) return nullptr;
  if (count == 0 || size == 0) count = size = 1;
  return std::calloc(count, size);
}

void* reallocMem(void* old, std::size_t bytes) {
  if (FAIL_INJECTED()) return nullptr;
  return std::realloc(old, bytes == 0 ? 1 : bytes);
}
