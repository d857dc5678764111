#include "Cleanup.h"

#include <unistd.h>

#include <cstring>

namespace cleanup {
namespace {

const int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

char gNames[kMaxFiles][kMaxPath];
volatile std::sig_atomic_t gUsed[kMaxFiles];
int gCount = 0;  // slots in use; touched only with the signals blocked

extern "C" void removeAndExit(int) {
  for (int i = 0; i < kMaxFiles; ++i)
    if (gUsed[i]) unlink(gNames[i]);
  static const char msg[] = "\nProgram byl prerusen. Nic nebylo zapsano.\n";
  ssize_t ignored = write(2, msg, sizeof msg - 1);
  (void)ignored;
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

}  // namespace

void setUpSignals() { std::signal(SIGXFSZ, SIG_IGN); }

Blocker::Blocker() {
  sigset_t block;
  sigemptyset(&block);
  for (int sig : kSignals) sigaddset(&block, sig);
  sigprocmask(SIG_BLOCK, &block, &old_);
}

Blocker::~Blocker() { sigprocmask(SIG_SETMASK, &old_, nullptr); }

int add(const std::string& path) {
  int slot = 0;
  while (gUsed[slot]) ++slot;
  std::memcpy(gNames[slot], path.c_str(), path.size() + 1);
  gUsed[slot] = 1;
  if (gCount++ == 0) setHandlers(removeAndExit);
  return slot;
}

void remove(int slot) {
  if (slot < 0 || !gUsed[slot]) return;
  gUsed[slot] = 0;
  if (--gCount == 0) setHandlers(SIG_DFL);
}

}  // namespace cleanup
