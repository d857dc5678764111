// HtmlPage: the rules of a report as one interactive, self-contained web
// page.
//
// The page holds everything inline (style and script, kept as page.css and
// page.js and embedded at build time, the data and the SVG it
// draws); it loads nothing from any network address and works from a local
// file. It shows a scatter plot of support against confidence with one mark
// per rule coloured by lift (the rule appears when the pointer rests on its
// mark), and beside it the table of rules, sortable by any column header and
// filtered by a text box. The rows travel as a JSON array inside the page and
// the script builds the table and the marks from it, which keeps the file
// small and the page quick with tens of thousands of rules.
//
// What callers and tests may rely on, once the script has run:
//  - each rule is one <tr data-rule="K"> in the table body and one SVG mark
//    with data-rule="K" that holds a <title>, K being RuleRow::rule;
//  - the rows start in the order given; the table shows one page of at most
//    500 matching rows (the others have the class "offpage"), and a row's
//    cells are written when the row is first shown;
//  - numeric cells show rounded numbers and carry the full value in data-v
//    (shortest round-trip form; "Infinity" for an infinite value);
//  - every text from the rows and the title is escaped, whatever bytes it
//    holds, and nothing in it can end the embedded data early;
//  - with no rows the page shows a note in place of the plot;
//  - the rule, antecedent and succedent columns stay in view when the table
//    scrolls sideways; grouped, a <tr class="group"> without data-rule
//    heads the rows of each succedent on the page, and sorting keeps the
//    groups in their order.
#ifndef VIDLO_RULES_HTMLPAGE_H
#define VIDLO_RULES_HTMLPAGE_H

#include <string>
#include <vector>

#include "RuleColumns.h"
#include "RuleRow.h"
#include "Sink.h"

// The whole self-contained page for rows already sorted and filtered; the
// table and the embedded data take the columns of the given groups.
// heldLevel: with kHoldoutColumns, the rules whose holdout_p_adjusted is
// at most it are marked as having held up (class "held" on their row and
// mark; the checkbox #held-only keeps only them).
std::string renderHtmlPage(const std::vector<RuleRow>& rows, const std::string& title,
                           unsigned groups = kBaseColumns, double heldLevel = 0.05,
                           bool grouped = false);

// The same page, made rule by rule from rows and written to out, so that
// the page of a large report is never held whole. Write errors are left in
// the stream's error flag.
// grouped: the rows come in runs of one succedent each; the table heads
// each run (<tr class="group">) with the succedent and its base rate and
// sorts within the runs.
void writeHtmlPage(const RuleSource& rows, const std::string& title, unsigned groups, Sink& out,
                   double heldLevel = 0.05, bool grouped = false);

#endif  // VIDLO_RULES_HTMLPAGE_H
