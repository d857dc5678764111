#include "Exit.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include <poll.h>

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

// The registered actions: one per unit that draws or buffers, so a handful
// of slots is plenty; a unit past them would be a programming fault.
const int kMaxActions = 4;
EraseAction eraseActions[kMaxActions];
int eraseCount = 0;
FlushAction flushActions[kMaxActions];
int flushCount = 0;

template <typename Action>
void addAction(Action* table, int* count, Action action) {
  for (int i = 0; i < *count; ++i)
    if (table[i] == action) return;
  if (*count == kMaxActions) std::abort();
  table[(*count)++] = action;
}

// No status line or other drawing stays before a message.
void eraseTerminal() {
  for (int i = 0; i < eraseCount; ++i) eraseActions[i]();
}

// Writes what the units buffer, then the stream's own buffer; false when
// anything written to the report was lost. Every action runs even after a
// failure, so each drops what it cannot save.
bool flushReport() {
  bool ok = true;
  for (int i = 0; i < flushCount; ++i) ok = flushActions[i]() && ok;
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

}  // namespace

void onExitErase(EraseAction action) { addAction(eraseActions, &eraseCount, action); }
void onExitFlush(FlushAction action) { addAction(flushActions, &flushCount, action); }

void failLoadMemory() { fatal(-1, "%s", kMsgNoMemoryLoad); }
void failMemory() { fatal(-1, "%s", kMsgNoMemory); }
void failMemoryStatusZero() { fatal(0, "%s", kMsgNoMemory); }

void fatal(int status, const char* format, ...) {
  eraseTerminal();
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
  eraseTerminal();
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

// Why the handler restarts calls, and where the program waits instead:
// without SA_RESTART every system call that is blocked when the key comes
// fails with EINTR, and stdio's fwrite then loses the block it was writing
// (a report to `less` came out cut, with a write error). With SA_RESTART
// writes simply go on until the reader takes them or goes away, and the run
// ends at its next test of the flag. A restarted call would also never see
// the key, so the program never blocks in one where it may wait without end:
// input is read only once ppoll says it is there (ppoll is interrupted
// whatever the flags), input files are opened without waiting for a FIFO's
// writer, and an output FIFO is opened without waiting for its reader (see
// Files).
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
