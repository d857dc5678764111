#include "Progress.h"

#include <cerrno>
#include <cstring>
#include <ctime>

#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Exit.h"
#include "ReportWriter.h"

namespace progress_detail {
ProgressCounts counts = {0, 0, 0, 0, 0, 0};
bool active = false;
int anteSize = 0;
long long anteInSize = 0;
}  // namespace progress_detail

namespace {

using progress_detail::active;
using progress_detail::counts;

const long long kFirstDrawMs = 1000;  // a run shorter than this shows nothing
const long long kRedrawMs = 100;      // at most ten lines a second

long long startMs = 0;
int anteColumns = 0;
long long nextDrawMs = 0;
volatile std::sig_atomic_t shown = 0;  // a line stands on the terminal

// A coarse clock is a few nanoseconds a read and fine to the few
// milliseconds that matter here.
long long nowMs() {
  timespec ts;
#ifdef CLOCK_MONOTONIC_COARSE
  clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
#else
  clock_gettime(CLOCK_MONOTONIC, &ts);
#endif
  return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// The terminal of standard error shows what this process writes only while
// the process is in its foreground; a job sent to the background keeps off
// the screen.
bool inForeground() { return tcgetpgrp(2) == getpgrp(); }

// Writes all of s to standard error; a failure loses only the line.
void writeAll(const char* s, std::size_t n) {
  while (n > 0) {
    ssize_t done = write(2, s, n);
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) return;
    s += done;
    n -= static_cast<std::size_t>(done);
  }
}

// True when the report cannot share the screen with the line: it goes to a
// file or to a device that is not a terminal. A pipe does not count, as its
// reader may well print on the same terminal.
bool reportKeepsOffTheScreen(std::FILE* report) {
  int fd = report != nullptr ? fileno(report) : -1;
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0) return false;
  return S_ISREG(st.st_mode) || S_ISBLK(st.st_mode) || (S_ISCHR(st.st_mode) && !isatty(fd));
}

// "812 B", "1.2 kB", "29.8 GB".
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

void draw(long long now) {
  // The interrupt key was pressed: its message comes next, and the line must
  // not cover what the terminal echoed for the key.
  if (interruptRequested || !inForeground()) return;
  int width = 0;
  winsize ws;
  if (ioctl(2, TIOCGWINSZ, &ws) == 0) width = ws.ws_col;
  if (width <= 0) width = 80;
  char line[256];
  line[0] = '\r';
  int n = 1 + progressFormat(progressNow(), now - startMs, width, line + 1, sizeof line - 8);
  std::memcpy(line + n, "\x1b[K\r", 4);
  writeAll(line, static_cast<std::size_t>(n) + 4);
  shown = 1;
}

}  // namespace

namespace progress_detail {

void poll() {
  long long now = nowMs();
  if (now < nextDrawMs) return;
  nextDrawMs = now + kRedrawMs;
  draw(now);
}

}  // namespace progress_detail

int progressFormat(const ProgressCounts& c, long long elapsedMs, int width, char* buf,
                   int size) {
  char bytes[32];
  formatBytes(c.bytes, bytes, sizeof bytes);
  long long seconds = elapsedMs / 1000;
  char clock[32];
  if (seconds < 3600)
    std::snprintf(clock, sizeof clock, "%lld:%02lld", seconds / 60, seconds % 60);
  else
    std::snprintf(clock, sizeof clock, "%lld:%02lld:%02lld", seconds / 3600,
                  seconds / 60 % 60, seconds % 60);
  // The share rounded down, so 100 % only when the search is through; it
  // stands by the count it belongs to, where a narrow terminal keeps it.
  char share[16] = "";
  if (c.anteAll > 0) {
    double percent = static_cast<double>(static_cast<int>(100.0 * c.anteDecided / c.anteAll));
    // Beyond 2^53 a double no longer tells every count from its neighbour:
    // there the share stops at 99 % (such a search does not end anyway).
    const double kExact = 9007199254740992.0;  // 2^53
    if ((c.anteDecided < c.anteAll || c.anteAll > kExact) && percent > 99) percent = 99;
    std::snprintf(share, sizeof share, " (%d %%)",
                  percent < 0 ? 0 : percent > 100 ? 100 : static_cast<int>(percent));
  }
  int n = std::snprintf(buf, size, "Hotovo antecedentu %lld%s, dvojic %lld, pravidel %lld, "
                        "zapsano %s, cas %s", c.anteDone, share, c.pairs, c.rules, bytes, clock);
  if (n >= size) n = size - 1;
  if (width > 0 && n > width - 1) n = width - 1 > 0 ? width - 1 : 0;
  buf[n] = '\0';
  return n;
}

double progressAnteDecided(int n, int size, long long inSize) {
  // The sum of C(n, j) for 1 <= j < size, in double precision: n may be far
  // beyond what an integer holds as 2^n, and the share needs no more.
  double below = 0;
  double choose = 1;  // C(n, j)
  for (int j = 1; j < size && j <= n; ++j) {
    choose = choose * (n - j + 1) / j;
    below += choose;
  }
  return below + static_cast<double>(inSize);
}

ProgressCounts progressNow() {
  counts.bytes = static_cast<long long>(ReportWriter::bytes());
  counts.anteDecided =
      progressAnteDecided(anteColumns, progress_detail::anteSize, progress_detail::anteInSize);
  return counts;
}

void progressAnteColumns(int n) {
  anteColumns = n;
  progress_detail::anteSize = 0;
  progress_detail::anteInSize = 0;
  // 2^n - 1 by doubling: no call into the maths library, whose symbols
  // would cost a short run more than the loop.
  double all = 1;
  for (int i = 0; i < n; ++i) all *= 2;
  counts.anteAll = all - 1;
}

void progressStart(std::FILE* report) {
  onExitErase(progressErase);  // no line stays before the message of an end
  counts = ProgressCounts{0, 0, 0, 0, 0, 0};
  startMs = nowMs();
  nextDrawMs = startMs + kFirstDrawMs;
  active = isatty(2) && reportKeepsOffTheScreen(report);
}

void progressErase() {
  active = false;
  if (!shown) return;
  shown = 0;
  if (inForeground()) writeAll("\x1b[K", 3);
}
