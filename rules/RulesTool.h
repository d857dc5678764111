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

#include <cstdint>
#include <cstdio>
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
#include "RulesOptions.h"
#include "RuleRow.h"
#include "RuleSelection.h"
#include "TableWriter.h"
#include "InputFile.h"

class RulesTool {
 public:
  // Runs the whole program; returns its exit status (0 or -1).
  int run(int argc, char** argv);

 private:
  // The rules of the report, compact (about 40 bytes a rule and 8 an item,
  // against 250 and more as RuleRows with their texts): what cannot be
  // computed again from the cells. In report order.
  struct StoredRule {
    int64_t rule;
    uint32_t a, b, c, d;
    uint32_t firstItem;  // into items_: the antecedent's items, then the succedent's
    uint32_t anteCount, sukcCount;
    bool missing;        // an item is on a missing value
  };
  struct StoredItem {
    uint32_t name;  // index into splitter_->names() and nameTexts_
    int32_t value;  // the code, or with a codebook the index of its entry
  };

  // Each of these writes its own message on failure and returns false.
  bool loadInputs();
  bool checkOutputDiffers() const;
  // A codebook written for another table would put its levels under the
  // wrong names: every column it lists must carry the same name in the
  // description file.
  bool checkCodebookFits() const;
  bool readRules();
  // keys_ from the stored items (after the report's text is freed, so that
  // the two never take memory at once).
  void makeKeys();
  void computeStatistics();
  bool writeOutput(const RuleSource& shown) const;

  // Makes out of item, its name's and level's texts on first sight, and
  // sets missing when the codebook marks its level so; false with error set
  // when the codebook lacks the column or the level.
  bool storeItem(const RuleItem& item, long line, StoredItem& out, bool& missing,
                 std::string& error);
  // Keeps one rule read from the report in stored_; false with error set.
  bool storeRule(ReportRule& rule, std::string& error);
  // Makes row from stored_[i]: the measures from the cells, the p values
  // from their logs, and the texts (when withText) from the items.
  void fillRow(std::size_t i, RuleRow& row, bool withText) const;
  class StoredRules;

  // The data item of a report item (its column and code), or false with
  // error set when its column cannot be told.
  bool dataItem(const RuleItem& item, long line, int32_t& index, std::string& error);
  // Rule i's antecedent and succedent as data items.
  void dataItemsOf(std::size_t i, std::vector<int>& ante, std::vector<int>& sukc) const;
  // Reads a data file for the rules' items and checks its columns and
  // codes against what the report, -p, -c and the mining data say.
  bool readData(const std::string& path, RowSets& data, const RowSets* mining) const;
  // --data: checks every rule's cells on the mining data, then sets each
  // rule's productive p.
  bool evaluateOnMiningData();
  // --holdout: counts the rules at order on the holdout data, adjusts their
  // p values over exactly them, and drops from order those above
  // --max-holdout-p.
  bool evaluateOnHoldout(std::vector<std::size_t>& order);
  // The optional column groups of this run, and the holdout p value at
  // which the page marks a rule as having held up.
  unsigned columnGroups() const;
  double heldLevel() const;

  RulesOptions options_;

  InputFile report_, descFile_, codesFile_;
  Descriptions descriptions_;
  Codebook codebook_;
  std::unique_ptr<RuleLineSplitter> splitter_;  // holds the names of the items

  std::vector<StoredRule> stored_;
  std::vector<StoredItem> items_;
  std::vector<std::string> nameTexts_;   // "NAME=" by name index, made when first used
  std::vector<std::string> levelTexts_;  // by codebook entry, made when first used
  std::vector<double> logP_, logAdjusted_;  // natural logs, by rule
  // The rules' items, for --non-redundant and the page's switch.
  bool needKeys() const { return options_.selection.nonRedundant || options_.format == Format::kHtml; }
  RuleItemKeys keys_;  // filled only when needKeys(), once the report's text is gone
  std::vector<bool> redundant_;     // by rule, for the page only

  // With a data file: the distinct (column, code) items of the report, the
  // data item of each stored item (parallel to items_), each rule's line.
  std::vector<DataItem> dataItems_;
  std::map<std::pair<int, int64_t>, int32_t> dataItemIndex_;
  std::vector<int32_t> dataItemOf_;
  std::vector<long> lines_;
  std::unique_ptr<RowSets> mining_;  // kept for the holdout file's ranges
  std::vector<double> productiveLogP_;  // by rule, with --data
  // By rule, with --holdout (only those evaluated are set).
  struct HoldoutCells {
    uint32_t a = 0, b = 0, c = 0, d = 0;
    double logP = 0, logAdjusted = 0;
  };
  std::vector<HoldoutCells> holdout_;
  int64_t holdoutRows_ = 0;
};

#endif  // VIDLO_RULES_RULESTOOL_H
