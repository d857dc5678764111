// The program: reads the command line, opens the report and hands the run
// to runSearch; the report must have reached its file before the program
// ends with status 0.
//
// main has a file of its own, outside the classes, so that the one list of
// classes (VIDLO_CORE_SOURCES, library vidlo_core) builds the program, the
// tests, the fault build and the fuzz targets alike: in a class's file it
// would clash with the mains of GoogleTest and libFuzzer.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Exit.h"
#include "Files.h"
#include "Run.h"
#include "TUI.h"

namespace {

[[noreturn]] void usage() {
  TUI::printUsage();
  std::fflush(stdout);
  fatal(-1, "%s", "");
}

// A closed standard stream would hand its number to the next file opened
// (the report could then receive the questions). Hold it with /dev/null
// opened for reading: writes to it fail, so a lost report is still noticed.
void holdStandardStreams() {
  for (int fd = 0; fd <= 2; ++fd)
    if (fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
      int held = open("/dev/null", O_RDONLY);
      if (held != fd && held >= 0) close(held);
    }
}

bool sameFile(const char* a, const char* b) {
  struct stat sa, sb;
  if (a == nullptr || b == nullptr) return false;
  if (stat(a, &sa) != 0 || stat(b, &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace

int main(int argc, char** argv) {
  // The dialogue lives until the program ends and is never destroyed; held
  // in static storage it stays reachable to the end, so a leak checker tells
  // it apart from memory that is really lost (the run's own objects are
  // held the same way, see Run).
  static TUI* tui;
  tui = new (std::nothrow) TUI();
  if (tui == nullptr) failMemory();

  // The handler only records the key; every place that waits or runs long
  // looks at the record (see installSignalHandlers for how waits end).
  installSignalHandlers(sighndl);
  holdStandardStreams();

  char* dataPath = nullptr;
  char* outPath = nullptr;
  char* descPath = nullptr;
  int showTables = 0;
  for (int i = 1; i < argc; ++i) {
    char* arg = argv[i];
    if (std::strcmp(arg, "-d") == 0 || std::strcmp(arg, "-o") == 0 ||
        std::strcmp(arg, "-p") == 0) {
      if (i + 1 >= argc) usage();
      char* value = argv[++i];
      if (arg[1] == 'd')
        dataPath = value;
      else if (arg[1] == 'o')
        outPath = value;
      else
        descPath = value;
    } else if (std::strcmp(arg, "-t") == 0) {
      showTables = 1;
    } else {
      usage();  // -h, and every argument not known
    }
  }
  if (dataPath == nullptr) usage();

  FILE* out = stdout;
  if (outPath != nullptr) {
    // Opening the output truncates it: never when it is one of the inputs.
    if (sameFile(outPath, dataPath) || sameFile(outPath, descPath) ||
        (out = openOutput(outPath)) == nullptr)
      fatal(-1, "Nelze otevrit vystupni soubor %s\n", outPath);
    std::setvbuf(out, nullptr, _IOFBF, 1 << 16);
  }
  setReportStream(out);

  RunSetup setup;
  setup.dataPath = dataPath;
  setup.descPath = descPath;
  setup.out = out;
  setup.showTables = showTables;
  setup.dialogue = tui;
  setup.console = true;
  runSearch(setup);

  // The report must have reached its file before the run counts as done.
  checkReport();
  if (out != stdout && std::fclose(out) != 0) {
    failWrite();
  }
  setReportStream(nullptr);
  return 0;
}
