#include "TUI.h"

#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "Exit.h"
#include "Files.h"
#include "Memory.h"
#include "Vidlo.h"

const char* const TUI::texts[2] = {"antecedentu", "sukcedentu"};
const char* const TUI::textsProc[2] = {"podporu", "spolehlivost"};

namespace {

const int kLineSize = 512;   // 511 characters and the zero byte
const int kTokenSize = 20;   // 19 characters and the zero byte
const int kListRoom = 16;


bool isDigit(char c) { return c >= '0' && c <= '9'; }

unsigned long long gcd(unsigned long long a, unsigned long long b) {
  while (b != 0) {
    unsigned long long t = a % b;
    a = b;
    b = t;
  }
  return a;
}

// The value of a percentage token as "%f" reads it (digits, at most one dot),
// divided by 100, as a fraction in lowest terms. den is 0 when the fraction
// cannot equal any measure: above 1, or with a denominator beyond any count
// of rows.
Ratio exactFraction(const char* token) {
  unsigned long long num = 0, den = 1;
  bool dot = false;
  for (const char* p = token; *p != '\0'; ++p) {
    if (*p == '.') {
      if (dot) break;
      dot = true;
      continue;
    }
    num = num * 10 + static_cast<unsigned>(*p - '0');  // at most 19 digits
    if (dot) den *= 10;
  }
  unsigned long long g = gcd(num, den);
  num /= g;
  den /= g;
  g = gcd(num, 100);
  num /= g;
  unsigned long long hundred = 100 / g;
  if (den > static_cast<unsigned long long>(INT_MAX) / hundred) return Ratio{0, 0};
  den *= hundred;
  if (num > den) return Ratio{0, 0};
  return Ratio{static_cast<long long>(num), static_cast<long long>(den)};
}

}  // namespace

void TUI::printUsage() {
  std::printf("\nProgram vyhledava asociace v kategorialnich datech.\n");
  std::printf("\nSpusteni: vidlo [parametry]\n");
  std::printf("Parametry:  -d <soubor>  - jmeno datoveho souboru. Je povinny.\n");
  std::printf("            -o <soubor>  - vystupni soubor\n");
  std::printf("            -p <soubor>  - soubor s popisy sloupcu\n");
  std::printf("            -h           - vypise tuto napovedu a konci\n");
  std::printf("            -t           - u nalezenych asociaci vypise i ctyrpolni tabulky\n\n");
}

void TUI::readLine(char* line) {
  std::fflush(stdout);
  int c = readConsoleChar();
  if (c == EOF) fatal(-1, "%s", kMsgEndOfInput);
  int stored = 0;
  while (c != '\n' && c != EOF && stored < kLineSize - 1) {
    line[stored++] = static_cast<char>(c);
    c = readConsoleChar();
  }
  // A line longer than the buffer: the rest of it is dropped, so it never
  // becomes the next answer.
  while (c != '\n' && c != EOF) c = readConsoleChar();
  line[stored] = '\0';
}

Array TUI::readIntArray() {
  // Owned here, so that an end of the input (fatal) that unwinds instead of
  // exiting, as under a test hook, does not lose it.
  std::unique_ptr<char[]> owned(new (std::nothrow) char[kLineSize]);
  char* line = owned.get();
  if (line == nullptr) failMemory();
  readLine(line);
  Array list{static_cast<int*>(allocMem(kListRoom * sizeof(int))), 0};
  if (list.elems == nullptr) failMemory();
  int room = kListRoom;
  const char* p = line;
  for (;;) {
    while (*p != '\0' && !isDigit(*p)) ++p;  // everything else separates numbers
    if (*p == '\0') break;
    char token[kTokenSize];
    int len = 0;
    while (isDigit(*p) && len < kTokenSize - 1) token[len++] = *p++;
    token[len] = '\0';
    long long value = std::atoll(token);  // 19 digits always fit
    if (list.num == room) {
      room *= 2;
      int* grown = static_cast<int*>(reallocMem(list.elems, room * sizeof(int)));
      if (grown == nullptr) failMemory();
      list.elems = grown;
    }
    // Beyond int it is no column either: 0 is out of range like it.
    list.elems[list.num++] = value > INT_MAX ? 0 : static_cast<int>(value);
  }
  return list;
}

Array TUI::readCols(int kind) {
  for (;;) {
    std::printf("Zadejte sloupce %s (1-%d):", texts[kind], cols);
    Array list = readIntArray();
    const char* fault = nullptr;
    if (list.num == 0) {
      fault = "\nMusite zadat alespon jeden sloupec\n";
    } else if (list.num > cols) {
      fault = "\nNemuzete zadat vice sloupcu nez jich je v tabulce\n";
    } else {
      bool outside = false;
      for (int i = 0; i < list.num; ++i) {
        if (list.elems[i] < 1 || list.elems[i] > cols)
          outside = true;
        else
          --list.elems[i];
      }
      if (outside) {
        fault = "\nJedno z cisel je mimo rozsah\n";
      } else {
        for (int i = 0; i < list.num && fault == nullptr; ++i)
          for (int j = i + 1; j < list.num; ++j)
            if (list.elems[i] == list.elems[j]) {
              fault = "\nNektery slpoupec byl zadan vicekrat\n";
              break;
            }
      }
    }
    if (fault == nullptr) return list;
    std::fprintf(stderr, "%s", fault);
    std::free(list.elems);
  }
}

float TUI::readFloat(Threshold kind) {
  std::unique_ptr<char[]> owned(new (std::nothrow) char[kLineSize]);  // as in readIntArray
  char* line = owned.get();
  if (line == nullptr) failMemory();
  for (;;) {
    std::printf("Zadejte minimalni %s nalezenych asociaci (v procentech): ", textsProc[kind]);
    readLine(line);
    const char* p = line;
    while (*p != '\0' && !isDigit(*p) && *p != '.') ++p;
    char token[kTokenSize];
    int len = 0;
    bool digit = false;
    while ((isDigit(*p) || *p == '.') && len < kTokenSize - 1) {
      digit |= isDigit(*p);
      token[len++] = *p++;
    }
    token[len] = '\0';
    float value;
    // A token of dots only is no number, although it holds no wrong character.
    if (len == 0 || !digit || std::sscanf(token, "%f", &value) != 1) {
      std::fprintf(stderr, "\nCislo bylo spatne zadano\n");
      continue;
    }
    if (value > 100.0f || value < 0.0f) {
      std::fprintf(stderr, "\nProcenta mohou byt jen v rozsahu 0-100\n");
      continue;
    }
    lastExact = exactFraction(token);
    return value;
  }
}

void TUI::askThresholds(Vidlo* vidlo) {
  float percent = readFloat(kConfidence);
  vidlo->setMinConfidence(percent / 100.0f);
  vidlo->setMinConfidenceExact(lastExact);
  percent = readFloat(kSupport);
  vidlo->setMinSupport(percent / 100.0f);
  vidlo->setMinSupportExact(lastExact);
}

void sighndl(int) { interruptRequested = 1; }
