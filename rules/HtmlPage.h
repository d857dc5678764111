// HtmlPage: the self-contained page of -f html (scatter plot of support
// against confidence coloured by lift, beside a sortable, filterable table).
//
// Borrows the rows for the call only.
#ifndef VIDLO_RULES_HTMLPAGE_H
#define VIDLO_RULES_HTMLPAGE_H

#include <string>
#include <vector>

#include "RuleRow.h"

// The whole page for rows already sorted and filtered; title is shown as the
// page's title and heading.
std::string renderHtmlPage(const std::vector<RuleRow>& rows, const std::string& title);

#endif  // VIDLO_RULES_HTMLPAGE_H
