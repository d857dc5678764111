#include "Cleanup.h"

#include <unistd.h>

#include <cstring>

namespace cleanup {
namespace {

const int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

// A slot holds a temporary file's path (kTemporary), or for an output
// written in place the line the handler says about it (kInPlace).
enum Use { kFree = 0, kTemporary = 1, kInPlace = 2 };
char gNames[kMaxFiles][kMaxPath];
volatile std::sig_atomic_t gUsed[kMaxFiles];
// Which of kSignals the program was started with ignored (a background
// job): those stay ignored whatever happens later.
bool gIgnoredAtStart[sizeof kSignals / sizeof kSignals[0]];
bool gStarted = false;
// Clears what the program keeps on the terminal (its status line) before
// the message; async-signal-safe.
void (*volatile gBeforeMessage)() = nullptr;

void say(const char* text, std::size_t size) {
  ssize_t ignored = write(2, text, size);
  (void)ignored;
}

extern "C" void removeAndExit(int) {
  bool partial = false;
  for (int i = 0; i < kMaxFiles; ++i) {
    if (gUsed[i] == kTemporary) unlink(gNames[i]);
    partial = partial || gUsed[i] == kInPlace;
  }
  // What was written in place may have reached its reader in part; only
  // when nothing was can the run say that nothing was written.
  if (gBeforeMessage != nullptr) gBeforeMessage();
  static const char head[] = "\nProgram byl prerusen.";
  static const char none[] = " Nic nebylo zapsano.";
  say(head, sizeof head - 1);
  if (!partial) say(none, sizeof none - 1);
  for (int i = 0; i < kMaxFiles; ++i)
    if (gUsed[i] == kInPlace) say(gNames[i], std::strlen(gNames[i]));
  say("\n", 1);
  _exit(255);
}

// Gives each of kSignals that was not ignored at the start the handler.
void setHandlers(void (*handler)(int)) {
  for (std::size_t k = 0; k < sizeof kSignals / sizeof kSignals[0]; ++k) {
    if (gIgnoredAtStart[k]) continue;
    struct sigaction now;
    std::memset(&now, 0, sizeof now);
    now.sa_handler = handler;
    sigfillset(&now.sa_mask);  // the handler runs alone
    sigaction(kSignals[k], &now, nullptr);
  }
}

int take(const std::string& text, Use use) {
  int slot = 0;
  while (gUsed[slot]) ++slot;
  std::memcpy(gNames[slot], text.c_str(), text.size() + 1);
  gUsed[slot] = use;
  return slot;
}

}  // namespace

void setUpSignals() {
  std::signal(SIGXFSZ, SIG_IGN);
  Blocker blocked;
  if (!gStarted) {
    for (std::size_t k = 0; k < sizeof kSignals / sizeof kSignals[0]; ++k) {
      struct sigaction before;
      gIgnoredAtStart[k] = sigaction(kSignals[k], nullptr, &before) == 0 &&
                           before.sa_handler == SIG_IGN;
    }
    gStarted = true;
  }
  setHandlers(removeAndExit);
}

void beforeMessage(void (*clear)()) { gBeforeMessage = clear; }

void complete() {
  // Ignoring a signal discards it when it is pending (blocked since the
  // renames began): the run it would have ended is already whole.
  for (std::size_t k = 0; k < sizeof kSignals / sizeof kSignals[0]; ++k)
    std::signal(kSignals[k], SIG_IGN);
}

void releaseSignals() {
  Blocker blocked;
  setHandlers(SIG_DFL);
}

Blocker::Blocker() {
  sigset_t block;
  sigemptyset(&block);
  for (int sig : kSignals) sigaddset(&block, sig);
  sigprocmask(SIG_BLOCK, &block, &old_);
}

Blocker::~Blocker() { sigprocmask(SIG_SETMASK, &old_, nullptr); }

int add(const std::string& path) { return take(path, kTemporary); }

int addInPlace(const std::string& shownName) {
  std::string line = " Soubor " + shownName + " byl zapsan jen zcasti.";
  if (line.size() >= kMaxPath) line = " Vystup byl zapsan jen zcasti.";
  return take(line, kInPlace);
}

void remove(int slot) {
  if (slot < 0 || !gUsed[slot]) return;
  gUsed[slot] = kFree;
}

}  // namespace cleanup
