// RulesOptions: vidlo-rules' command line: the table of its options (the
// one place an option is named, parsed and explained), what a run was asked
// for, and the usage text made from the table.
//
// Callers may rely on a read that returns kRun having checked every value
// and every pair of options that needs the other; the paths are not opened.
#ifndef VIDLO_RULES_RULESOPTIONS_H
#define VIDLO_RULES_RULESOPTIONS_H

#include <cstdint>
#include <cstdio>
#include <string>

#include "CommandLine.h"
#include "PValueAdjust.h"
#include "RuleSelection.h"
#include "TableWriter.h"

struct RulesOptions {
  std::string reportPath = "-";
  std::string descPath, codesPath;  // -p, -c; empty when not given
  std::string outputPath;           // -o; empty for standard output (also "-o -")
  Format format = Format::kText;
  Adjustment adjust = Adjustment::kHolm;
  Selection selection;
  bool keepMissing = false;
  bool haveSort = false;     // -s given
  int64_t perSuccedent = -1;  // --per-succedent N; -1: every rule
  // --data, --holdout, --max-holdout-p, --alpha.
  std::string dataPath, holdoutPath;
  bool haveMaxHoldoutP = false, haveAlpha = false;
  double maxHoldoutP = 0;
};

// Reads the command line into options. kUsage and kFailed have written
// their message; kUsage asks the caller for the usage text on standard
// error.
commandline::Result readRulesOptions(int argc, char** argv, RulesOptions& options);

// The usage text, to out.
void printRulesUsage(std::FILE* out);

#endif  // VIDLO_RULES_RULESOPTIONS_H
