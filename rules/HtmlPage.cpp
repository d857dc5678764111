// A plain page with the table only, until the page with the plot is in.
#include "HtmlPage.h"

#include "NumberFormat.h"

namespace {

std::string escape(const std::string& s) {
  std::string out;
  for (char ch : s) {
    switch (ch) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += ch;
    }
  }
  return out;
}

}  // namespace

std::string renderHtmlPage(const std::vector<RuleRow>& rows, const std::string& title) {
  std::string out =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>" +
      escape(title) + "</title>\n</head>\n<body>\n<h1>" + escape(title) +
      "</h1>\n<table>\n<thead><tr><th>rule</th><th>antecedent</th><th>succedent</th>"
      "<th>support</th><th>confidence</th><th>lift</th><th>p_adjusted</th></tr></thead>\n<tbody>\n";
  for (const RuleRow& r : rows) {
    std::string k = std::to_string(r.rule);
    out += "<tr data-rule=\"" + k + "\"><td>" + k + "</td><td>" + escape(r.antecedent) +
           "</td><td>" + escape(r.succedent) + "</td><td>" + roundedNumber(r.support, 4) +
           "</td><td>" + roundedNumber(r.confidence, 4) + "</td><td>" + roundedNumber(r.lift, 3) +
           "</td><td>" + roundedP(r.log10_p_adjusted) + "</td></tr>\n";
  }
  out += "</tbody>\n</table>\n</body>\n</html>\n";
  return out;
}
