/*
 * Writes the rule report as one HTML page, front to back, into a Sink. The string version runs the
 * same writer over an in-memory stream. The writer takes two column lists from the group flags,
 * one for the visible table's headers and one for the embedded data; the table body is left empty
 * for the page's script to fill. The row source is walked more than once (the common row count,
 * the held-up count with holdout columns, then the data), so it must give the same rows on every
 * pass.
 */
#include "HtmlPage.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "JsonText.h"
#include "PageAssets.h"
#include "StatusLine.h"

namespace {

// text with the five characters that HTML gives a meaning written as
// references.
void putEscapedHtml(Sink& out, const std::string& text) {
  // Both kinds of quote are replaced too, so the result fits inside a quoted attribute as well as
  // between tags. Working byte by byte leaves UTF-8 intact, since no byte of a multi-byte
  // character equals one of these five.
  for (char ch : text) {
    switch (ch) {
      case '&': out.put("&amp;"); break;
      case '<': out.put("&lt;"); break;
      case '>': out.put("&gt;"); break;
      case '"': out.put("&quot;"); break;
      case '\'': out.put("&#39;"); break;
      default: out.put(ch);
    }
  }
}

// Appends one rule as a JSON array without field names. A value is known by its position alone, so
// cols must be the same list, in the same order, as the one written to "fields".
void appendJsonRow(std::string& out, const std::vector<const RuleColumn*>& cols,
                   const RuleRow& r) {
  out += '[';
  for (std::size_t k = 0; k < cols.size(); ++k) {
    const RuleColumn& col = *cols[k];
    if (k > 0) out += ',';
    col.appendJson(out, r, JsonPlace::kScript, JsonInfinity::kOverflow);
  }
  out += ']';
}

// "n = 2201 rows" when every rule counts the same rows (one report), else "".
std::string rowsOfData(const RuleSource& rows) {
  // The phrase starts with a space because it follows the rule count directly, as in "12 rules
  // from 2201 rows of data". It is empty with no rules, and the scan stops at the first rule whose
  // n differs.
  if (rows.size() == 0) return "";
  RuleRow row;
  rows.fill(0, row, false);
  const int64_t n = row.n;
  for (std::size_t i = 1; i < rows.size(); ++i) {
    rows.fill(i, row, false);
    if (row.n != n) return "";
  }
  return " from " + std::to_string(n) + (n == 1 ? " row" : " rows") + " of data";
}

}  // namespace

std::string renderHtmlPage(const std::vector<RuleRow>& rows, const std::string& title,
                           unsigned groups, double heldLevel, bool grouped) {
  char* text = nullptr;
  std::size_t size = 0;
  std::FILE* stream = open_memstream(&text, &size);
  if (stream == nullptr) return std::string();
  {
    // The inner block ends the Sink's life before the stream is closed. text and size may be read
    // only after fclose, which brings both up to date; the buffer is then ours to free.
    Sink out(stream);
    writeHtmlPage(RowVectorSource(rows), title, groups, out, heldLevel, grouped);
  }
  std::fclose(stream);
  std::string page(text, size);
  std::free(text);
  return page;
}

void writeHtmlPage(const RuleSource& rows, const std::string& title, unsigned groups, Sink& out,
                   double heldLevel, bool grouped) {
  const bool holdout = (groups & kHoldoutColumns) != 0;
  std::string level;
  // Formatted once and used twice, in the header sentence and as heldLevel in the data, so that
  // the reader and the script see the same number.
  if (holdout) appendJsonNumber(level, heldLevel, JsonInfinity::kOverflow);
  const std::vector<const RuleColumn*> table = readingColumns(groups);
  const std::vector<const RuleColumn*> data = pageDataColumns(groups);
  out.put("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
         "<meta name=\"generator\" content=\"vidlo-rules\">\n<title>");
  putEscapedHtml(out, title);
  out.put("</title>\n<style>\n");
  out.put(kPageStyle);
  out.put("</style>\n</head>\n<body>\n<header>\n<h1>");
  putEscapedHtml(out, title);
  out.put("</h1>\n<p>");
  out.put(std::to_string(rows.size()));
  out.put(rows.size() == 1 ? " rule" : " rules");
  out.put(rowsOfData(rows));
  // Each optional part opens with its own ". " and leaves its end open; the full stop after the
  // last part is written once, below.
  if (rows.size() != 0) {
    out.put(". Point at a mark to see its rule; click a column header to sort, again to reverse");
  }
  if (holdout) {
    std::size_t held = 0;
    RuleRow r;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      rows.fill(i, r, false);
      // The bound is inclusive, and a NaN p value compares false, so such a rule is not counted.
      held += r.holdout_p_adjusted <= heldLevel;
    }
    out.put(". <span class=\"held-key\" id=\"held-count\">" + std::to_string(held) + " of " +
           std::to_string(rows.size()) +
           "</span> held up on holdout data (holdout_p_adjusted &le; " + level +
           "), marked green");
  }
  out.put(".</p>\n</header>\n<main>\n<section id=\"plot-pane\">\n");
  if (rows.size() == 0) {
    out.put("<p class=\"note\" id=\"no-rules\">No rules to plot: the table is empty.</p>\n");
  } else {
    out.put("<svg id=\"plot\" viewBox=\"0 0 430 400\" "
           "role=\"img\" aria-label=\"support against confidence, one mark per rule, "
           "coloured by lift\"></svg>\n<div id=\"legend\"></div>\n");
  }
  // The glossary: first the counts the table leaves out, then its columns;
  // the rule's two parts need no words.
  out.put("<details>\n<summary>What the columns mean</summary>\n<dl>\n");
  // The first pass goes through the data columns and keeps the kHidden ones; the second goes
  // through the table's columns. Text columns and those with an empty hint are skipped in both.
  for (bool inTable : {false, true}) {
    for (const RuleColumn* col : inTable ? table : data) {
      if (col->value == RuleColumn::kText || col->hint[0] == '\0') continue;
      if (!inTable && col->reading != RuleColumn::kHidden) continue;
      out.put("<dt>");
      out.put(col->name);
      out.put("</dt><dd>");
      putEscapedHtml(out, col->hint);
      out.put("</dd>\n");
    }
  }
  out.put("</dl>\n</details>\n</section>\n<section id=\"table-pane\">\n<div class=\"controls\">\n"
         "<label>Filter <input id=\"filter\" type=\"search\" autocomplete=\"off\" spellcheck=\"false\" "
         "placeholder=\"words in the rule, e.g. Sex=Female\"></label>\n");
  if (holdout)
    out.put("<label><input id=\"held-only\" type=\"checkbox\"> only rules that held up on "
           "holdout data</label>\n");
  out.put("<span id=\"shown\"></span>\n"
         "<span id=\"pager\" hidden><button type=\"button\" id=\"prev\">&lsaquo; previous</button>"
         "<span id=\"range\"></span><button type=\"button\" id=\"next\">next &rsaquo;</button></span>\n"
         "</div>\n<div class=\"scroll\">\n<table id=\"rules\">\n<thead><tr>");
  for (const RuleColumn* col : table) {
    out.put("<th data-col=\"");
    out.put(col->name);
    out.put("\" data-kind=\"");
    out.put(col->pageKind());
    out.put("\" data-first=\"");
    out.put(col->firstSortAscending ? "asc" : "desc");
    out.put("\" class=\"");
    out.put(col->value == RuleColumn::kText ? "text" : "num");
    out.put("\" title=\"");
    putEscapedHtml(out, col->hint);
    out.put("\"><button type=\"button\">");
    // A long name may break after an underscore, so that the columns fit
    // (the holdout ones, whose values are short).
    const bool breakable = std::strlen(col->name) > 10;
    // For example, holdout_p_adjusted may break after "holdout_" and after "p_". An underscore at
    // the very end gets no break.
    for (const char* c = col->name; *c != '\0'; ++c) {
      out.put(*c);
      if (breakable && *c == '_' && c[1] != '\0') out.put("<wbr>");
    }
    out.put("</button></th>");
  }
  out.put("</tr></thead>\n<tbody></tbody>\n</table>\n</div>\n</section>\n</main>\n"
         "<div id=\"tip\" hidden></div>\n"
         "<noscript><p class=\"note\">The table and the plot are drawn by the page's script; "
         "allow scripts to see them.</p></noscript>\n"
         "<script type=\"application/json\" id=\"rule-data\">{\"fields\":[");
  // HTML references are not decoded inside a script element, so the values below are written in
  // the kScript form and not through putEscapedHtml.
  for (std::size_t k = 0; k < data.size(); ++k) {
    if (k > 0) out.put(',');
    out.put('"');
    out.put(data[k]->name);
    out.put('"');
  }
  out.put("],");
  if (holdout) out.put("\"heldLevel\":" + level + ",");
  if (grouped) out.put("\"grouped\":1,");
  out.put("\"rows\":[\n");
  RuleRow row;
  std::string line;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // Reports progress at rows 0, 256, 512 and so on.
    if ((i & 255) == 0) status::progress(static_cast<long long>(i));
    line.clear();
    // The comma goes before every row but the first, as JSON allows none after the last.
    if (i > 0) line += ",\n";
    prefetchAhead(rows, i, 0, rows.size());
    rows.fill(i, row, true);
    appendJsonRow(line, data, row);
    out.put(line);
  }
  out.put("\n]}</script>\n<script>\n");
  // The script comes after the data element, which is therefore already in the document when the
  // script runs.
  out.put(kPageScript);
  out.put("</script>\n</body>\n</html>\n");
}
