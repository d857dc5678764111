#include "StatusLine.h"

#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <thread>

#include "Cleanup.h"

namespace status {
namespace {

const long long kFirstDrawMs = 1000;  // a run shorter than this shows nothing
const long long kRedrawMs = 100;      // at most ten lines a second

bool active = false;  // the line may be drawn
std::thread::id owner;
long long startMs = 0, nextDrawMs = 0;
const char* stepName = nullptr;
Unit stepUnit = Unit::kRules;
long long stepWhole = 0;
std::atomic<long long> stepDone{0};
volatile std::sig_atomic_t shown = 0;  // a line stands on the terminal

long long nowMs() {
  timespec ts;
#ifdef CLOCK_MONOTONIC_COARSE
  clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
#else
  clock_gettime(CLOCK_MONOTONIC, &ts);
#endif
  return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// A job in the background keeps off the screen.
bool inForeground() { return tcgetpgrp(2) == getpgrp(); }

void writeAll(const char* s, std::size_t n) {
  while (n > 0) {
    ssize_t done = write(2, s, n);
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) return;
    s += done;
    n -= static_cast<std::size_t>(done);
  }
}

void draw(long long now) {
  if (!inForeground()) return;
  int width = 0;
  winsize ws;
  if (ioctl(2, TIOCGWINSZ, &ws) == 0) width = ws.ws_col;
  if (width <= 0) width = 80;
  char line[256];
  line[0] = '\r';
  int n = 1 + format(stepName, stepUnit, stepDone.load(std::memory_order_relaxed), stepWhole,
                     now - startMs, width, line + 1, sizeof line - 8);
  std::memcpy(line + n, "\x1b[K\r", 4);
  // Marked before the write: a signal whose handler runs once the line is
  // on the terminal, but before a flag set after the write, would leave it
  // under the interrupt message. Erasing a line not yet drawn costs nothing.
  shown = 1;
  writeAll(line, static_cast<std::size_t>(n) + 4);
}

// Draws when the line is due, on the thread that started it.
void poll() {
  if (!active || stepName == nullptr || std::this_thread::get_id() != owner) return;
  long long now = nowMs();
  if (now < nextDrawMs) return;
  nextDrawMs = now + kRedrawMs;
  draw(now);
}

// Standard error while the line may stand: each message erases it first.
ssize_t writeMessage(void*, const char* buf, size_t size) {
  erase();
  writeAll(buf, size);
  return static_cast<ssize_t>(size);
}

// "812 B", "1.2 kB", "29.8 GB", as vidlo's line says them.
void formatBytes(long long bytes, char* buf, std::size_t size) {
  static const char* const units[] = {"kB", "MB", "GB", "TB", "PB"};
  if (bytes < 1000) {
    std::snprintf(buf, size, "%lld B", bytes);
    return;
  }
  double value = static_cast<double>(bytes) / 1000.0;
  int unit = 0;
  while (value >= 999.95 && unit < 4) {
    value /= 1000.0;
    ++unit;
  }
  std::snprintf(buf, size, "%.1f %s", value, units[unit]);
}

}  // namespace

bool keepsOffScreen(const std::string& outputPath) {
  struct stat st;
  if (outputPath.empty()) {
    if (fstat(1, &st) != 0) return false;
    return S_ISREG(st.st_mode) || S_ISBLK(st.st_mode) || (S_ISCHR(st.st_mode) && !isatty(1));
  }
  // Not there yet: it will be a new file.
  if (stat(outputPath.c_str(), &st) != 0) return true;
  // A character device may be a terminal; the line keeps off all of them.
  return !S_ISCHR(st.st_mode) && !S_ISFIFO(st.st_mode) && !S_ISSOCK(st.st_mode);
}

void start(bool outputKeepsOff) {
  owner = std::this_thread::get_id();
  startMs = nowMs();
  nextDrawMs = startMs + kFirstDrawMs;
  active = outputKeepsOff && isatty(2);
  if (!active) return;
  cleanup::beforeMessage(erase);
  // Unbuffered, as standard error is: every message goes out at once. Made
  // once per process (a program run again in-process keeps it).
  static std::FILE* messages = nullptr;
  if (messages != nullptr) return;
  cookie_io_functions_t io{};
  io.write = writeMessage;
  messages = fopencookie(nullptr, "w", io);
  if (messages != nullptr) {
    setvbuf(messages, nullptr, _IONBF, 0);
    stderr = messages;
  }
}

void step(const char* name, Unit unit, long long whole) {
  stepName = name;
  stepUnit = unit;
  stepWhole = whole;
  stepDone.store(0, std::memory_order_relaxed);
  progress(0);
}

void progress(long long done) {
  stepDone.store(done, std::memory_order_relaxed);
  poll();
}

void advance(long long done) {
  stepDone.fetch_add(done, std::memory_order_relaxed);
  poll();
}


void erase() {
  if (!shown) return;
  // Cleared after the write, for the same reason: a handler that comes in
  // between erases once more, which is harmless.
  if (inForeground()) writeAll("\x1b[K", 3);
  shown = 0;
}

int format(const char* name, Unit unit, long long done, long long whole, long long elapsedMs,
           int width, char* buf, int size) {
  long long seconds = elapsedMs / 1000;
  char clock[32];
  if (seconds < 3600)
    std::snprintf(clock, sizeof clock, "%lld:%02lld", seconds / 60, seconds % 60);
  else
    std::snprintf(clock, sizeof clock, "%lld:%02lld:%02lld", seconds / 3600, seconds / 60 % 60,
                  seconds % 60);
  // Rounded down, and 100 % only once the whole is done.
  char share[16] = "";
  if (whole > 0) {
    long long percent = done >= whole ? 100 : done * 100 / whole;
    std::snprintf(share, sizeof share, " (%d %%)", static_cast<int>(percent < 0 ? 0 : percent));
  }
  char count[48] = "";
  if (unit == Unit::kBytes) {
    char bytes[32];
    formatBytes(done, bytes, sizeof bytes);
    std::snprintf(count, sizeof count, ", nacteno %s", bytes);
  } else if (unit != Unit::kNone) {
    std::snprintf(count, sizeof count, ", %s %lld", unit == Unit::kRows ? "radku" : "pravidel", done);
  }
  int n = std::snprintf(buf, size, "%s%s%s, cas %s", name, share, count, clock);
  if (n >= size) n = size - 1;
  if (width > 0 && n > width - 1) n = width - 1 > 0 ? width - 1 : 0;
  buf[n] = '\0';
  return n;
}

}  // namespace status
