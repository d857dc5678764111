// TableWriter: the table of rules in one of the output formats.
//
// csv, tsv and json carry every column in full precision (NumberFormat's
// shortest form; infinity as inf, in JSON as null, like NaN); text (an
// aligned table), markdown and html show the columns a reader needs, rounded.
// A table without rows still has its header (json: an empty array).
#ifndef VIDLO_RULES_TABLEWRITER_H
#define VIDLO_RULES_TABLEWRITER_H

#include <cstdio>
#include <string>
#include <vector>

#include "RuleRow.h"

enum class Format { kText, kCsv, kTsv, kJson, kMarkdown, kHtml };

// Parses text|csv|tsv|json|markdown|html.
bool parseFormat(const std::string& text, Format& out);

// The columns that only some runs have: those of a holdout data file
// (holdout_a .. holdout_p_adjusted) and productive_p of the mining data.
struct ExtraColumns {
  bool holdout = false;
  bool productive = false;
  double heldLevel = 0.05;  // the page marks holdout_p_adjusted at most this
};

// Writes the whole output for rows in the given format to out; title names
// the page of the html format. Write errors are left in out's error flag.
void writeTable(std::FILE* out, const std::vector<RuleRow>& rows, Format format,
                const std::string& title, const ExtraColumns& extra = ExtraColumns());

#endif  // VIDLO_RULES_TABLEWRITER_H
