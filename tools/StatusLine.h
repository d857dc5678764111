// StatusLine: the one line a companion keeps on the terminal during a long
// run, saying which step it is in and how far along:
//
//   Rozbor pravidel (45 %), pravidel 363000, cas 0:03
//   Cteni zpravy, nacteno 12.3 MB, cas 0:01
//   Zapis tabulky (80 %), cas 0:04
//
// It is shown only when standard error is a terminal of which the program is
// in the foreground and the output keeps off the screen (a file, or a device
// that is not a terminal; not a pipe, whose reader may print to the same
// screen); then it appears once the run has lasted a second and is redrawn
// at most ten times a second. Anywhere else nothing is written, so the
// streams stay byte for byte what they are without it.
//
// The line is drawn as "\r" TEXT "\x1b[K\r", leaving the cursor at the start
// of the line; erase() clears from the cursor on ("\x1b[K"), so the echo of
// the interrupt key ("^C") stays where the terminal put it. While the line
// may be shown, standard error is a stream that erases the line before each
// message, and the clean-up handler of the signals erases it before its own
// (see Cleanup), so no message is ever drawn over it.
//
// Owns the state of the line (one per process). Steps and counts are set by
// the thread that called start(); the counts may also be set from others,
// which then never draw.
#ifndef VIDLO_TOOLS_STATUSLINE_H
#define VIDLO_TOOLS_STATUSLINE_H

#include <string>

namespace status {

// What the count of a step counts; kNone shows no count, only the share.
enum class Unit { kBytes, kRules, kRows, kNone };

// Whether an output keeps off the screen: outputPath names a file that is
// not a terminal, or is empty and standard output is a file or such a device.
bool keepsOffScreen(const std::string& outputPath);

// Starts the clock and decides whether the line is shown at all (standard
// error a terminal and outputKeepsOff).
void start(bool outputKeepsOff);

// A new step: its name, what it counts, and its whole (0 when unknown: no
// share is shown). name must stay valid (a literal).
void step(const char* name, Unit unit, long long whole);

// The count of the step so far; draws when the line is due.
void progress(long long done);

// Adds done to the count of the step (from any thread; only the one that
// called start draws).
void advance(long long done);

// Removes the line, if one stands, and draws no more until the next step.
// Async-signal-safe.
void erase();

// The line's text for these values, cut to width - 1 columns when width > 0;
// returns its length. Exposed for tests.
int format(const char* name, Unit unit, long long done, long long whole, long long elapsedMs,
           int width, char* buf, int size);

}  // namespace status

#endif  // VIDLO_TOOLS_STATUSLINE_H
