/*
 * Chooses a coding for each column of the table and has the column's coder carry it out, reporting
 * refusals in Czech on standard error. codeAll first checks the user's options against the still
 * unfinished coders, then fills the gaps through defaultOption, and only then codes the columns
 * one by one through codeColumn, a class column before those cut by it. That order matters,
 * because a coder answers questions about its numbers only until its finish call, which may come
 * once. The object keeps the last successful name lookup and the default options made so far, to
 * which the chosen options point.
 */
#include "ColumnCoding.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <utility>

#include "Binning.h"
#include "NumberText.h"
#include "SafeText.h"

namespace {

// The edit distance of two names, with case and quotes not counted.
std::size_t nameDistance(std::string_view a, std::string_view b) {
  // Only ASCII letters are folded. Other bytes are compared as they stand, so a letter stored as
  // two bytes can cost two edits.
  auto fold = [](std::string_view s) {
    std::string out;
    for (char ch : s)
      if (ch != '\'' && ch != '"') out += (ch >= 'A' && ch <= 'Z') ? static_cast<char>(ch - 'A' + 'a') : ch;
    return out;
  };
  const std::string x = fold(a), y = fold(b);
  // One row of the distance table is enough: before step i, row[j] is the distance from the first
  // i - 1 bytes of x to the first j of y. As row[j] is overwritten in place, diagonal carries the
  // old row[j - 1] along. For "vaha" and "vha" the result is 1, one byte dropped.
  std::vector<std::size_t> row(y.size() + 1);
  for (std::size_t j = 0; j <= y.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= x.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= y.size(); ++j) {
      std::size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (x[i - 1] == y[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[y.size()];
}

// " (mozna jste mysleli A, B)": the header names nearest to a name that is
// not in the header, at most three, in header order.
std::string nameHint(const std::string& name, const ColumnNames& names) {
  // A strictly smaller distance empties the list and an equal one joins it, so a single pass
  // leaves the first three of the nearest names. There is no upper limit on the distance: a header
  // with at least one name gives a hint, however far off.
  std::size_t best = SIZE_MAX;
  std::vector<std::size_t> nearest;
  for (std::size_t k = 0; k < names.size(); ++k) {
    std::size_t d = nameDistance(name, names[k]);
    if (d < best) {
      best = d;
      nearest.clear();
    }
    if (d == best && nearest.size() < 3) nearest.push_back(k);
  }
  if (nearest.empty()) return "";
  std::string hint = " (mozna jste mysleli ";
  for (std::size_t i = 0; i < nearest.size(); ++i) hint += (i == 0 ? "" : ", ") + names.str(nearest[i]);
  return hint + ")";
}

}  // namespace

// Succeeds only for a name that occurs exactly once. A name found twice is refused, yet k has been
// overwritten by then, so use k only after true. Only successes are remembered, which lets later
// lookups of the same name skip the scan; the remembered index relies on the table's names staying
// unchanged.
bool ColumnCoding::findColumn(const std::string& name, std::size_t& k) const {
  if (found_ && name == foundName_) {
    k = foundIndex_;
    return true;
  }
  std::size_t found = 0;
  for (std::size_t c = 0; c < table_.names.size(); ++c)
    if (table_.names[c] == name) {
      k = c;
      ++found;
    }
  if (found == 0) {
    std::fprintf(stderr, "Sloupec %s neexistuje%s\n", visibleText(name, true).c_str(),
                 nameHint(name, table_.names).c_str());
    return false;
  }
  if (found > 1) {
    std::fprintf(stderr, "Sloupec %s je v hlavicce vicekrat\n", visibleText(name, true).c_str());
    return false;
  }
  found_ = true;
  foundName_ = name;
  foundIndex_ = k;
  return true;
}

// Must run before the column is finished. allNumbers is also false for a column without values, so
// that case is told apart first; then come columns with no number at all, and last those where
// some value spoils the rest, which is quoted.
bool ColumnCoding::checkBinnable(std::size_t k, char letter) const {
  const Coder& coder = table_.coders[k];
  if (coder.allNumbers()) return true;
  const std::string nameText = table_.names.str(k);
  const char* name = nameText.c_str();
  if (coder.distinctValues() == 0) {
    std::fprintf(stderr, "Sloupec %s nema zadnou hodnotu, nelze ho rozdelit na intervaly (-%c)\n", name,
                 letter);
    return false;
  }
  // Values that the other decimal mark reads as numbers get a hint to it.
  std::string other = oneLine(coder.firstNonNumber());
  double v;
  bool fraction;
  std::string hint;
  char otherMark = table_.decimal == ',' ? '.' : ',';
  // Only success counts here; the number read is dropped. With the point as the mark, a first
  // offending value "3,25" reads with a comma and brings the hint, while "abc" reads with neither
  // and brings none.
  if (parseNumber(other, v, fraction, otherMark))
    hint = std::string(" (desetinnou ") + (otherMark == ',' ? "carku" : "tecku") + " cte --decimal " +
           otherMark + ")";
  if (coder.noNumbers()) {
    std::fprintf(stderr, "Sloupec %s neobsahuje zadna cisla, nelze ho rozdelit na intervaly (-%c)%s\n", name,
                 letter, hint.c_str());
    return false;
  }
  std::fprintf(stderr, "Sloupec %s obsahuje hodnotu \"%s\", ktera neni cislo; nelze ho rozdelit na "
               "intervaly (-%c)%s\n", name, other.c_str(), letter, hint.c_str());
  return false;
}

// Returns false after the first message. A refusal in the checks or in the choice of kept columns
// leaves the coders unfinished, but one during the final coding loop can come after some columns
// are already coded.
bool ColumnCoding::codeAll(Summary& summary, std::vector<std::size_t>& kept) {
  // Points into options_.columns, which therefore must not change during the call. A later option
  // for the same column replaces an earlier one, and so does a later option for all columns.
  std::vector<const ColumnOption*> optionOf(table_.coders.size(), nullptr);
  const ColumnOption* allColumns = nullptr;
  for (const ColumnOption& option : options_.columns) {
    std::size_t target = 0;
    // The target is looked up for an option on all columns too, before that option is set aside,
    // so the later lookups of a target can ignore the result.
    if (option.method == ColumnOption::kSupervised && !findColumn(option.target, target)) return false;
    if (option.allColumns) {
      allColumns = &option;
      continue;
    }
    std::size_t k = 0;
    if (!findColumn(option.name, k)) return false;
    const char* name = option.name.c_str();
    const Coder& coder = table_.coders[k];
    bool binned = option.method == ColumnOption::kEqualFrequency ||
                  option.method == ColumnOption::kEqualWidth ||
                  option.method == ColumnOption::kCutPoints ||
                  option.method == ColumnOption::kSupervised;
    if (binned && !checkBinnable(k, option.letter)) return false;
    if (option.method == ColumnOption::kSupervised && target == k) {
      std::fprintf(stderr, "Sloupec %s nemuze byt sam sobe tridou (-m)\n", name);
      return false;
    }
    // checkBinnable has passed, so there is at least one number and front and back exist; the
    // counts are ascending, which makes them the extremes. For values 1 to 10 a cut at 1 is
    // refused, as nothing lies below it, while a cut at 10 is accepted.
    if (option.method == ColumnOption::kCutPoints) {
      auto counts = coder.valueCounts();
      double lo = counts.front().first, hi = counts.back().first;
      for (double cut : option.cuts)
        if (cut <= lo || cut > hi) {
          std::fprintf(stderr,
                       "Sloupec %s: hranice %s musi byt vetsi nez nejmensi hodnota %s a nejvyse "
                       "nejvetsi hodnota %s\n",
                       name, shortestDouble(cut).c_str(), shortestDouble(lo).c_str(), shortestDouble(hi).c_str());
          return false;
        }
    }
    optionOf[k] = &option;
  }
  kept.clear();
  // Left-out columns are missing from kept but still go through the coding loop below, where the
  // summary records them.
  for (std::size_t k = 0; k < table_.coders.size(); ++k)
    if (optionOf[k] == nullptr || optionOf[k]->method != ColumnOption::kLeaveOut) kept.push_back(k);
  if (kept.empty()) {
    std::fputs("Vsechny sloupce jsou vynechany\n", stderr);
    return false;
  }
  defaults_.clear();
  // Both pointers lead into defaults_, so they are reset together with it; otherwise a second call
  // would hand out options that no longer exist.
  byValue_ = quartiles_ = nullptr;
  std::vector<const ColumnOption*> chosen(std::move(optionOf));
  // All defaults are chosen before the first column is coded, since defaultOption asks questions
  // that a finished coder cannot answer.
  for (std::size_t k = 0; k < table_.coders.size(); ++k)
    if (chosen[k] == nullptr) chosen[k] = defaultOption(k, allColumns);
  summary.start(table_.coders.size());
  // A column binned by -m is cut against its target's classes as the
  // output codes them, so the target is coded first.
  std::vector<char> state(table_.coders.size(), 0);  // 0 to do, 1 waiting for its target, 2 done
  // Codes column k after its target, by recursion, and does nothing for a column already done. If
  // A is cut by B and B by A, code(A) marks A as waiting and calls code(B), which meets the
  // waiting A and refuses instead of recursing forever.
  std::function<bool(std::size_t)> code = [&](std::size_t k) {
    if (state[k] == 2) return true;
    state[k] = 1;
    const ColumnOption* option = chosen[k];
    if (option != nullptr && option->method == ColumnOption::kSupervised) {
      std::size_t target = 0;
      findColumn(option->target, target);  // checked above
      // A left-out column is never finished, so it has no codes to serve as classes.
      if (chosen[target] != nullptr && chosen[target]->method == ColumnOption::kLeaveOut) {
        std::fprintf(stderr, "Sloupec %s je vynechan (-x), nemuze byt tridou (-m)\n", table_.names.str(target).c_str());
        return false;
      }
      if (state[target] == 1) {
        std::fprintf(stderr,
                     "Sloupec %s se deli podle tridy %s, ktera se sama deli podle nej (-m); jeden z nich "
                     "rozdelte jinak\n",
                     table_.names.str(k).c_str(), table_.names.str(target).c_str());
        return false;
      }
      if (!code(target)) return false;
      // classCount needs a finished target, hence its place after the recursive call.
      std::size_t classes = table_.coders[target].classCount();
      if (classes > kMaxClasses) {
        std::fprintf(stderr,
                     "Sloupec %s ma %zu kategorii, tridou pro -m muze byt sloupec s nejvyse %zu; rozdelte ho "
                     "nejdrive na intervaly (-c %s=..., -q %s=K)\n",
                     table_.names.str(target).c_str(), classes, kMaxClasses, table_.names.str(target).c_str(),
                     table_.names.str(target).c_str());
        return false;
      }
    }
    codeColumn(k, option, summary);
    state[k] = 2;
    return true;
  };
  for (std::size_t k = 0; k < table_.coders.size(); ++k)
    if (!code(k)) return false;
  return true;
}

// Returns the option for a column the user did not name, or null to let Coder::finish apply its
// own rules. Call it while the coder is unfinished.
const ColumnOption* ColumnCoding::defaultOption(std::size_t k, const ColumnOption* allColumns) {
  const Coder& coder = table_.coders[k];
  // -l NAME, as the coding rules choose it.
  auto byValue = [this]() {
    if (byValue_ == nullptr) {
      // The address is kept and handed to many columns while another default may still be added,
      // so defaults_ has to leave its elements in place when it grows.
      defaults_.emplace_back();
      byValue_ = &defaults_.back();
      byValue_->method = ColumnOption::kByValue;
      byValue_->letter = 'l';
      byValue_->byDefault = true;
    }
    return byValue_;
  };
  // A statistics file's string column is coded by its levels, and a numeric
  // one with value labels by its values (kept when few and dense, else
  // 1..k by value), never cut into bins.
  bool textColumn = !table_.statColumns.empty() && table_.statColumns[k].text;
  if (textColumn || (table_.hasValueLabels(k) && coder.allNumbers())) {
    // Dense means that at least about half of the range is used: 1, 2, 4, 5 span 5, within 2 * 4,
    // and keep their numbers; 1 and 100 span 100, beyond 2 * 2, and become codes 1 and 2.
    // allIntegers is tested first because span requires it.
    if (!textColumn && coder.allIntegers() &&
        coder.span() <= 2 * static_cast<long long>(coder.distinctValues()))
      return nullptr;
    return byValue();
  }
  bool cut;
  if (coder.allIntegers()) {
    // Few dense integers are codes already; few sparse ones become levels
    // (a wide range of codes would make vidlo count tables for every code
    // in between); many are binned like decimals.
    std::size_t d = coder.distinctValues();
    // The number of values decides before density does: the integers 0 to 10 are 11 values and get
    // cut although they have no gaps, while 1 to 10 stay as they are.
    if (d > 10) {
      cut = true;
    } else {
      if (coder.span() <= 2 * static_cast<long long>(d)) return nullptr;
      return byValue();
    }
  } else {
    // False for a column with any value that is not a number, so text ends as levels. So do
    // numbers without a fraction that are not plain integers, such as "+1".
    cut = coder.anyFraction();
  }
  if (!cut) return nullptr;
  // The target of -m TARGET is not cut against itself.
  bool isTarget = allColumns != nullptr && allColumns->method == ColumnOption::kSupervised &&
                  allColumns->target == table_.names[k];
  // An option for all columns reaches only those that would be cut anyway; text and columns of few
  // integers have returned above. Its own target goes on to the quartiles.
  if (allColumns != nullptr && !isTarget) return allColumns;
  if (quartiles_ == nullptr) {
    defaults_.emplace_back();
    quartiles_ = &defaults_.back();
    quartiles_->method = ColumnOption::kEqualFrequency;
    quartiles_->letter = 'q';
    quartiles_->bins = 4;
    quartiles_->byDefault = true;
  }
  return quartiles_;
}

// Finishes the coder of column k once and describes the coding in the summary. Whatever has to be
// asked about the raw values is asked before the finish call in each branch. A supervised option
// needs its target finished already.
void ColumnCoding::codeColumn(std::size_t k, const ColumnOption* option, Summary& summary) {
  Coder& coder = table_.coders[k];
  std::string how;
  if (option == nullptr) {
    bool integers = coder.allIntegers();
    std::string looksNumeric = table_.statColumns.empty() ? numericWarning(k) : std::string();
    coder.finish();
    how = coder.isIntegerColumn() ? "cela cisla" : "urovne";
    // finish can fall back to levels for integers: with -2147483648 and a missing cell, the
    // missing code would have to be one lower, which 32 bits cannot hold.
    if (integers && !coder.isIntegerColumn()) how += " (cisla mimo 32 bitu)";
    if (!coder.isIntegerColumn()) {
      std::string warning = looksNumeric;
      // A column that another reading makes numeric needs that reading,
      // whatever its number of levels.
      if (looksNumeric.empty() && coder.categories() > kManyLevels)
        warning += "\nVarovani: sloupec " + table_.names.str(k) + " ma " + std::to_string(coder.categories()) +
                   " urovni; vynechte ho (-x " + table_.names.str(k) + "), nebo je-li ciselny, rozdelte ho na "
                   "intervaly (-q " + table_.names.str(k) + "=K)";
      if (!warning.empty()) summary.warn(k, warning);
    }
  } else if (option->method == ColumnOption::kLeaveOut) {
    // Returns without finishing, so this coder has no codes afterwards, and the relabelling below
    // is skipped.
    summary.leftOut(k);
    return;
  } else if (option->method == ColumnOption::kByValue) {
    bool integers = coder.allIntegers();
    coder.finishByValue();
    how = option->byDefault ? "cela cisla jako kody 1..k podle velikosti (nejvyse 10 ridkych hodnot)"
                            : integers ? "cela cisla jako kody 1..k (-l)" : "hodnoty jako kody 1..k (-l)";
    if (option->byDefault && !table_.statColumns.empty())
      how = table_.statColumns[k].text ? "urovne" : "cisla jako kody 1..k podle velikosti";
  } else {
    std::vector<double> edges;
    // Requires that all values are numbers. checkBinnable ensures it for columns the user named,
    // and defaultOption for the others, as it cuts only integers or columns with a fraction.
    auto counts = coder.valueCounts();
    bool integers = coder.allIntegers();
    std::string origin;
    if (option->byDefault)
      origin = integers ? ", vychozi pro cela cisla s vice nez 10 hodnotami" : ", vychozi pro desetinna cisla";
    else if (option->allColumns)
      origin = ", pro vsechny ciselne sloupce";
    if (option->method == ColumnOption::kCutPoints) {
      edges = option->cuts;
      how = "intervaly podle hranic (-c)";
    } else if (option->method == ColumnOption::kSupervised) {
      std::size_t target = 0;
      findColumn(option->target, target);  // checked by codeAll
      std::size_t classes = 0;
      std::vector<std::pair<double, std::uint32_t>> pairs = coder.pairsWith(table_.coders[target], classes);
      edges = mdlEdges(std::move(pairs), classes);
      how = "intervaly oddelujici urovne sloupce " + option->target + " (-m" + origin;
      // No edges means a single bin holding every number; the column is still coded, and the
      // summary says that no boundary was accepted.
      if (edges.empty()) how += ", zadna hranice neprijata";
      how += ")";
    } else {
      bool frequency = option->method == ColumnOption::kEqualFrequency;
      bool hasDominant = false;
      double dominant = 0;
      edges = frequency ? balancedFrequencyEdges(counts, option->bins, &hasDominant, &dominant)
                        : equalWidthEdges(counts.front().first, counts.back().first, option->bins);
      how = std::string(frequency ? "intervaly se stejnym poctem hodnot" : "intervaly stejne sirky") +
            " (-" + option->letter + " " + std::to_string(option->bins) + origin;
      if (hasDominant) how += ", hodnota " + shortestDouble(dominant) + " ve vlastnim intervalu";
      // n edges make n + 1 bins. If 4 bins were asked for and equal values leave only 2 edges, the
      // summary reports 3.
      if (edges.size() + 1 < static_cast<std::size_t>(option->bins))
        how += ", kvuli shodnym hodnotam jen " + std::to_string(edges.size() + 1);
      how += ")";
    }
    // Only cut points come with the user's own spelling of the edges, which the labels then use.
    coder.finishBins(edges, option->method == ColumnOption::kCutPoints ? option->cutTexts
                                                                       : std::vector<std::string>());
  }
  // Value labels are keyed by single values, so binned columns, whose codebook lines are
  // intervals, are left alone. relabel works on the codebook and has to follow the finish call.
  if (table_.hasValueLabels(k) && (option == nullptr || option->method == ColumnOption::kByValue)) {
    coder.relabel(table_.statColumns[k].valueLabels);
    how += " se stitky hodnot";
  }
  summary.coded(k, how);
}

// Returns text to append to the coding's description, or "" when there is nothing to warn of. It
// counts cells, not distinct values, and must run before finish.
std::string ColumnCoding::numericWarning(std::size_t k) const {
  // A column that would be coded by its levels although nearly all of its
  // values are numbers read some other way is most likely read wrong.
  const Coder& coder = table_.coders[k];
  const std::size_t values = coder.rows() - coder.missingCount();
  // Also keeps percent from dividing by zero.
  if (values == 0) return "";
  const std::size_t here = coder.numberCells(table_.decimal);
  if (here == values) return "";  // numbers already ("+1"), coded by levels on purpose
  const char other = table_.decimal == ',' ? '.' : ',';
  const std::size_t there = coder.numberCells(other);
  auto percent = [values](std::size_t n) { return std::to_string(n * 100 / values) + " %"; };
  // Nine tenths are tested in whole numbers: of 20 values, 18 pass (180 >= 180) and 17 do not.
  // Whole numbers such as "3" read alike with both marks, so the other mark must also read
  // strictly more cells before it is suggested.
  if (there * 10 >= values * 9 && there > here)
    return "; pozor: " + percent(there) + " hodnot jsou cisla s desetinnou " +
           (other == ',' ? "carkou" : "teckou") + ", cte je --decimal " + other;
  // Some value is not a number here, as equal counts returned above, so firstNonNumber has an
  // example to give. The percentage is rounded down: 199 of 200 shows as 99 %.
  if (here * 10 >= values * 9)
    return "; pozor: " + percent(here) + " hodnot jsou cisla, ostatni ne (napr. \"" +
           oneLine(coder.firstNonNumber()) + "\"); oznacite-li je jako chybejici (? nebo prazdne pole), "
           "sloupec rozdeli -q nebo -c";
  return "";
}
