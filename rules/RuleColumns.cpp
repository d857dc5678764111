/*
 * Keeps one constant table of column descriptions, picks columns from it by group and purpose, and
 * turns the field a column names into text or JSON. The small builder functions fill in the
 * descriptors, so a row of the table states just what differs between columns. The three list
 * functions filter that table through one template and hand out pointers to its entries, in table
 * order. A writer then calls readingText or appendJson on such an entry for a given RuleRow.
 * Nothing here changes after start-up, so no call order is needed.
 */
#include "RuleColumns.h"

#include <charconv>

#include "NumberFormat.h"
#include "NumberText.h"

namespace {

using C = RuleColumn;

// The braces initialise by position, so this list must follow the order in which RuleColumn
// declares its members. Exactly one of the four field pointers is set, the one that matches the
// Value; readingText and appendJson dereference it without a check.
constexpr C intCol(const char* name, int64_t RuleRow::*field, C::Reading reading, bool page,
                   bool ascending, const char* hint) {
  return {name, C::kInt, field, nullptr, nullptr, nullptr, reading, nullptr, true, page, ascending,
          hint, kBaseColumns};
}
constexpr C textCol(const char* name, std::string RuleRow::*field, const char* hint) {
  return {name, C::kText, nullptr, field, nullptr, nullptr, C::kAsIs, nullptr, true, true, true,
          hint, kBaseColumns};
}
// A column with kP must pass log, because readingText reads the p value through logField; the
// other readings leave it null.
constexpr C realCol(const char* name, double RuleRow::*field, C::Reading reading,
                    double RuleRow::*log, bool page, bool ascending, const char* hint) {
  return {name, C::kReal, nullptr, nullptr, field, nullptr, reading, log, true, page, ascending,
          hint, kBaseColumns};
}
// A flag is hidden from the reading formats and has inFull false, so pageDataColumns is the one
// list that yields it.
constexpr C flagCol(const char* name, bool RuleRow::*field) {
  return {name, C::kFlag, nullptr, nullptr, nullptr, field, C::kHidden, nullptr, false, true, true,
          "", kBaseColumns};
}

// Works on a copy and replaces the kBaseColumns set by the builder, which spares the builders a
// group argument that few columns need.
constexpr C inGroup(C column, unsigned group) {
  column.group = group;
  return column;
}

const C::Reading kHid = C::kHidden;
const bool kAsc = true, kDesc = false;

// The order of the entries is the order of the output columns. Moving one moves it in every format
// that lists it.
const C kColumns[] = {
    intCol("rule", &RuleRow::rule, C::kAsIs, true, kAsc, "place of the rule in the report"),
    textCol("antecedent", &RuleRow::antecedent, "the if-part"),
    textCol("succedent", &RuleRow::succedent, "the then-part"),
    intCol("a", &RuleRow::a, C::kAsIs, true, kDesc, "rows where both parts hold"),
    intCol("b", &RuleRow::b, C::kAsIs, true, kDesc, "rows with the antecedent but not the succedent"),
    intCol("c", &RuleRow::c, C::kAsIs, true, kDesc, "rows with the succedent but not the antecedent"),
    intCol("d", &RuleRow::d, C::kAsIs, true, kDesc, "rows with neither part"),
    intCol("n", &RuleRow::n, kHid, true, kDesc, "rows of the data, a + b + c + d"),
    realCol("antecedent_support", &RuleRow::antecedent_support, kHid, nullptr, true, kDesc, ""),
    realCol("succedent_support", &RuleRow::succedent_support, kHid, nullptr, true, kDesc, ""),
    realCol("support", &RuleRow::support, C::kShare, nullptr, true, kDesc, "a / n"),
    realCol("confidence", &RuleRow::confidence, C::kShare, nullptr, true, kDesc, "a / (a + b)"),
    realCol("lift", &RuleRow::lift, C::kFix3, nullptr, true, kDesc,
            "confidence / ((a + c) / n); 1 means independence"),
    realCol("leverage", &RuleRow::leverage, C::kFix4, nullptr, true, kDesc,
            "support - (a + b) / n * (a + c) / n"),
    realCol("conviction", &RuleRow::conviction, C::kFix3, nullptr, true, kDesc,
            "(1 - (a + c) / n) / (1 - confidence); infinite when confidence is 1"),
    realCol("odds_ratio", &RuleRow::odds_ratio, kHid, nullptr, true, kDesc, ""),
    realCol("p_value", &RuleRow::p_value, C::kP, &RuleRow::log10_p_value, true, kAsc,
            "one-sided Fisher exact test of positive association"),
    realCol("p_adjusted", &RuleRow::p_adjusted, C::kP, &RuleRow::log10_p_adjusted, true, kAsc,
            "p_value adjusted for the number of rules"),
    realCol("zhang", &RuleRow::zhang, kHid, nullptr, true, kDesc, ""),
    realCol("jaccard", &RuleRow::jaccard, kHid, nullptr, true, kDesc, ""),
    realCol("certainty", &RuleRow::certainty, kHid, nullptr, true, kDesc, ""),
    realCol("kulczynski", &RuleRow::kulczynski, kHid, nullptr, true, kDesc, ""),
    // The logs are there for a reader of the csv; the page has the p values.
    realCol("log10_p_value", &RuleRow::log10_p_value, kHid, nullptr, false, kAsc, ""),
    realCol("log10_p_adjusted", &RuleRow::log10_p_adjusted, kHid, nullptr, false, kAsc, ""),
    flagCol("redundant", &RuleRow::redundant),
    flagCol("missing", &RuleRow::missing),
    // Counted again on a holdout data file, and productive_p on the mining
    // data: after every other column, in this order.
    inGroup(intCol("holdout_a", &RuleRow::holdout_a, kHid, true, kDesc, ""), kHoldoutColumns),
    inGroup(intCol("holdout_b", &RuleRow::holdout_b, kHid, true, kDesc, ""), kHoldoutColumns),
    inGroup(intCol("holdout_c", &RuleRow::holdout_c, kHid, true, kDesc, ""), kHoldoutColumns),
    inGroup(intCol("holdout_d", &RuleRow::holdout_d, kHid, true, kDesc, ""), kHoldoutColumns),
    inGroup(realCol("holdout_support", &RuleRow::holdout_support, kHid, nullptr, false, kDesc, ""),
            kHoldoutColumns),
    inGroup(realCol("holdout_confidence", &RuleRow::holdout_confidence, C::kShare, nullptr, true,
                    kDesc, "confidence counted on the holdout data"),
            kHoldoutColumns),
    inGroup(realCol("holdout_lift", &RuleRow::holdout_lift, kHid, nullptr, true, kDesc, ""),
            kHoldoutColumns),
    inGroup(realCol("holdout_p_value", &RuleRow::holdout_p_value, kHid, nullptr, false, kAsc, ""),
            kHoldoutColumns),
    inGroup(realCol("holdout_p_adjusted", &RuleRow::holdout_p_adjusted, C::kP,
                    &RuleRow::log10_holdout_p_adjusted, true, kAsc,
                    "one-sided Fisher p value on the holdout data, adjusted over the rules "
                    "evaluated there"),
            kHoldoutColumns),
    inGroup(realCol("productive_p", &RuleRow::productive_p, C::kP, &RuleRow::log10_productive_p,
                    true, kAsc,
                    "largest p value of the rule against every rule with fewer of its antecedent items, "
                    "the base rate included"),
            kProductiveColumns),
};

// Group 0 needs its own test, since 0 & groups is 0 and would drop the base columns. With groups =
// 1 the holdout columns pass and productive_p does not (2 & 1 is 0); with groups = 3 both do.
template <typename Keep>
std::vector<const RuleColumn*> columnsWhere(unsigned groups, Keep keep) {
  std::vector<const RuleColumn*> out;
  // Taken by reference: the pointers pushed must be to the static entries, not to a loop copy.
  for (const RuleColumn& col : kColumns)
    if ((col.group == 0 || (col.group & groups) != 0) && keep(col)) out.push_back(&col);
  return out;
}

}  // namespace

// The reading form decides first; only a value shown as it is goes on to the choice by type.
// kShare and kFix4 give the same text here and differ only in pageKind.
std::string RuleColumn::readingText(const RuleRow& row) const {
  switch (reading) {
    case kShare:
    case kFix4:
      return roundedNumber(row.*realField, 4);
    case kFix3:
      return roundedNumber(row.*realField, 3);
    case kP:
      // The log still tells apart p values too small for a double, which would be stored as 0.
      return roundedP(row.*logField);
    case kHidden:
    case kAsIs:
      break;
  }
  if (value == kText) return row.*textField;
  if (value == kInt) return std::to_string(row.*intField);
  if (value == kFlag) return row.*flagField ? "1" : "0";
  return shortestDouble(row.*realField);
}

// The reading form names the kind; for kAsIs the value type separates text from int.
const char* RuleColumn::pageKind() const {
  switch (reading) {
    case kShare: return "pct";
    case kFix3: return "fix3";
    case kFix4: return "fix4";
    case kP: return "p";
    case kHidden:
    case kAsIs:
      break;
  }
  return value == kText ? "text" : "int";
}

void RuleColumn::appendJson(std::string& out, const RuleRow& row, JsonPlace place,
                            JsonInfinity infinity) const {
  // Chosen by value type and not by reading, so the JSON carries unrounded numbers. place matters
  // only to a text, infinity only to a real.
  switch (value) {
    case kInt: {
      // The longest int64_t, -9223372036854775808, takes 20 characters, so the conversion cannot
      // run out of room and its error code needs no test. to_chars writes no terminating zero; the
      // length comes from end.ptr.
      char digits[24];
      std::to_chars_result end = std::to_chars(digits, digits + sizeof digits, row.*intField);
      out.append(digits, static_cast<std::size_t>(end.ptr - digits));
      break;
    }
    case kText:
      appendJsonString(out, row.*textField, place);
      break;
    case kReal:
      appendJsonNumber(out, row.*realField, infinity);
      break;
    case kFlag:
      out += row.*flagField ? '1' : '0';
      break;
  }
}

std::vector<const RuleColumn*> fullColumns(unsigned groups) {
  return columnsWhere(groups, [](const RuleColumn& c) { return c.inFull; });
}

std::vector<const RuleColumn*> readingColumns(unsigned groups) {
  return columnsWhere(groups, [](const RuleColumn& c) { return c.reading != RuleColumn::kHidden; });
}

std::vector<const RuleColumn*> pageDataColumns(unsigned groups) {
  return columnsWhere(groups, [](const RuleColumn& c) { return c.inPageData; });
}
