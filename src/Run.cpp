#include "Run.h"

#include <cstdlib>
#include <new>

#include "DescFile.h"
#include "Exit.h"
#include "Parser.h"
#include "Progress.h"
#include "TUI.h"
#include "Vidlo.h"

namespace {

// The objects of the current run; see the header for why they are static.
Parser* parser = nullptr;
DescFile* descFile = nullptr;
Vidlo* vidlo = nullptr;
Array askedAnte{nullptr, 0};  // the dialogue's lists, owned here
Array askedSukc{nullptr, 0};

// Frees what the last run left, whether it ended or was cut short.
void releaseRun() {
  delete vidlo;
  vidlo = nullptr;
  delete descFile;
  descFile = nullptr;
  delete parser;
  parser = nullptr;
  std::free(askedAnte.elems);
  std::free(askedSukc.elems);
  askedAnte = askedSukc = Array{nullptr, 0};
}

bool shareAColumn(Array ante, Array sukc) {
  for (int i = 0; i < ante.num; ++i)
    for (int j = 0; j < sukc.num; ++j)
      if (ante.elems[i] == sukc.elems[j]) return true;
  return false;
}

// Asks for the two lists until no column stands in both.
void askColumns(TUI* tui) {
  for (;;) {
    askedAnte = tui->readCols(0);
    askedSukc = tui->readCols(1);
    if (!shareAColumn(askedAnte, askedSukc)) return;
    std::fprintf(stderr, "\nSloupec se nemuze vyskytovat soucasne v antecedentu i sukcedentu\n");
    std::free(askedAnte.elems);
    std::free(askedSukc.elems);
    askedAnte = askedSukc = Array{nullptr, 0};
  }
}

}  // namespace

long runSearch(const RunSetup& setup) {
  releaseRun();
  TUI* tui = setup.dialogue;
  parser = new (std::nothrow) Parser(setup.dataPath);
  if (parser == nullptr) failLoadMemory();
  if (tui != nullptr) tui->setCols(parser->getCols());

  if (setup.descPath != nullptr) {
    descFile = new (std::nothrow) DescFile(setup.descPath, parser->getCols());
    if (descFile == nullptr) failLoadMemory();
    if (tui != nullptr) {
      std::printf("Tabulka ma tyto sloupce:\n");
      descFile->printLines();
    }
  }

  Array ante = setup.given.ante, sukc = setup.given.sukc;
  if (tui != nullptr) {
    askColumns(tui);
    ante = askedAnte;
    sukc = askedSukc;
  }

  vidlo = new (std::nothrow) Vidlo(parser, ante, sukc, setup.out, setup.showTables, descFile);
  if (vidlo == nullptr) failMemoryStatusZero();
  if (tui != nullptr) {
    tui->askThresholds(vidlo);
  } else {
    vidlo->setMinConfidence(setup.given.minConfidence);
    vidlo->setMinConfidenceExact(setup.given.minConfidenceExact);
    vidlo->setMinSupport(setup.given.minSupport);
    vidlo->setMinSupportExact(setup.given.minSupportExact);
  }

  if (setup.console) {
    std::fprintf(stderr, "Cekejte prosim, pocitam...\n");
    progressStart(setup.out);
  }
  vidlo->run();
  if (setup.console) progressErase();  // gone before the run ends
  long pairs = vidlo->getPairsRun();
  releaseRun();
  return pairs;
}
