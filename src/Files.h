// Files: how the program opens and reads its files and the console without
// a wait the interrupt key could not end.
//
// Owns the console's one input buffer. Callers may rely on:
//  - readConsoleChar() is the only reader of standard input, so answers and
//    the listing pause share one buffer, and a blocking read is woken by the
//    interrupt key;
//  - no call here blocks in a system call that the key cannot end (the
//    handler restarts calls, see installSignalHandlers): every wait is a
//    ppoll that the signal ends, followed by a test of the flag.
#ifndef VIDLO_FILES_H
#define VIDLO_FILES_H

#include <cstddef>
#include <cstdio>

// Next byte of the console input, or EOF at its end. Waits while the console
// has nothing to read; the interrupt key ends the wait (and the program). An
// interrupt that came before the end of the input wins over it.
int readConsoleChar();
// Tests feed the dialogue from another descriptor (default 0).
void setConsoleInput(int fd);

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

#endif
