/*
 * Writes codebook lines to a Sink and reads such text back into lookup tables. parse appends
 * entries in file order and maps (column, code) to each entry's number; indexOf and codeRange
 * search that map, while columnsNamed uses a second one keyed by name. parse clears all tables
 * first but stops at the first bad line with the earlier entries still in place, so the tables
 * stand for the whole text only after it returned true.
 */
#include "Codebook.h"

#include <algorithm>
#include <climits>
#include <iterator>
#include <set>

#include "SafeText.h"
#include "TextLines.h"

namespace {

// Parses a whole field as a decimal int within [lo, hi].
bool parseInt(std::string_view s, int64_t lo, int64_t hi, int64_t& out) {
  std::size_t i = 0;
  bool negative = false;
  if (i < s.size() && s[i] == '-') {
    negative = true;
    ++i;
  }
  // Ten digits at most keep v below 10^10, so it cannot overflow before the range check. Leading
  // zeros count as digits too.
  if (i == s.size() || s.size() - i > 10) return false;
  int64_t v = 0;
  for (; i < s.size(); ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    v = v * 10 + (s[i] - '0');
  }
  if (negative) v = -v;
  if (v < lo || v > hi) return false;
  out = v;
  return true;
}

}  // namespace

void CodebookWriter::header(const std::string& dataFile) {
  out_.put("# " + dataFile +
           " codebook (TAB-separated): column number, column name, code, level, missing mark\n");
}

void CodebookWriter::entry(long long column, std::string_view name, long long code,
                           std::string_view level, bool missing) {
  out_.put(column);
  out_.put('\t');
  out_.put(name);
  out_.put('\t');
  out_.put(code);
  out_.put('\t');
  out_.put(oneLine(level));
  if (missing) {
    out_.put('\t');
    out_.put(kMissingMark);
  }
  out_.put('\n');
}

bool Codebook::parse(const std::string& text, std::string& error) {
  levels_.clear();
  entries_.clear();
  names_.clear();
  columnNames_.clear();
  std::set<std::pair<std::string, int>> seenNames;
  std::vector<std::string_view> lines = splitLines(text);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::string_view line = lines[i];
    if (line.empty() || line[0] == '#') continue;
    std::string where = "Chyba v ciselniku na radku " + std::to_string(i + 1) + ": ";
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    // Cuts at no more than four tabs, and the rest of the line becomes the last field. A sixth
    // field therefore shows as a tab inside fields[4], which the check below refuses.
    for (int k = 0; k < 4; ++k) {
      std::size_t tab = line.find('\t', start);
      if (tab == std::string_view::npos) break;
      fields.push_back(line.substr(start, tab - start));
      start = tab + 1;
    }
    fields.push_back(line.substr(start));
    if (fields.size() < 4 || (fields.size() == 5 && fields[4].find('\t') != std::string_view::npos)) {
      error = where +
              "ocekavaji se 4 nebo 5 poli oddelenych tabulatorem (cislo sloupce, jmeno, kod, "
              "uroven, pripadne missing)\n";
      return false;
    }
    if (fields.size() == 5 && fields[4] != kMissingMark) {
      error = where + "pate pole muze byt jen missing, ne " + visibleText(fields[4], true) + "\n";
      return false;
    }
    int64_t column, code;
    if (!parseInt(fields[0], 1, INT_MAX, column)) {
      error = where + "neplatne cislo sloupce " + visibleText(fields[0], true) + "\n";
      return false;
    }
    if (!parseInt(fields[2], INT_MIN, INT_MAX, code)) {
      error = where + "neplatny kod " + visibleText(fields[2], true) + "\n";
      return false;
    }
    auto key = std::make_pair(static_cast<int>(column), code);
    // The number stored is the index the push_back below will fill, so the two must stay in step.
    // emplace leaves an existing key alone, which is how a repeated code is noticed.
    if (!levels_.emplace(key, static_cast<uint32_t>(entries_.size())).second) {
      error = where + "kod " + std::to_string(code) + " sloupce " + std::to_string(column) +
              " je uveden podruhe\n";
      return false;
    }
    entries_.push_back(Entry{std::string(fields[3]), fields.size() == 5});
    std::string name(fields[1]);
    // A column has one line per code, and the multimap would take its name each time; seenNames
    // lets a (name, column) pair in once, so columnsNamed returns no column twice.
    if (seenNames.insert({name, key.first}).second) names_.emplace(name, key.first);
    columnNames_.emplace(key.first, name);
  }
  return true;
}

int64_t Codebook::indexOf(int column, int64_t code) const {
  auto found = levels_.find({column, code});
  return found == levels_.end() ? -1 : static_cast<int64_t>(found->second);
}

bool Codebook::codeRange(int column, int64_t& lo, int64_t& hi) const {
  // Keys sort by column, then code, so a column's codes lie together. With codes 1, 2 and 9 the
  // lower bound finds 1, and the element before the upper bound is 9.
  auto first = levels_.lower_bound({column, INT64_MIN});
  if (first == levels_.end() || first->first.first != column) return false;
  auto last = std::prev(levels_.upper_bound({column, INT64_MAX}));
  lo = first->first.second;
  hi = last->first.second;
  return true;
}

std::vector<int> Codebook::columnsNamed(const std::string& name) const {
  std::vector<int> out;
  auto range = names_.equal_range(name);
  for (auto it = range.first; it != range.second; ++it) out.push_back(it->second);
  std::sort(out.begin(), out.end());
  return out;
}
