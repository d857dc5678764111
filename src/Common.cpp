#include "Common.h"

#include <cassert>
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include <sys/select.h>
#include <unistd.h>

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
  report = nullptr;  // nothing more can be saved; do not try again
  fatal(-1, "%s", kMsgWriteError);
}

void checkReport() {
  if (!flushReport()) failWrite();
}

void setFatalHook(void (*hook)(int)) { fatalHook = hook; }

void endInterrupted() {
  interruptRequested = 0;
  fatal(0, "%s", kMsgInterrupted);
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
  for (;;) {
    // Block the interrupt signal between the flag test and the wait, and let
    // pselect unblock it atomically: a key pressed just before the wait still
    // wakes it.
    sigset_t block, orig;
    sigemptyset(&block);
    sigaddset(&block, SIGINT);
    sigprocmask(SIG_BLOCK, &block, &orig);
    if (interruptRequested) {
      sigprocmask(SIG_SETMASK, &orig, nullptr);
      endInterrupted();
    }
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(consoleFd, &readable);
    int ready = pselect(consoleFd + 1, &readable, nullptr, nullptr, nullptr, &orig);
    sigprocmask(SIG_SETMASK, &orig, nullptr);
    if (ready < 0) {
      if (errno == EINTR) continue;  // the flag is tested at the top
      consoleEnded = true;
      return EOF;
    }
    ssize_t got = read(consoleFd, consoleBuf, sizeof consoleBuf);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      consoleEnded = true;
      return EOF;
    }
    consoleLen = static_cast<std::size_t>(got);
    consolePos = 1;
    return static_cast<unsigned char>(consoleBuf[0]);
  }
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
