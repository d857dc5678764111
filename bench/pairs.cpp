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
#include "Run.h"
#include "TUI.h"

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

  TUI tui;
  RunSetup setup;
  setup.dataPath = argv[1];
  setup.out = out;
  setup.showTables = showTables;
  setup.dialogue = &tui;
  long pairs = runSearch(setup);
  std::fclose(out);
  std::fprintf(stderr, "%ld\n", pairs);
  return 0;
}
