#include "DescFile.h"

#include <cstdlib>

#include <sys/stat.h>

#include "Common.h"

namespace {

const char* const kMsgDescError = "Chyba v souboru s popisy dat\n";


}  // namespace

DescFile::DescFile(char* fileName, int numLines)
    : lines(nullptr), fileName(fileName), numLines(numLines), fp(nullptr) {
  fp = std::fopen(this->fileName, "r");
  struct stat st;
  if (fp != nullptr && (fstat(fileno(fp), &st) != 0 || S_ISDIR(st.st_mode))) {
    std::fclose(fp);
    fp = nullptr;
  }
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
  for (int k = 0; k < numLines; ++k) {
    std::size_t size = 64, length = 0;
    char* line = static_cast<char*>(allocMem(size));
    if (line == nullptr) failLoadMemory();
    int c;
    while ((c = getc(fp)) != EOF && c != '\n') {
      if (c == '\r') continue;  // CR LF line ends read like LF ones
      line[length++] = static_cast<char>(c);
      if (length == size - 1) {
        char* grown = static_cast<char*>(reallocMem(line, size * 2));
        if (grown == nullptr) failLoadMemory();
        line = grown;
        size *= 2;
      }
    }
    line[length] = '\0';
    lines[k] = line;
    // Only the last expected line may end with the end of the file.
    if ((c == EOF && k != numLines - 1) || length == 0) fatal(-1, "%s", kMsgDescError);
  }
  // Nothing after the last expected line is ever read.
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
