// RulesTool: the vidlo-rules program: reads the command line, the report,
// the optional description file and codebook, computes the measures and
// tests of every rule, selects and sorts them, and writes the table.
//
// Owns everything of one run. Every fault writes one message to standard
// error and makes run return -1; then nothing has been written (-o goes to a
// temporary file that is renamed only when complete).
#ifndef VIDLO_RULES_RULESTOOL_H
#define VIDLO_RULES_RULESTOOL_H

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
#include "InputFile.h"

class RulesTool {
 public:
  // Runs the whole program; returns its exit status (0 or -1).
  int run(int argc, char** argv);

  static void printUsage();

 private:
  // Each of these writes its own message on failure and returns false.
  bool parseCommandLine(int argc, char** argv);
  bool loadInputs();
  bool checkOutputDiffers() const;
  // A codebook written for another table would put its levels under the
  // wrong names: every column it lists must carry the same name in the
  // description file.
  bool checkCodebookFits() const;
  bool readRules();
  void computeStatistics();
  bool writeOutput(const std::vector<RuleRow>& shown) const;

  // Joins the items of one side as "NAME=LEVEL & ..."; false with error set
  // when the codebook lacks a level.
  bool describeSide(const std::vector<RuleItem>& items, long line, std::string& out,
                    std::string& error);

  std::string reportPath_ = "-";
  std::string descPath_, codesPath_, outputPath_;
  Format format_ = Format::kText;
  Adjustment adjust_ = Adjustment::kHolm;
  Selection selection_;

  InputFile report_, descFile_, codesFile_;
  Descriptions descriptions_;
  Codebook codebook_;
  std::unique_ptr<RuleLineSplitter> splitter_;  // holds the names of the items
  std::vector<ReportRule> rules_;
  std::vector<std::string> nameTexts_;  // "NAME=" by name index, made when first used
  std::vector<RuleRow> rows_;
  std::vector<RuleItemKeys> keys_;  // filled only for --non-redundant
};

#endif  // VIDLO_RULES_RULESTOOL_H
