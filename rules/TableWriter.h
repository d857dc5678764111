// TableWriter: the table of rules in one of the output formats.
//
// The columns, their order and their rounding come from RuleColumns. csv,
// tsv and json carry every column in full precision (the shared layer's
// shortestDouble; infinity as inf, in JSON as null, like NaN); text (an aligned
// table), markdown and html show the columns for reading, rounded.
// A table without rows still has its header (json: an empty array).
#ifndef VIDLO_RULES_TABLEWRITER_H
#define VIDLO_RULES_TABLEWRITER_H

#include <cstdio>
#include <string>
#include <vector>

#include "RuleColumns.h"
#include "RuleRow.h"

enum class Format { kText, kCsv, kTsv, kJson, kMarkdown, kHtml };

// Parses text|csv|tsv|json|markdown|html.
bool parseFormat(const std::string& text, Format& out);

// Writes the whole output for rows in the given format to out; title names
// the page of the html format; groups (ColumnGroup bits) adds optional
// columns. Write errors are left in out's error flag.
// Each rule is made from rows as it is written (the text table makes each
// twice: once for the widths of the columns, once for its line). With a
// wrapWidth above 0 (a terminal's width), a text table wider than that wraps
// its antecedents between items onto lines of their own; 0 keeps one rule
// a line.
// heldLevel: the page's mark of the rules that held up on holdout data.
// When wrapping is not enough, a header wider than its values goes on two
// lines (split at its first underscore), and then the text table leaves
// out columns, least important first: leverage, conviction, lift, p_value,
// d, c, b, support, a, rule, holdout_confidence, p_adjusted, productive_p
// (never the rule's texts, confidence and holdout_p_adjusted); their names
// go to dropped when it is given.
// grouped: the rows come in runs of one succedent each (--per-succedent);
// the text table and the page head each run with the succedent and its
// base rate, the other formats keep one row a rule.
void writeTable(std::FILE* out, const RuleSource& rows, Format format, const std::string& title,
                unsigned groups = kBaseColumns, std::size_t wrapWidth = 0,
                double heldLevel = 0.05, bool grouped = false,
                std::vector<std::string>* dropped = nullptr);
inline void writeTable(std::FILE* out, const std::vector<RuleRow>& rows, Format format,
                       const std::string& title, unsigned groups = kBaseColumns) {
  writeTable(out, RowVectorSource(rows), format, title, groups);
}

// The line that heads a group of one succedent: "Y=y: base rate 0.3127
// (344 of 1100)", the base rate (a+c)/n rounded as the shares are.
std::string succedentHeading(const RuleRow& row);

#endif  // VIDLO_RULES_TABLEWRITER_H
