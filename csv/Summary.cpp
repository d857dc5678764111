/*
 * Collects how each column was coded and turns that, with the table's coders, into the Czech
 * summary lines on standard error. start() must size the per-column index before coded() or
 * leftOut() write to it unchecked; line() then joins that index with the coder's counts and any
 * warning, and print() calls it for each column started.
 */
#include "Summary.h"

#include <algorithm>
#include <cstdio>

#include "SafeText.h"

void Summary::coded(std::size_t k, const std::string& how) {
  // The id offered is the next free place in hows_; a text already known keeps its old one. Coding
  // "A", "B", "A" gives 0, 1, 0.
  auto known = howIds_.emplace(how, static_cast<std::uint32_t>(hows_.size()));
  if (known.second) hows_.push_back(how);
  howOf_[k] = known.first->second;
}

std::string Summary::line(const Table& table, std::size_t k, bool keepDeclared) const {
  std::string name = table.names.str(k);
  if (!table.statColumns.empty() && !table.statColumns[k].label.empty())
    name += " \"" + oneLine(table.statColumns[k].label) + "\"";
  // Must come before hows_ is indexed: kLeftOut is no valid place in it.
  if (howOf_[k] == kLeftOut) return name + ": vynechan (-x)" + table.renamedNote(k);
  const Coder& coder = table.coders[k];
  std::string line = name + ": " + hows_[howOf_[k]] + ", kategorii " +
                     std::to_string(coder.categories()) + ", chybejicich " +
                     std::to_string(coder.missingCount());
  if (!table.statColumns.empty()) {
    // Why they are missing: by nature, or by the file's declaration.
    const StatColumn& column = table.statColumns[k];
    // Tests declared, not missingCount(), so kept values are reported even when nothing counts as
    // missing.
    if (keepDeclared && column.declared != 0)
      line += " (systemovych " + std::to_string(column.systemMissing) + "; deklarovanych " +
              std::to_string(column.declared) + " ponechano jako kategorie)";
    else if (coder.missingCount() != 0)
      line += " (systemovych " + std::to_string(column.systemMissing) + ", deklarovanych " +
              std::to_string(column.declared) + ")";
  }
  line += table.renamedNote(k);
  // Zero categories, as when every cell is missing, get this note too.
  if (coder.categories() <= 1) line += "; jedina kategorie, do pravidel nic neprida";
  // The search stops at the first column not below k, so equality is checked after: with warnings
  // for 2 and 5, k = 3 lands on 5 and adds nothing.
  auto warning = std::lower_bound(warnings_.begin(), warnings_.end(), k,
                                  [](const std::pair<std::size_t, std::string>& w, std::size_t c) {
                                    return w.first < c;
                                  });
  if (warning != warnings_.end() && warning->first == k) line += warning->second;
  return line;
}

// A second warning for the same k would go in front of the first and hide it from line().
void Summary::warn(std::size_t k, const std::string& warning) {
  // The columns come in coding order (targets of -m first): kept sorted.
  auto at = std::lower_bound(warnings_.begin(), warnings_.end(), k,
                             [](const std::pair<std::size_t, std::string>& w, std::size_t c) {
                               return w.first < c;
                             });
  warnings_.emplace(at, k, warning);
}

void Summary::print(const Table& table, bool keepDeclared) const {
  for (const std::string& line : table.summaries) std::fprintf(stderr, "%s\n", line.c_str());
  for (std::size_t k = 0; k < howOf_.size(); ++k)
    std::fprintf(stderr, "%s\n", line(table, k, keepDeclared).c_str());
}
