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

#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "Codebook.h"
#include "Descriptions.h"
#include "PValueAdjust.h"
#include "ReportReader.h"
#include "RowSets.h"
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
  ExtraColumns extraColumns() const;

  // The data item of a report item, or false with error set when its
  // column cannot be told (a description without -p or -c).
  bool dataItem(const RuleItem& item, long line, int& index, std::string& error);
  // Reads a data file for the rules' items and checks its columns and
  // codes against what the report, -p, -c and the mining data say.
  bool readData(const std::string& path, RowSets& data, const RowSets* mining) const;
  // --data: checks every rule's cells on the mining data, then sets each
  // rule's productive_p.
  bool evaluateOnMiningData();
  // --holdout: counts the rules at order on the holdout data, adjusts their
  // p values over exactly them, and drops from order those above
  // --max-holdout-p.
  bool evaluateOnHoldout(std::vector<std::size_t>& order);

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

  // --data, --holdout, --max-holdout-p.
  std::string dataPath_, holdoutPath_;
  bool haveMaxHoldoutP_ = false;
  double maxHoldoutP_ = 0;
  bool haveAlpha_ = false;
  // With a data file: the distinct items of the report, each rule's items
  // as indices into them, the line and cells of each rule for messages, the
  // mining data's figures kept for the holdout check.
  std::vector<DataItem> items_;
  std::map<std::pair<int, int64_t>, int> itemIndex_;
  std::vector<std::vector<int>> ruleAnte_, ruleSukc_;
  std::vector<long> ruleLine_;
  std::unique_ptr<RowSets> mining_;
};

#endif  // VIDLO_RULES_RULESTOOL_H
