// RuleColumns: the one table of the columns of a rule, from which every
// output format takes its columns, their order, their values and how each is
// shown.
//
// Each column names a RuleRow field (its value: an integer, a text, a real
// or a flag) and says where it appears: the full formats (csv, tsv, json) carry
// every column in table order; the formats for reading (text, markdown, the
// page's table) show the columns with a reading form, rounded by it; the
// page's embedded data carries the columns marked for it, in table order
// (the flags, which drive the page's switches, travel only there).
// The page also takes from a column the direction of its first sort and the
// hint on its header. A column that belongs to a group appears only when the
// run asks for that group (a group adds columns; it never moves the others).
//
// The table is static and immutable; callers may keep pointers into it.
#ifndef VIDLO_RULES_RULECOLUMNS_H
#define VIDLO_RULES_RULECOLUMNS_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "JsonText.h"
#include "RuleRow.h"

// Sets of optional columns, as bits; kBaseColumns are always present.
// kHoldoutColumns: the rule counted on a holdout data file (--holdout);
// kProductiveColumns: productive_p from the mining data (--data).
enum ColumnGroup : unsigned { kBaseColumns = 0, kHoldoutColumns = 1, kProductiveColumns = 2 };

struct RuleColumn {
  enum Value { kInt, kText, kReal, kFlag };
  // How the formats for reading show the value: not at all, as it is, or
  // rounded. A share is a fraction shown with 4 decimals (a percentage on
  // the page); kP rounds the p value from its log10 (logField).
  enum Reading { kHidden, kAsIs, kShare, kFix3, kFix4, kP };

  const char* name;
  Value value;
  int64_t RuleRow::*intField;
  std::string RuleRow::*textField;
  double RuleRow::*realField;
  bool RuleRow::*flagField;  // kFlag: 1 or 0 in the page's data
  Reading reading;
  double RuleRow::*logField;  // kP only
  bool inFull;  // a column of csv, tsv and json
  bool inPageData;
  bool firstSortAscending;    // the page's first click on the header
  const char* hint;           // the page's header hint and glossary; "" for none
  unsigned group;             // 0, or the one ColumnGroup bit it needs

  // The rounded text of the formats for reading. REQUIRES: reading != kHidden.
  std::string readingText(const RuleRow& row) const;
  // The page script's name of the reading form: int, text, pct, fix3, fix4, p.
  const char* pageKind() const;
  // Appends the full value as JSON (a flag as 1 or 0), for a document or a
  // page's script, with an infinity as asked (see JsonText).
  void appendJson(std::string& out, const RuleRow& row, JsonPlace place,
                  JsonInfinity infinity) const;
};

// Every column of the full formats of the given groups, in table order.
std::vector<const RuleColumn*> fullColumns(unsigned groups);
// The columns of the formats for reading, in table order.
std::vector<const RuleColumn*> readingColumns(unsigned groups);
// The columns of the page's embedded data, in table order.
std::vector<const RuleColumn*> pageDataColumns(unsigned groups);

#endif  // VIDLO_RULES_RULECOLUMNS_H
