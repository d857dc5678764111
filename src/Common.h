// Common: the small types every class shares, and the program's few global
// services: the one way out on a fatal condition, the interrupt flag, the
// console input, and the allocation wrappers.
//
// Callers may rely on:
//  - fatal() never returns (except through a test hook) and always writes its
//    message before the report stream is flushed;
//  - the interrupt handler only sets a flag; checkInterrupt() is the single
//    place that turns it into the end of the program;
//  - readConsoleChar() is the only reader of standard input, so answers and
//    the listing pause share one buffer, and a blocking read is woken by the
//    interrupt key;
//  - every allocation of the program goes through allocMem / allocZeroed /
//    reallocMem, which return null on failure (and, in a fault-injection
//    build, on the n-th call).
#ifndef VIDLO_COMMON_H
#define VIDLO_COMMON_H

#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdio>

// A list of ints handed around by value. Copying it copies the pointer; the
// party that allocated elems owns the ints.
struct Array {
  int* elems;
  int num;
};

// One four-fold table: a = antecedent and succedent hold, b = antecedent
// only, c = succedent only, d = neither.
struct FourCellsTable {
  int a;
  int b;
  int c;
  int d;
};

// An exact fraction num/den (den > 0). den == 0 means "no exact value known":
// such a ratio equals nothing.
struct Ratio {
  long long num;
  long long den;
};

// True when x/total equals r exactly (total > 0).
bool ratioEquals(long long x, long long total, Ratio r);

// The two measures of a table, in single precision: the confidence
// a / (a + b) (-1 when a = b = 0) and the support a / (a + b + c + d).
// REQUIRES for supportOf: a + b + c + d > 0.
float confidenceOf(FourCellsTable t);
float supportOf(FourCellsTable t);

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

// The report stream, flushed by every end of the program. Null until main
// has opened it.
void setReportStream(FILE* out);
FILE* reportStream();

// Flushes the report and checks that everything written so far reached its
// file; on failure ends the program with the write error.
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

// Next byte of the console input, or EOF at its end. Waits while the console
// has nothing to read; the interrupt key ends the wait (and the program). An
// interrupt that came before the end of the input wins over it.
int readConsoleChar();
// Tests feed the dialogue from another descriptor (default 0).
void setConsoleInput(int fd);

// Installs the interrupt handler and the dispositions of the signals that
// writing can raise. See Common.cpp for why the handler restarts calls.
void installSignalHandlers(void (*handler)(int));

// Reads up to bytes from an input file into buf, first waiting until the file
// has something to read; the wait ends the program on the interrupt. Returns
// what read(2) returns (0 at the end of the file), never an EINTR failure.
long readInput(int fd, void* buf, std::size_t bytes);
// Opens an input file for reading without waiting for the writer of a FIFO
// (readInput waits for its data instead); -1 when it cannot be opened or is a
// directory.
int openInput(const char* path);
// Opens (creates or truncates) the output file for writing. A FIFO without
// a reader is waited for; the interrupt ends that wait. Null on failure.
FILE* openOutput(const char* path);

// Bytes of memory this machine has: no matrix, title or description line of
// more than that can be loaded, however lazily the system hands out pages.
std::uint64_t physicalMemory();

void* allocMem(std::size_t bytes);
void* allocZeroed(std::size_t count, std::size_t size);
void* reallocMem(void* old, std::size_t bytes);

#endif
