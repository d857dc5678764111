// RulesTool: the vidlo-rules program: reads the command line, the report,
// the optional description file and codebook, computes the measures and
// tests of every rule, checks them on the data they came from (--data) and
// on holdout data (--holdout), selects and sorts them, and writes the table.
//
// Owns everything of one run. Every fault writes one message to standard
// error and makes run return -1; then nothing has been written (-o goes to a
// temporary file that is renamed only when complete, see OutputFiles).
// Names and levels are shown through SafeText, the same in every format.
#ifndef VIDLO_RULES_RULESTOOL_H
#define VIDLO_RULES_RULESTOOL_H

#include <cstddef>
#include <memory>
#include <vector>

#include "Codebook.h"
#include "DataCheck.h"
#include "Descriptions.h"
#include "InputFile.h"
#include "RuleRow.h"
#include "RuleSelection.h"
#include "RuleStore.h"
#include "RulesOptions.h"

class RulesTool {
 public:
  // Runs the whole program; returns its exit status (0 or -1).
  int run(int argc, char** argv);

 private:
  // Each of these writes its own message on failure and returns false.
  bool loadInputs();
  bool checkOutputDiffers() const;
  // A codebook written for another table would put its levels under the
  // wrong names: every column it lists must carry the same name in the
  // description file.
  bool checkCodebookFits() const;
  // Fills store_ from the report (then frees its text), keys_ when needed,
  // and check_ when a data file is given.
  bool readRules();
  void computeStatistics();
  bool writeOutput(const RuleSource& shown) const;

  // Makes row from rule i: the measures from the cells, the p values from
  // their logs, the data checks' figures, and the texts (when withText).
  void fillRow(std::size_t i, RuleRow& row, bool withText) const;
  class StoredRules;

  // The optional column groups of this run, and the holdout p value at
  // which the page marks a rule as having held up.
  unsigned columnGroups() const;
  double heldLevel() const;

  RulesOptions options_;

  InputFile report_, descFile_, codesFile_;
  Descriptions descriptions_;
  Codebook codebook_;
  std::unique_ptr<RuleStore> store_;
  std::unique_ptr<DataCheck> check_;  // with --data or --holdout

  std::vector<double> logP_, logAdjusted_;  // natural logs, by rule
  // The rules' items, for --non-redundant and the page's switch.
  bool needKeys() const { return options_.selection.nonRedundant || options_.format == Format::kHtml; }
  RuleItemKeys keys_;  // filled only when needKeys()
  std::vector<bool> redundant_;  // by rule, for the page only
};

#endif  // VIDLO_RULES_RULESTOOL_H
