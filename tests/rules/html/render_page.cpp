// Writes the HTML page of a fixed set of rules, for the browser test and for
// looking at the page by hand.
//
//   render_page ROWS.tsv OUT.html [TITLE]   rules from a table (see below)
//   render_page --synthetic N OUT.html      N made-up rules, for size and speed
//   render_page --grouped ROWS.tsv OUT.html [TITLE]   grouped by succedent
//
// ROWS.tsv: lines starting with '#' are comments; the first other line names
// the columns (RuleRow's fields, any order, all of them); each further line
// is one rule. Numbers are read with strtod, so "inf" and "nan" work. With
// a holdout_p_adjusted column the page marks the rules at most 0.05 in it.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "HtmlPage.h"

namespace {

std::vector<std::string> splitTabs(const std::string& line) {
  std::vector<std::string> out;
  std::string::size_type start = 0;
  while (true) {
    auto tab = line.find('\t', start);
    out.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
    if (tab == std::string::npos) return out;
    start = tab + 1;
  }
}

bool fail(const std::string& message) {
  std::cerr << "render_page: " << message << "\n";
  return false;
}

// Reads ROWS.tsv into rows; on a bad line says where and returns false.
bool readRows(const std::string& path, std::vector<RuleRow>& rows, unsigned& groups) {
  std::ifstream in(path);
  if (!in) return fail("cannot open " + path);
  std::vector<std::string> header;
  std::string line;
  int lineNo = 0;
  while (std::getline(in, line)) {
    ++lineNo;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> cells = splitTabs(line);
    if (header.empty()) {
      header = cells;
      // The holdout columns and productive_p: the page shows what it gets.
      if (std::count(header.begin(), header.end(), "holdout_p_adjusted") > 0)
        groups |= kHoldoutColumns;
      if (std::count(header.begin(), header.end(), "productive_p") > 0) groups |= kProductiveColumns;
      continue;
    }
    if (cells.size() != header.size()) {
      return fail(path + ":" + std::to_string(lineNo) + ": " + std::to_string(cells.size()) +
                  " cells, the header has " + std::to_string(header.size()));
    }
    RuleRow r;
    std::map<std::string, int64_t*> ints = {
        {"rule", &r.rule},           {"a", &r.a},
        {"b", &r.b},                 {"c", &r.c},
        {"d", &r.d},                 {"n", &r.n},
        {"holdout_a", &r.holdout_a}, {"holdout_b", &r.holdout_b},
        {"holdout_c", &r.holdout_c}, {"holdout_d", &r.holdout_d}};
    std::map<std::string, double*> reals = {
        {"antecedent_support", &r.antecedent_support}, {"succedent_support", &r.succedent_support},
        {"support", &r.support}, {"confidence", &r.confidence}, {"lift", &r.lift},
        {"leverage", &r.leverage}, {"conviction", &r.conviction}, {"odds_ratio", &r.odds_ratio},
        {"p_value", &r.p_value}, {"p_adjusted", &r.p_adjusted}, {"zhang", &r.zhang},
        {"jaccard", &r.jaccard}, {"certainty", &r.certainty}, {"kulczynski", &r.kulczynski},
        {"log10_p_value", &r.log10_p_value}, {"log10_p_adjusted", &r.log10_p_adjusted},
        {"holdout_support", &r.holdout_support}, {"holdout_confidence", &r.holdout_confidence},
        {"holdout_lift", &r.holdout_lift}, {"holdout_p_value", &r.holdout_p_value},
        {"holdout_p_adjusted", &r.holdout_p_adjusted}, {"productive_p", &r.productive_p}};
    for (std::size_t i = 0; i < cells.size(); ++i) {
      const std::string& name = header[i];
      const char* text = cells[i].c_str();
      char* end = nullptr;
      if (name == "antecedent") {
        r.antecedent = cells[i];
      } else if (name == "succedent") {
        r.succedent = cells[i];
      } else if (ints.count(name)) {
        *ints[name] = std::strtoll(text, &end, 10);
      } else if (reals.count(name)) {
        *reals[name] = std::strtod(text, &end);
      } else if (name == "redundant" || name == "missing") {
        (name == "redundant" ? r.redundant : r.missing) = std::strtol(text, &end, 10) != 0;
      } else {
        return fail(path + ": unknown column " + name);
      }
      if (end != nullptr && (end == text || *end != '\0')) {
        return fail(path + ":" + std::to_string(lineNo) + ": " + name + " is not a number: " + cells[i]);
      }
    }
    r.log10_holdout_p_adjusted = std::log10(r.holdout_p_adjusted);
    r.log10_productive_p = std::log10(r.productive_p);
    rows.push_back(r);
  }
  if (header.empty()) return fail(path + ": no header line");
  return true;
}

// N rules that look like those of a wide table: deterministic, measures
// consistent with their four-fold tables, ordered by lift as vidlo-rules would.
std::vector<RuleRow> syntheticRows(int64_t count) {
  std::vector<RuleRow> rows;
  uint64_t seed = 88172645463325252ull;
  auto next = [&seed]() {
    seed ^= seed << 13;
    seed ^= seed >> 7;
    seed ^= seed << 17;
    return seed;
  };
  const int64_t n = 50000;
  for (int64_t k = 1; k <= count; ++k) {
    RuleRow r;
    r.rule = k;
    int items = 1 + static_cast<int>(next() % 3);
    for (int i = 0; i < items; ++i) {
      if (i > 0) r.antecedent += " & ";
      r.antecedent += "Q" + std::to_string(next() % 40 + 1) + "=answer " + std::to_string(next() % 7 + 1);
    }
    r.succedent = "Outcome=level " + std::to_string(next() % 5 + 1);
    int64_t ant = 200 + static_cast<int64_t>(next() % 20000);
    int64_t suc = 2000 + static_cast<int64_t>(next() % 30000);
    int64_t lo = std::max<int64_t>(0, ant + suc - n), hi = std::min(ant, suc);
    r.a = std::max(lo, hi - static_cast<int64_t>(next() % (hi - lo + 1) / 2));
    r.b = ant - r.a;
    r.c = suc - r.a;
    r.d = n - r.a - r.b - r.c;
    r.n = n;
    double N = static_cast<double>(n);
    r.antecedent_support = ant / N;
    r.succedent_support = suc / N;
    r.support = r.a / N;
    r.confidence = static_cast<double>(r.a) / ant;
    r.lift = r.confidence / r.succedent_support;
    r.leverage = r.support - r.antecedent_support * r.succedent_support;
    r.conviction = r.confidence == 1 ? INFINITY : (1 - r.succedent_support) / (1 - r.confidence);
    r.odds_ratio = static_cast<double>(r.a) * r.d / (static_cast<double>(r.b) * r.c);
    r.p_value = std::exp(-static_cast<double>(next() % 700000) / 1000.0);
    r.p_adjusted = std::min(1.0, r.p_value * count);
    r.zhang = r.leverage / std::max(r.support * (1 - r.succedent_support),
                                    r.succedent_support * (r.antecedent_support - r.support));
    r.jaccard = r.a / static_cast<double>(r.a + r.b + r.c);
    r.certainty = (r.confidence - r.succedent_support) / (1 - r.succedent_support);
    r.kulczynski = (r.confidence + static_cast<double>(r.a) / suc) / 2;
    rows.push_back(r);
  }
  std::stable_sort(rows.begin(), rows.end(),
                   [](const RuleRow& x, const RuleRow& y) { return x.lift > y.lift; });
  return rows;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<RuleRow> rows;
  unsigned groups = kBaseColumns;
  std::string out, title;
  // --grouped: the rules grouped by succedent, in the order of each
  // group's first rule, as --per-succedent hands them to the page.
  bool grouped = argc > 1 && std::string(argv[1]) == "--grouped";
  if (grouped) {
    --argc;
    ++argv;
  }
  if (argc == 4 && std::string(argv[1]) == "--synthetic") {
    rows = syntheticRows(std::atoll(argv[2]));
    out = argv[3];
    title = std::string("Rules of a synthetic table (") + argv[2] + " rules)";
  } else if (argc == 3 || argc == 4) {
    if (!readRows(argv[1], rows, groups)) return 1;
    out = argv[2];
    title = argc == 4 ? argv[3] : "Rules";
  } else {
    std::cerr << "usage: render_page ROWS.tsv OUT.html [TITLE] | render_page --synthetic N OUT.html\n";
    return 2;
  }
  if (grouped) {
    std::vector<std::string> seen;
    for (const RuleRow& r : rows)
      if (std::find(seen.begin(), seen.end(), r.succedent) == seen.end()) seen.push_back(r.succedent);
    std::stable_sort(rows.begin(), rows.end(), [&seen](const RuleRow& x, const RuleRow& y) {
      return std::find(seen.begin(), seen.end(), x.succedent) <
             std::find(seen.begin(), seen.end(), y.succedent);
    });
  }
  std::string page = renderHtmlPage(rows, title, groups, 0.05, grouped);
  std::ofstream file(out, std::ios::binary);
  file << page;
  file.close();
  if (!file) {
    std::cerr << "render_page: cannot write " << out << "\n";
    return 1;
  }
  return 0;
}
