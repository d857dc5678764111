// RulesTool: the vidlo-rules program: reads the command line, the report,
// the optional description file and codebook, computes the measures and
// tests of every rule, selects and sorts them, and writes the table.
//
// Owns everything of one run. Every fault writes one message to standard
// error and makes run return -1; then nothing has been written (-o goes to a
// temporary file that is renamed only when complete).
#ifndef VIDLO_RULES_RULESTOOL_H
#define VIDLO_RULES_RULESTOOL_H

#include <cstdio>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "Codebook.h"
#include "Descriptions.h"
#include "PValueAdjust.h"
#include "ReportReader.h"
#include "RuleRow.h"
#include "RuleSelection.h"
#include "TableWriter.h"
#include "TextFile.h"

class RulesTool {
 public:
  // Runs the whole program; returns its exit status (0 or -1).
  int run(int argc, char** argv);

  // The usage text, to out.
  static void printUsage(std::FILE* out);

 private:
  // Each of these writes its own message on failure and returns false.
  // False also for -h/--help (helpAsked_ set, nothing written).
  bool parseCommandLine(int argc, char** argv);
  // The message and the usage on standard error; returns false.
  bool usageError(const std::string& message) const;
  bool loadInputs();
  bool checkOutputDiffers() const;
  bool readRules();
  void computeStatistics();
  bool writeOutput(const std::vector<RuleRow>& shown) const;

  // Joins the items of one side as "NAME=LEVEL & ..." and sets missing when
  // the codebook marks one of them as a missing value; false with error set
  // when the codebook lacks a level.
  bool describeSide(const std::vector<RuleItem>& items, long line, std::string& out,
                    bool& missing, std::string& error);

  std::string reportPath_ = "-";
  std::string descPath_, codesPath_, outputPath_;
  Format format_ = Format::kText;
  Adjustment adjust_ = Adjustment::kHolm;
  Selection selection_;
  bool keepMissing_ = false;
  bool helpAsked_ = false;

  TextFile report_, descFile_, codesFile_;
  Descriptions descriptions_;
  Codebook codebook_;
  std::unique_ptr<RuleLineSplitter> splitter_;  // holds the names of the items
  std::vector<ReportRule> rules_;
  struct ItemText {
    std::string text;  // "NAME=LEVEL"
    bool missing;      // the level is the column's missing value
  };
  std::unordered_map<uint64_t, ItemText> itemTexts_;  // by name and code
  std::vector<RuleRow> rows_;
  std::vector<RuleItemKeys> keys_;  // filled only for --non-redundant
};

#endif  // VIDLO_RULES_RULESTOOL_H
