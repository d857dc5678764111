// Shared pieces of the fuzz targets: surviving the program's fatal ends,
// capturing what it writes to standard output and standard error, and
// handing it a file or a console descriptor holding the fuzz input.
#ifndef VIDLO_FUZZ_SUPPORT_H
#define VIDLO_FUZZ_SUPPORT_H

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

#include "Exit.h"

// Where fatal() jumps back to, and with which status.
extern std::jmp_buf fatalJump;
extern int fatalStatus;

// After this every fatal() longjmps to fatalJump.
void jumpOnFatalExits();

// After this every fatal() throws FatalExit instead, which unwinds the
// frames it leaves (the data reader holds a buffer on its stack).
struct FatalExit {
  int status;
};
void throwOnFatalExits();

// Stops the run with a report when an invariant does not hold.
#define FUZZ_CHECK(cond)                                                       \
  do {                                                                         \
    if (!(cond)) {                                                             \
      std::fprintf(stderr, "invariant failed at %s:%d: %s\n", __FILE__,         \
                   __LINE__, #cond);                                           \
      std::abort();                                                            \
    }                                                                          \
  } while (0)

// Replaces the stdio stream (stdout or stderr) by a memory stream while it
// lives; text() ends the capture and returns what was written. The
// sanitizers write to the descriptor itself, so their reports still show.
class Capture {
 public:
  explicit Capture(FILE*& stream);
  ~Capture();
  std::string text();

 private:
  FILE*& stream_;
  FILE* saved_;
  FILE* mem_;
  char* buf_ = nullptr;
  std::size_t len_ = 0;
  bool done_ = false;
};

// A file of this process holding the given bytes; path() names it.
class FuzzInput {
 public:
  FuzzInput();
  ~FuzzInput();
  void fill(const std::uint8_t* data, std::size_t size);
  const char* path() const { return path_.c_str(); }
  int fd() const { return fd_; }

 private:
  std::string path_;
  int fd_;
};

#endif
