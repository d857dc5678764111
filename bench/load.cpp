// Loading alone: reads and normalises one data file with the engine's
// Parser and prints its rows, columns and the bytes a value takes, so that
// the load can be timed beside cat of the same bytes.
//
//   vidlo_load <data file>
#include <cstdio>

#include "Parser.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: vidlo_load <data file>\n");
    return 2;
  }
  Parser parser(argv[1]);
  parser.parse();
  std::printf("%d rows, %d columns, %d bytes a value\n", parser.getRows(), parser.getCols(),
              parser.getCodeBytes());
  return 0;
}
