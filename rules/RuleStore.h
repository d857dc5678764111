// RuleStore: the rules of one report, kept compact for the rest of the run
// (about 40 bytes a rule and 8 an item, against 250 and more as RuleRows
// with their texts): what cannot be computed again from the cells, in
// report order. With a codebook an item keeps its codebook entry, and a rule
// on a level the codebook marks missing is marked; with data items asked for
// (--data, --holdout) each item also keeps its data item (column and code)
// and each rule its report line.
//
// Owns the rules, their items and the texts of names and levels (each made
// once, safe for every format: see SafeText), and the splitter that holds
// the items' names. Borrows the descriptions and the codebook, which must
// outlive it. Read once; afterwards const.
#ifndef VIDLO_RULES_RULESTORE_H
#define VIDLO_RULES_RULESTORE_H

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Codebook.h"
#include "Descriptions.h"
#include "ReportReader.h"
#include "RowSets.h"
#include "RuleLineSplitter.h"
#include "RuleSelection.h"

class RuleStore {
 public:
  struct Rule {
    int64_t rule;  // its number in the report
    uint32_t a, b, c, d;
    uint32_t firstItem;  // the antecedent's items, then the succedent's
    uint32_t anteCount, sukcCount;
    bool missing;  // an item is on a missing value
  };

  // descriptions and codebook may be null (no -p, no -c); withDataItems
  // keeps the data items and lines.
  RuleStore(const Descriptions* descriptions, const Codebook* codebook, bool withDataItems);

  // Reads every rule of a report's text; false with error set (one line
  // naming the report line) on a fault of the report, an item the codebook
  // lacks, or an item whose column a data file could not be told.
  bool read(const std::string& text, std::string& error);

  std::size_t size() const { return rules_.size(); }
  // REQUIRES: i < size() (for all that take i).
  const Rule& rule(std::size_t i) const { return rules_[i]; }
  // Hints that rule i, and (once the rule is in the cache) its items, are
  // read soon: a table written in another order than the report's reaches
  // them out of order.
  void prefetchRule(std::size_t i) const { __builtin_prefetch(&rules_[i]); }
  void prefetchItems(std::size_t i) const {
    const Item* first = items_.data() + rules_[i].firstItem;
    __builtin_prefetch(first);
    __builtin_prefetch(first + rules_[i].anteCount + rules_[i].sukcCount - 1);
  }
  // The report line the rule starts on. REQUIRES: withDataItems.
  long line(std::size_t i) const { return lines_[i]; }
  // The antecedent's and the succedent's texts as the tables show them:
  // "NAME=LEVEL & ..." (the code when there is no codebook).
  void texts(std::size_t i, std::string& ante, std::string& sukc) const;
  // Bytes equal for two rules exactly when their succedents are the same
  // items (in the same order).
  std::string succedentKey(std::size_t i) const;
  // The rules' items as numbers, one to each distinct item, for the checks
  // of redundancy.
  RuleItemKeys keys() const;

  // With data items: the distinct ones of the report, the highest column
  // among them (0 for none), and a rule's sides as indices into them.
  const std::vector<DataItem>& dataItems() const { return dataItems_; }
  int lastDataColumn() const {
    return dataItemIndex_.empty() ? 0 : dataItemIndex_.rbegin()->first.first;
  }
  void dataItemsOf(std::size_t i, std::vector<int>& ante, std::vector<int>& sukc) const;

 private:
  struct Item {
    uint32_t name;  // index into splitter_->names() and nameTexts_
    int32_t value;  // the code, or with a codebook the index of its entry
  };
  // Keeps one rule read from the report; false with error set.
  bool storeRule(ReportRule& rule, std::string& error);
  // Makes out of item, its name's and level's texts on first sight, and
  // sets missing when the codebook marks its level so; column is the
  // item's column as far as it can be told (the report's, else the
  // codebook's for its name; 0 when neither tells it). False with error set
  // when the codebook lacks the column or the level.
  bool storeItem(const RuleItem& item, long line, Item& out, int& column, bool& missing,
                 std::string& error);
  // The data item of a report item in column (from storeItem) and its code,
  // or false with error set when the column is not known (0).
  bool dataItem(const RuleItem& item, int column, long line, int32_t& index, std::string& error);
  void join(std::string& out, uint32_t from, uint32_t count) const;

  const Descriptions* descriptions_;
  const Codebook* codebook_;
  bool withDataItems_;
  std::unique_ptr<RuleLineSplitter> splitter_;

  std::vector<Rule> rules_;
  std::vector<Item> items_;
  std::vector<std::string> nameTexts_;   // "NAME=" by name index, made when first used
  std::vector<std::string> levelTexts_;  // by codebook entry, made when first used

  // With data items: the distinct (column, code) items, the data item of
  // each item (parallel to items_), each rule's line.
  std::vector<DataItem> dataItems_;
  std::map<std::pair<int, int64_t>, int32_t> dataItemIndex_;
  std::vector<int32_t> dataItemOf_;
  std::vector<long> lines_;
};

#endif  // VIDLO_RULES_RULESTORE_H
