// Progress: the one status line that a search keeps on the terminal, so that
// a run of minutes shows that it is working.
//
//   Hotovo antecedentu 12 (37 %), dvojic 1534, pravidel 20345, zapsano 1.2 MB, cas 0:05
//
// The share after the first count is of the antecedent subsets finished or
// pruned away out of all 2^n - 1 of the n antecedent columns, rounded down.
// The subsets come size by size, so when the first subset of size k starts,
// every smaller one is finished or pruned; those of size k count as they
// finish. The pruned ones of a size are thus counted once the next size
// starts: the share never runs ahead of the search, and it never goes back.
//
// It is shown only when standard error is a terminal of which the program
// is in the foreground, and the report goes to a file (not to a terminal,
// where it would mix with the rules, nor to a pipe, whose reader may write
// to the same screen); then it appears once the search has lasted a second
// and is redrawn at most ten times a second. Anywhere else nothing at all is
// written, so the streams stay byte for byte what they are without it.
//
// The line is drawn with a carriage return before and after it, so the
// cursor rests at the start of the line; progressErase() then clears from
// the cursor to the end of the line (ESC [ K). Whatever the terminal itself
// echoed over the line in the meantime (the "^C" of the interrupt key) stays
// where it would have been without the line, and the screen holds exactly
// what it holds today. Blanks instead of ESC [ K could not do that.
//
// Owns the counters of the run, its start time and the state of the line
// (one search per process). The counting calls cost an increment and a
// test; the clock is read only where a call below says so, never more often
// than once per pair, 64 rules or 256 antecedent cells.
#ifndef VIDLO_PROGRESS_H
#define VIDLO_PROGRESS_H

#include <csignal>
#include <cstdio>

struct ProgressCounts {
  long long anteDone;  // antecedent subsets whose every pair is done
  long long pairs;     // pairs of subsets counted
  long long rules;     // rules written
  long long bytes;     // bytes of report written or buffered (read when drawn)
  double anteDecided = 0;  // antecedent subsets finished or pruned (computed when drawn)
  double anteAll = 0;      // all of them, 2^n - 1; 0: not known, no share shown
};

namespace progress_detail {
extern ProgressCounts counts;
extern bool active;           // a line may be drawn: the clock is worth reading
extern int anteSize;          // size of the antecedent subset in hand
extern long long anteInSize;  // finished subsets of that size
void poll();                  // reads the clock; draws when the line is due
}  // namespace progress_detail

// Starts the clock of the search, registers progressErase with Exit (so
// every end of the program removes the line before its message), and
// decides whether the line is shown:
// standard error must be a terminal and report a regular file or a device
// that is not a terminal. REQUIRES: the dialogue is over.
void progressStart(std::FILE* report);

// Removes the line, if one stands on the terminal, and draws no more: at the
// end of the search and before any other message. Async-signal-safe, so a
// signal handler may call it too.
void progressErase();

// The search has n antecedent columns (sets the whole of the share).
void progressAnteColumns(int n);
// An antecedent subset of size elements starts. REQUIRES: sizes never
// decrease during a search (the generators hand subsets out size by size).
inline void progressAnteStarts(int size) {
  if (size != progress_detail::anteSize) {
    progress_detail::anteSize = size;
    progress_detail::anteInSize = 0;
  }
}

// The counters; pair and rule calls may redraw the line. The report's bytes
// are read from the report's buffer when the line is drawn.
inline void progressAnteDone() {
  ++progress_detail::counts.anteDone;
  ++progress_detail::anteInSize;
}
inline void progressPairDone() {
  ++progress_detail::counts.pairs;
  if (progress_detail::active) progress_detail::poll();
}
inline void progressRule() {
  if ((++progress_detail::counts.rules & 63) == 0 && progress_detail::active)
    progress_detail::poll();
}
// n rules written at once: as n calls of progressRule, with one redraw at
// most.
inline void progressRules(int n) {
  long long before = progress_detail::counts.rules;
  progress_detail::counts.rules = before + n;
  if ((before >> 6) != (progress_detail::counts.rules >> 6) && progress_detail::active)
    progress_detail::poll();
}
// Inside a long pair: may redraw the line. It reads the clock, so a loop
// calls it once every few hundred steps, not at every step.
inline void progressTick() {
  if (progress_detail::active) progress_detail::poll();
}

// The line for these counts after elapsedMs, cut to width - 1 columns (so
// that it never wraps) when width > 0; returns its length. Exposed for tests.
int progressFormat(const ProgressCounts& c, long long elapsedMs, int width, char* buf,
                   int size);

// The counts as the line would show them now. Exposed for tests.
ProgressCounts progressNow();

// The antecedent subsets of n columns known to be finished or pruned when
// inSize subsets of size elements have finished: every non-empty subset
// smaller than size, and those. Exposed for tests.
double progressAnteDecided(int n, int size, long long inSize);

#endif
