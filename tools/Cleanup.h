// Cleanup: the temporary files a companion is writing, and the signals that
// would end it while they exist.
//
// From setUpSignals on, SIGINT, SIGTERM and SIGHUP remove every registered
// temporary file, write a line end and "Program byl prerusen. Nic nebylo
// zapsano." (or, for each output registered as written in place, "Soubor
// NAME byl zapsan jen zcasti." in place of the second sentence) and end the
// program with status 255; after complete they are ignored, so that a run
// whose outputs are all in place ends as the complete run it is (status 0).
// Those are the only two endings a signal can give, until releaseSignals.
// Signals the program was started with ignored (a background job) stay
// ignored. The names live in fixed buffers, since the
// handler may use only what is safe in a signal handler. One process-wide
// registry: callers are the OutputFiles of one run, on one thread.
#ifndef VIDLO_TOOLS_CLEANUP_H
#define VIDLO_TOOLS_CLEANUP_H

#include <csignal>
#include <string>

namespace cleanup {

// The most temporary files registered at once.
const int kMaxFiles = 8;
// The longest path a registered name may have, with its terminating NUL.
const std::size_t kMaxPath = 4096;

// At a program's start (again by each OutputFiles): installs the handlers,
// and a file-size limit (SIGXFSZ) shows as the write error it is rather than
// ending the program.
void setUpSignals();

// clear (async-signal-safe) runs in the handler before its message: what
// the program shows on the terminal (a status line) goes first.
void beforeMessage(void (*clear)());

// The outputs are all in place: the signals are ignored from now on, and
// one pending since a Blocker took effect is discarded. REQUIRES: a
// Blocker lives (the one around the renames); the program only ends after.
void complete();

// The signals get their default action again (an ignored one stays
// ignored): for output that cannot be taken back, such as standard output,
// where the interrupt message could not say that nothing was written.
void releaseSignals();

// Blocks the signals that clean up, for as long as it lives, so that a
// file and its registration happen together or not at all.
class Blocker {
 public:
  Blocker();
  ~Blocker();
  Blocker(const Blocker&) = delete;
  Blocker& operator=(const Blocker&) = delete;

 private:
  sigset_t old_;
};

// Registers path in a free slot.
// REQUIRES: signals blocked (a Blocker lives), path shorter than kMaxPath,
// fewer than kMaxFiles registered. Returns the slot.
int add(const std::string& path);

// Registers an output written in place (a FIFO, a device), whose bytes
// cannot be taken back: shownName (already safe to show) is named as
// written in part. REQUIRES as for add. Returns the slot.
int addInPlace(const std::string& shownName);

// Forgets the name of slot (the file was renamed or removed). REQUIRES: a
// Blocker lives.
void remove(int slot);

}  // namespace cleanup

#endif  // VIDLO_TOOLS_CLEANUP_H
