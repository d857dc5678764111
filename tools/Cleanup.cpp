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
int gCount = 0;  // slots in use; touched only with the signals blocked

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
  static const char head[] = "\nProgram byl prerusen.";
  static const char none[] = " Nic nebylo zapsano.";
  say(head, sizeof head - 1);
  if (!partial) say(none, sizeof none - 1);
  for (int i = 0; i < kMaxFiles; ++i)
    if (gUsed[i] == kInPlace) say(gNames[i], std::strlen(gNames[i]));
  say("\n", 1);
  _exit(255);
}

void setHandlers(void (*handler)(int)) {
  for (int sig : kSignals) {
    struct sigaction now, before;
    std::memset(&now, 0, sizeof now);
    now.sa_handler = handler;
    sigfillset(&now.sa_mask);  // the handler runs alone
    sigaction(sig, &now, &before);
    if (before.sa_handler == SIG_IGN) sigaction(sig, &before, nullptr);
  }
}

int take(const std::string& text, Use use) {
  int slot = 0;
  while (gUsed[slot]) ++slot;
  std::memcpy(gNames[slot], text.c_str(), text.size() + 1);
  gUsed[slot] = use;
  if (gCount++ == 0) setHandlers(removeAndExit);
  return slot;
}

}  // namespace

void setUpSignals() { std::signal(SIGXFSZ, SIG_IGN); }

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
  if (--gCount == 0) setHandlers(SIG_DFL);
}

}  // namespace cleanup
