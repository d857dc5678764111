// Benchmark helper: runs the search of one benchmark shape in-process, the
// way vidlo's main does (the dialogue fed from the answers file, thresholds
// divided by 100 in single precision plus their exact values), writes the
// report to a file and prints how many column pairs were counted. vidlo
// itself prints no such figure.
//
//   vidlo_pairs <data file> <answers file> <report file> [-t]
#include <cstdio>
#include <string>

#include <fcntl.h>
#include <unistd.h>

#include "Common.h"
#include "Files.h"
#include "Parser.h"
#include "TUI.h"
#include "Vidlo.h"

int main(int argc, char** argv) {
  if (argc != 4 && !(argc == 5 && std::string(argv[4]) == "-t")) {
    std::fprintf(stderr, "usage: vidlo_pairs <data> <answers> <report> [-t]\n");
    return 2;
  }
  int showTables = argc == 5 ? 1 : 0;
  int fd = open(argv[2], O_RDONLY);
  FILE* out = std::fopen(argv[3], "w");
  if (fd < 0 || out == nullptr) return 1;
  setConsoleInput(fd);
  // The questions of the dialogue are of no interest here.
  if (std::freopen("/dev/null", "w", stdout) == nullptr) return 1;

  Parser parser(argv[1]);
  TUI tui;
  tui.setCols(parser.getCols());
  Array ante = tui.readCols(0);
  Array sukc = tui.readCols(1);
  Vidlo vidlo(&parser, ante, sukc, out, showTables, nullptr);
  tui.askThresholds(&vidlo);
  vidlo.run();
  std::fclose(out);
  std::fprintf(stderr, "%ld\n", vidlo.getPairsRun());
  return 0;
}
