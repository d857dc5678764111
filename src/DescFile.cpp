#include "DescFile.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <unistd.h>

#include "Exit.h"
#include "Files.h"
#include "Memory.h"


namespace {

const char* const kMsgDescError = "Chyba v souboru s popisy dat\n";

}  // namespace

DescFile::DescFile(char* fileName, int numLines)
    : lines(nullptr), fileName(fileName), numLines(numLines), fp(nullptr) {
  int fd = openInput(this->fileName);
  if (fd >= 0 && (fp = fdopen(fd, "r")) == nullptr) close(fd);
  if (fp == nullptr) fatal(-1, "Nelze otevrit soubor s popisy dat %s\n", this->fileName);
  parse();
}

DescFile::~DescFile() {
  if (lines != nullptr) {
    for (int k = 0; k < numLines; ++k) std::free(lines[k]);
    std::free(lines);
  }
  if (fp != nullptr) std::fclose(fp);
}

void DescFile::parse() {
  if (numLines < 1) numLines = 0;
  lines = static_cast<char**>(allocZeroed(numLines, sizeof(char*)));
  if (lines == nullptr) failLoadMemory();
  // Read in chunks through readInput, so that a FIFO's writer is waited for
  // interruptibly. Only what is needed for the lines is waited for.
  const int fd = fileno(fp);
  const std::uint64_t limit = physicalMemory();
  char chunk[1 << 16];
  std::size_t pos = 0, len = 0;
  bool fileEnded = false;
  for (int k = 0; k < numLines; ++k) {
    std::size_t size = 64, length = 0;
    char* line = static_cast<char*>(allocMem(size));
    if (line == nullptr) failLoadMemory();
    std::uint64_t total = 0;  // bytes of the line but its carriage returns
    // Everything behind a zero byte is invisible wherever the description
    // is written, so it is counted, not kept: a line of zero bytes
    // (/dev/zero) costs no memory until it is too long to be one.
    bool cut = false;
    bool newline = false;
    for (;;) {
      if (pos == len) {
        long got = fileEnded ? 0 : readInput(fd, chunk, sizeof chunk);
        if (got <= 0) {
          fileEnded = true;
          break;
        }
        pos = 0;
        len = static_cast<std::size_t>(got);
      }
      if (cut) {
        const char* from = chunk + pos;
        const void* end = std::memchr(from, '\n', len - pos);
        std::size_t part = end != nullptr ? static_cast<const char*>(end) - from : len - pos;
        total += part;
        pos += part;
        if (total > limit) failLoadMemory();
        if (end == nullptr) continue;
        ++pos;
        newline = true;
        break;
      }
      char c = chunk[pos++];
      if (c == '\n') {
        newline = true;
        break;
      }
      if (c == '\r') continue;  // CR LF line ends read like LF ones
      ++total;
      if (c == '\0') {
        cut = true;
        continue;
      }
      line[length++] = c;
      if (length == size - 1) {
        // A line the machine could not hold is the lack of memory it would
        // become, reported before memory runs out.
        if (size * 2 > limit) failLoadMemory();
        char* grown = static_cast<char*>(reallocMem(line, size * 2));
        if (grown == nullptr) failLoadMemory();
        line = grown;
        size *= 2;
      }
    }
    line[length] = '\0';
    lines[k] = line;
    // Only the last expected line may end with the end of the file.
    if ((!newline && k != numLines - 1) || total == 0) fatal(-1, "%s", kMsgDescError);
  }
  // Nothing after the last expected line is ever used.
  std::fclose(fp);
  fp = nullptr;
}

void DescFile::printLines() {
  for (int k = 0; k < numLines; ++k) {
    if (k % 20 == 0 && k != 0) {
      std::printf("Stisknete enter pro pokracovani ");
      std::fflush(stdout);
      readConsoleChar();  // whatever it is; at the end of input it returns at once
    }
    std::printf("%3d  -  %s\n", k + 1, lines[k]);
  }
}
