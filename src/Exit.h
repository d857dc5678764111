// Exit: the one way out of the program. It decides the status of every end
// on a failure, holds the interrupt flag, and on each end runs the actions
// the units above it registered: erase what stands on the terminal, flush
// what is buffered for the report.
//
// Knows nothing of the classes that use it: the status line and the report
// buffer register themselves (progressStart, ReportWriter::attach), so no
// include runs from here back up. Owns the table of registered actions, the
// report stream's name (borrowed, never closed here) and the test hook.
//
// Callers may rely on:
//  - fatal() never returns (except through a test hook) and always writes its
//    message before the report is flushed;
//  - a report that cannot be flushed on the way out turns the end into the
//    write error with status -1: a lost report is never a success;
//  - the interrupt handler only sets a flag; checkInterrupt() is the single
//    place that turns it into the end of the program.
#ifndef VIDLO_EXIT_H
#define VIDLO_EXIT_H

#include <csignal>
#include <cstdio>

// Messages shared by several classes.
extern const char* const kMsgNoMemoryLoad;   // "Nelze alokovat dostatek pameti\n"
extern const char* const kMsgNoMemory;       // "Nedostatek pameti\n"
extern const char* const kMsgWriteError;     // "Chyba pri zapisu do vystupniho souboru\n"
extern const char* const kMsgInterrupted;
extern const char* const kMsgEndOfInput;

// Writes the message (a printf format and its arguments) to standard error,
// flushes the report, and ends the program with status. When the report
// cannot be flushed the end is reported as a write error with status -1: a
// lost report is never a success.
[[noreturn]] void fatal(int status, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

// The named fatal outcomes: every end of the program on a failure goes
// through one of these, so each status is decided here once.
//
//   outcome                  message on standard error        status  where
//   failLoadMemory()         "Nelze alokovat dostatek pameti"   -1    loading the data and
//                                                                     description files, and
//                                                                     the objects of main
//   failMemory()             "Nedostatek pameti"                -1    the dialogue, the tables
//                                                                     of a pair, the counting index
//   failMemoryStatusZero()   "Nedostatek pameti"                 0    the pointer vector, the
//                                                                     subset generators, the
//                                                                     search object's lists, the
//                                                                     decoding of a rule
//   failWrite()              "Chyba pri zapisu do vystupniho     -1    the report cannot be
//                             souboru"                                 written
//   endInterrupted()         "\nProgram byl prerusen. ..."        0    the interrupt key
//
// Every message ends with a line end. Faults of input files, the command
// line and the console name their own messages and end with fatal(-1, ...).
[[noreturn]] void failLoadMemory();
[[noreturn]] void failMemory();
[[noreturn]] void failMemoryStatusZero();
[[noreturn]] void failWrite();

// An action run before a message of the end: removes what stands on the
// terminal. Called from the end of the program only, never twice at once;
// it must be async-signal-safe.
typedef void (*EraseAction)();
// An action run on every end after the message: writes what it buffers for
// the report; false when anything was lost.
typedef bool (*FlushAction)();

// Registers an action; registering one already there does nothing. Actions
// run in the order they were first registered. A few slots only: each unit
// that buffers or draws registers one.
void onExitErase(EraseAction action);
void onExitFlush(FlushAction action);

// The report stream, flushed by every end of the program after the flush
// actions (its own stdio buffer holds what was written to it directly).
// Null until main has opened it.
void setReportStream(FILE* out);
FILE* reportStream();

// Runs the flush actions and flushes the report stream, checking that
// everything written so far reached its file; on failure ends the program
// with the write error.
void checkReport();

// Test builds may catch fatal ends: the hook is called with the status
// instead of exit() and must not return (it longjmps or throws).
void setFatalHook(void (*hook)(int status));

// Set by the interrupt handler; read only through checkInterrupt().
extern volatile std::sig_atomic_t interruptRequested;

// When the interrupt key was pressed: writes the interrupt message, flushes
// the report written so far and ends with status 0.
[[noreturn]] void endInterrupted();
inline void checkInterrupt() {
  if (interruptRequested) endInterrupted();
}

// Installs the interrupt handler and the dispositions of the signals that
// writing can raise. See Exit.cpp for why the handler restarts calls.
void installSignalHandlers(void (*handler)(int));

#endif
