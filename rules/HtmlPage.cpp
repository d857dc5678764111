#include "HtmlPage.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "PageAssets.h"

namespace {

void appendEscapedHtml(std::string& out, const std::string& text) {
  for (char ch : text) {
    switch (ch) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += ch;
    }
  }
}

// A JSON string that is also safe inside <script>: no '<' (so no "</script"
// and no "<!--"), no raw control characters, no U+2028 or U+2029.
void appendJsonString(std::string& out, const std::string& text) {
  out += '"';
  for (std::size_t i = 0; i < text.size(); ++i) {
    unsigned char ch = static_cast<unsigned char>(text[i]);
    if (ch == '"') {
      out += "\\\"";
    } else if (ch == '\\') {
      out += "\\\\";
    } else if (ch < 0x20 || ch == 0x7f || ch == '<' || ch == '>' || ch == '&') {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", ch);
      out += buf;
    } else if (ch == 0xe2 && i + 2 < text.size() && text[i + 1] == '\x80' &&
               (text[i + 2] == '\xa8' || text[i + 2] == '\xa9')) {
      out += text[i + 2] == '\xa8' ? "\\u2028" : "\\u2029";
      i += 2;
    } else {
      out += static_cast<char>(ch);
    }
  }
  out += '"';
}

// The shortest form that reads back to the same double; JSON has no
// infinity, and 1e999 is the number that every JSON reader turns into one.
void appendJsonNumber(std::string& out, double value) {
  if (std::isnan(value)) {
    out += "null";
  } else if (std::isinf(value)) {
    out += value > 0 ? "1e999" : "-1e999";
  } else {
    char buf[32];
    auto res = std::to_chars(buf, buf + sizeof buf, value);
    out.append(buf, res.ptr);
  }
}

void appendJsonRow(std::string& out, const std::vector<const RuleColumn*>& cols,
                   const RuleRow& r) {
  out += '[';
  for (std::size_t k = 0; k < cols.size(); ++k) {
    const RuleColumn& col = *cols[k];
    if (k > 0) out += ',';
    switch (col.value) {
      case RuleColumn::kInt:
        out += std::to_string(r.*col.intField);
        break;
      case RuleColumn::kText:
        appendJsonString(out, r.*col.textField);
        break;
      case RuleColumn::kReal:
        appendJsonNumber(out, r.*col.realField);
        break;
      case RuleColumn::kFlag:
        out += r.*col.flagField ? '1' : '0';
        break;
    }
  }
  out += ']';
}

// "n = 2201 rows" when every rule counts the same rows (one report), else "".
std::string rowsOfData(const RuleSource& rows) {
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

// Hands out to emit when it has grown past a size, and at the end.
class PieceSink {
 public:
  explicit PieceSink(const std::function<void(const std::string&)>& emit) : emit_(emit) {}
  ~PieceSink() { flush(); }
  std::string& text() { return out_; }
  void maybeFlush() {
    if (out_.size() > (1 << 16)) flush();
  }
  void flush() {
    if (!out_.empty()) emit_(out_);
    out_.clear();
  }

 private:
  const std::function<void(const std::string&)>& emit_;
  std::string out_;
};

}  // namespace

std::string renderHtmlPage(const std::vector<RuleRow>& rows, const std::string& title,
                           unsigned groups, double heldLevel) {
  std::string page;
  writeHtmlPage(RowVectorSource(rows), title, groups,
                [&page](const std::string& piece) { page += piece; }, heldLevel);
  return page;
}

void writeHtmlPage(const RuleSource& rows, const std::string& title, unsigned groups,
                   const std::function<void(const std::string&)>& emit, double heldLevel) {
  const bool holdout = (groups & kHoldoutColumns) != 0;
  std::string level;
  if (holdout) appendJsonNumber(level, heldLevel);
  const std::vector<const RuleColumn*> table = readingColumns(groups);
  const std::vector<const RuleColumn*> data = pageDataColumns(groups);
  PieceSink sink(emit);
  std::string& out = sink.text();
  out += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
         "<meta name=\"generator\" content=\"vidlo-rules\">\n<title>";
  appendEscapedHtml(out, title);
  out += "</title>\n<style>\n";
  out += kPageStyle;
  out += "</style>\n</head>\n<body>\n<header>\n<h1>";
  appendEscapedHtml(out, title);
  out += "</h1>\n<p>";
  out += std::to_string(rows.size());
  out += rows.size() == 1 ? " rule" : " rules";
  out += rowsOfData(rows);
  if (rows.size() != 0) {
    out += ". Point at a mark to see its rule; click a column header to sort, again to reverse";
  }
  if (holdout) {
    std::size_t held = 0;
    RuleRow r;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      rows.fill(i, r, false);
      held += r.holdout_p_adjusted <= heldLevel;
    }
    out += ". <span class=\"held-key\" id=\"held-count\">" + std::to_string(held) + " of " +
           std::to_string(rows.size()) +
           "</span> held up on holdout data (holdout_p_adjusted &le; " + level +
           "), marked green";
  }
  out += ".</p>\n</header>\n<main>\n<section id=\"plot-pane\">\n";
  if (rows.size() == 0) {
    out += "<p class=\"note\" id=\"no-rules\">No rules to plot: the table is empty.</p>\n";
  } else {
    out += "<svg id=\"plot\" viewBox=\"0 0 430 400\" "
           "role=\"img\" aria-label=\"support against confidence, one mark per rule, "
           "coloured by lift\"></svg>\n<div id=\"legend\"></div>\n";
  }
  // The glossary: first the counts the table leaves out, then its columns;
  // the rule's two parts need no words.
  out += "<details>\n<summary>What the columns mean</summary>\n<dl>\n";
  for (bool inTable : {false, true}) {
    for (const RuleColumn* col : inTable ? table : data) {
      if (col->value == RuleColumn::kText || col->hint[0] == '\0') continue;
      if (!inTable && col->reading != RuleColumn::kHidden) continue;
      out += "<dt>";
      out += col->name;
      out += "</dt><dd>";
      appendEscapedHtml(out, col->hint);
      out += "</dd>\n";
    }
  }
  out += "</dl>\n</details>\n</section>\n<section id=\"table-pane\">\n<div class=\"controls\">\n"
         "<label>Filter <input id=\"filter\" type=\"search\" autocomplete=\"off\" spellcheck=\"false\" "
         "placeholder=\"words in the rule, e.g. Sex=Female\"></label>\n";
  if (holdout)
    out += "<label><input id=\"held-only\" type=\"checkbox\"> only rules that held up on "
           "holdout data</label>\n";
  out += "<span id=\"shown\"></span>\n"
         "<span id=\"pager\" hidden><button type=\"button\" id=\"prev\">&lsaquo; previous</button>"
         "<span id=\"range\"></span><button type=\"button\" id=\"next\">next &rsaquo;</button></span>\n"
         "</div>\n<div class=\"scroll\">\n<table id=\"rules\">\n<thead><tr>";
  for (const RuleColumn* col : table) {
    out += "<th data-col=\"";
    out += col->name;
    out += "\" data-kind=\"";
    out += col->pageKind();
    out += "\" data-first=\"";
    out += col->firstSortAscending ? "asc" : "desc";
    out += "\" class=\"";
    out += col->value == RuleColumn::kText ? "text" : "num";
    out += "\" title=\"";
    appendEscapedHtml(out, col->hint);
    out += "\"><button type=\"button\">";
    out += col->name;
    out += "</button></th>";
  }
  out += "</tr></thead>\n<tbody></tbody>\n</table>\n</div>\n</section>\n</main>\n"
         "<div id=\"tip\" hidden></div>\n"
         "<noscript><p class=\"note\">The table and the plot are drawn by the page's script; "
         "allow scripts to see them.</p></noscript>\n"
         "<script type=\"application/json\" id=\"rule-data\">{\"fields\":[";
  for (std::size_t k = 0; k < data.size(); ++k) {
    if (k > 0) out += ',';
    out += '"';
    out += data[k]->name;
    out += '"';
  }
  out += "],";
  if (holdout) out += "\"heldLevel\":" + level + ",";
  out += "\"rows\":[\n";
  RuleRow row;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (i > 0) out += ",\n";
    rows.fill(i, row, true);
    appendJsonRow(out, data, row);
    sink.maybeFlush();
  }
  out += "\n]}</script>\n<script>\n";
  out += kPageScript;
  out += "</script>\n</body>\n</html>\n";
}
