#include "RulesTool.h"

#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <unordered_map>

#include "Cleanup.h"
#include "FisherExact.h"
#include "Measures.h"
#include "RuleCounter.h"
#include "Messages.h"
#include "OutputFiles.h"
#include "Parallel.h"
#include "SafeText.h"

namespace {

// "pravidlo", "pravidla" or "pravidel", as the count asks.
const char* rulesWord(int64_t n) {
  if (n == 1) return "pravidlo";
  return n >= 2 && n <= 4 ? "pravidla" : "pravidel";
}

std::string baseName(const std::string& path) {
  std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

bool RulesTool::loadInputs() {
  std::string error;
  if (!report_.load(options_.reportPath, error) ||
      (!options_.descPath.empty() && !descFile_.load(options_.descPath, error)) ||
      (!options_.codesPath.empty() && !codesFile_.load(options_.codesPath, error))) {
    std::fputs(error.c_str(), stderr);
    return false;
  }
  if ((!options_.descPath.empty() && !descriptions_.parse(descFile_.text, error)) ||
      (!options_.codesPath.empty() && !codebook_.parse(codesFile_.text, error))) {
    std::fputs(error.c_str(), stderr);
    return false;
  }
  return true;
}

bool RulesTool::checkOutputDiffers() const {
  if (options_.outputPath.empty()) return true;
  for (const InputFile* in : {&report_, &descFile_, &codesFile_}) {
    if (namesInput(options_.outputPath, *in)) {
      std::fprintf(stderr, messages::kOutputIsInput,
                   options_.outputPath.c_str());
      return false;
    }
  }
  // The data files are read later, as streams: compared by their paths' files.
  struct stat out;
  if (stat(options_.outputPath.c_str(), &out) != 0) return true;
  for (const std::string* path : {&options_.dataPath, &options_.holdoutPath}) {
    struct stat data;
    if (!path->empty() && stat(path->c_str(), &data) == 0 && data.st_dev == out.st_dev &&
        data.st_ino == out.st_ino) {
      std::fprintf(stderr, messages::kOutputIsInput,
                   options_.outputPath.c_str());
      return false;
    }
  }
  return true;
}

bool RulesTool::checkCodebookFits() const {
  if (options_.codesPath.empty() || options_.descPath.empty()) return true;
  std::map<int, const std::string*> described;
  for (const Descriptions::Column& c : descriptions_.columns()) described[c.number] = &c.name;
  for (const auto& entry : codebook_.columnNames()) {
    auto found = described.find(entry.first);
    if (found != described.end() && *found->second == entry.second) continue;
    std::fprintf(stderr,
                 "Ciselnik %s nepatri k popisum sloupcu %s: sloupec %d se v ciselniku jmenuje %s, "
                 "v popisech %s\n",
                 options_.codesPath.c_str(), options_.descPath.c_str(), entry.first,
                 visibleText(entry.second, true).c_str(),
                 found == described.end()
                     ? "neni"
                     : ("jmenuje " + visibleText(*found->second, true)).c_str());
    return false;
  }
  return true;
}

bool RulesTool::storeItem(const RuleItem& item, long line, StoredItem& out, bool& missing,
                          std::string& error) {
  const std::string& name = splitter_->names()[item.name];
  // Names and levels come from files of any origin: one rule makes them
  // safe for every format (see SafeText). A name's text is made once, by
  // its index, and a level's once, by its codebook entry.
  if (nameTexts_.size() <= static_cast<std::size_t>(item.name))
    nameTexts_.resize(splitter_->names().size());
  std::string& prefix = nameTexts_[item.name];
  if (prefix.empty()) prefix = visibleText(name, true) + '=';
  out.name = static_cast<uint32_t>(item.name);
  out.value = item.code;
  if (options_.codesPath.empty()) return true;
  int64_t index = -1;
  if (item.column > 0) {
    index = codebook_.indexOf(item.column, item.code);
  } else {
    // The report names the column: the codebook must know that name, and
    // for one column only.
    std::vector<int> columns = codebook_.columnsNamed(name);
    std::string where = "Chyba v souboru s pravidly na radku " + std::to_string(line) + ": ";
    if (columns.empty()) {
      error = where + "ciselnik nema sloupec " + visibleText(name, true) + "; nepatri k tomuto souboru\n";
      return false;
    }
    if (columns.size() > 1) {
      error = where + "sloupec " + visibleText(name, true) +
              " je v ciselniku vicekrat; zadejte soubor s popisy sloupcu parametrem -p\n";
      return false;
    }
    index = codebook_.indexOf(columns[0], item.code);
  }
  if (index < 0) {
    error = "Chyba v souboru s pravidly na radku " + std::to_string(line) +
            ": ciselnik nema uroven pro kod " + std::to_string(item.code) + " sloupce " + visibleText(name, true) +
            "\n";
    return false;
  }
  if (levelTexts_.empty()) levelTexts_.resize(codebook_.size());
  if (levelTexts_[index].empty()) levelTexts_[index] = visibleText(codebook_.at(index).level, true);
  out.value = index;
  missing = missing || codebook_.at(index).missing;
  return true;
}

bool RulesTool::storeRule(ReportRule& rule, std::string& error) {
  StoredRule stored;
  stored.rule = rule.rule;
  // The reader has checked every cell against 2^31 - 1.
  stored.a = static_cast<uint32_t>(rule.a);
  stored.b = static_cast<uint32_t>(rule.b);
  stored.c = static_cast<uint32_t>(rule.c);
  stored.d = static_cast<uint32_t>(rule.d);
  if (items_.size() + rule.ante.size() + rule.sukc.size() > UINT32_MAX) {
    error = "Soubor s pravidly ma prilis mnoho polozek\n";
    return false;
  }
  stored.firstItem = static_cast<uint32_t>(items_.size());
  stored.anteCount = static_cast<uint32_t>(rule.ante.size());
  stored.sukcCount = static_cast<uint32_t>(rule.sukc.size());
  stored.missing = false;
  bool withData = !options_.dataPath.empty() || !options_.holdoutPath.empty();
  for (const std::vector<RuleItem>* side : {&rule.ante, &rule.sukc}) {
    for (const RuleItem& item : *side) {
      StoredItem kept;
      if (!storeItem(item, rule.line, kept, stored.missing, error)) return false;
      items_.push_back(kept);
      if (withData) {
        int32_t index;
        if (!dataItem(item, rule.line, index, error)) return false;
        dataItemOf_.push_back(index);
      }
    }
  }
  if (withData) lines_.push_back(rule.line);
  stored_.push_back(stored);
  return true;
}

bool RulesTool::readRules() {
  splitter_.reset(new RuleLineSplitter(options_.descPath.empty() ? nullptr : &descriptions_));
  ReportReader reader(*splitter_, !options_.descPath.empty());
  std::string error;
  // Room for every rule and item at once, counted from the text (an item
  // ends in "] ", a rule starts a line with "Jestlize "; other text can only
  // make the counts larger): grown by doubling, the arrays would hold two
  // copies at the moment of the run's peak.
  // Counted a slice at a time on the threads: each counts what starts in it.
  const std::string& text = report_.text;
  const std::size_t kSlice = 1 << 20;
  std::size_t slices = text.size() / kSlice + 1;
  std::vector<std::size_t> sliceRules(slices), sliceItems(slices);
  parallel::parallelFor(slices, [&](std::size_t k) {
    std::size_t from = k * kSlice, to = std::min(text.size(), from + kSlice);
    std::size_t rules = 0, items = 0;
    for (std::size_t at = text.find("] ", from); at < to; at = text.find("] ", at + 2)) ++items;
    for (std::size_t at = text.find("Jestlize ", from); at < to;
         at = text.find("Jestlize ", at + 9))
      rules += at == 0 || text[at - 1] == '\n';
    sliceRules[k] = rules;
    sliceItems[k] = items;
  });
  std::size_t rules = 0, items = 0;
  for (std::size_t k = 0; k < slices; ++k) {
    rules += sliceRules[k];
    items += sliceItems[k];
  }
  stored_.reserve(rules);
  items_.reserve(items);
  auto take = [this, &error](ReportRule& rule) { return storeRule(rule, error); };
  if (!reader.read(report_.text, take, error)) {
    std::fputs(error.c_str(), stderr);
    return false;
  }
  // The stored rules hold all that is needed now. (Assigning an empty
  // string would keep the text's buffer: a swap gives it back.)
  std::string().swap(report_.text);
  stored_.shrink_to_fit();
  items_.shrink_to_fit();
  if (needKeys()) makeKeys();
  return true;
}

void RulesTool::makeKeys() {
  // An item is its name and its code (or codebook entry, one to a code):
  // each distinct one gets the next number.
  std::unordered_map<uint64_t, uint32_t> numbers;
  auto number = [&numbers](const StoredItem& item) {
    uint64_t both = static_cast<uint64_t>(item.name) << 32 | static_cast<uint32_t>(item.value);
    return numbers.emplace(both, static_cast<uint32_t>(numbers.size())).first->second;
  };
  keys_.reserve(stored_.size(), items_.size());
  std::vector<uint32_t> ante, sukc;
  for (const StoredRule& r : stored_) {
    ante.clear();
    sukc.clear();
    for (uint32_t k = 0; k < r.anteCount; ++k) ante.push_back(number(items_[r.firstItem + k]));
    for (uint32_t k = 0; k < r.sukcCount; ++k)
      sukc.push_back(number(items_[r.firstItem + r.anteCount + k]));
    keys_.add(ante, sukc);
  }
}

void RulesTool::computeStatistics() {
  logP_.resize(stored_.size());
  // Each rule's test is its own: on the threads, a block of rules each.
  const std::size_t kBlock = 8192;
  parallel::parallelFor((stored_.size() + kBlock - 1) / kBlock, [this](std::size_t k) {
    FisherExact fisher;
    std::size_t end = std::min(stored_.size(), (k + 1) * kBlock);
    for (std::size_t i = k * kBlock; i < end; ++i) {
      const StoredRule& r = stored_[i];
      logP_[i] = fisher.logUpperTail(r.a, r.b, r.c, r.d);
    }
  });
  logAdjusted_ = adjustLogP(logP_, options_.adjust);
}

void RulesTool::fillRow(std::size_t i, RuleRow& row, bool withText) const {
  const StoredRule& r = stored_[i];
  row.rule = r.rule;
  row.missing = r.missing;
  row.redundant = !redundant_.empty() && redundant_[i];
  row.a = r.a;
  row.b = r.b;
  row.c = r.c;
  row.d = r.d;
  computeMeasures(row);
  const double kLog10E = 0.434294481903251827651;
  row.p_value = std::exp(logP_[i]);
  row.p_adjusted = std::exp(logAdjusted_[i]);
  row.log10_p_value = logP_[i] * kLog10E;
  row.log10_p_adjusted = logAdjusted_[i] * kLog10E;
  if (!productiveLogP_.empty()) {
    row.productive_p = std::exp(productiveLogP_[i]);
    row.log10_productive_p = productiveLogP_[i] * kLog10E;
  }
  if (!holdout_.empty()) {
    const HoldoutCells& h = holdout_[i];
    row.holdout_a = h.a;
    row.holdout_b = h.b;
    row.holdout_c = h.c;
    row.holdout_d = h.d;
    double n = static_cast<double>(holdoutRows_), a = h.a, x = a + h.b, y = a + h.c;
    row.holdout_support = a / n;
    row.holdout_confidence = x > 0 ? a / x : std::nan("");
    row.holdout_lift = h.a > 0 ? a * n / (x * y) : 0;
    row.holdout_p_value = std::exp(h.logP);
    row.holdout_p_adjusted = std::exp(h.logAdjusted);
    row.log10_holdout_p_adjusted = h.logAdjusted * kLog10E;
  }
  if (!withText) return;
  const bool coded = options_.codesPath.empty();
  auto join = [this, coded](std::string& out, uint32_t from, uint32_t count) {
    out.clear();
    for (uint32_t k = 0; k < count; ++k) {
      if (k > 0) out += " & ";
      const StoredItem& item = items_[from + k];
      out += nameTexts_[item.name];
      if (coded) {
        char digits[16];
        std::to_chars_result end = std::to_chars(digits, digits + sizeof digits, item.value);
        out.append(digits, end.ptr);
      } else {
        out += levelTexts_[static_cast<std::size_t>(item.value)];
      }
    }
  };
  join(row.antecedent, r.firstItem, r.anteCount);
  join(row.succedent, r.firstItem + r.anteCount, r.sukcCount);
}

bool RulesTool::dataItem(const RuleItem& item, long line, int32_t& index, std::string& error) {
  int column = item.column;
  const std::string& name = splitter_->names()[item.name];
  if (column == 0 && !options_.codesPath.empty()) {
    std::vector<int> columns = codebook_.columnsNamed(name);
    if (columns.size() == 1) column = columns[0];
  }
  if (column == 0) {
    error = "Chyba v souboru s pravidly na radku " + std::to_string(line) + ": u polozky " +
            visibleText(name, true) +
            " neni znamo cislo sloupce, ktere --data a --holdout potrebuji (zadejte -p)\n";
    return false;
  }
  auto found = dataItemIndex_.emplace(std::make_pair(column, item.code),
                                      static_cast<int32_t>(dataItems_.size()));
  if (found.second) dataItems_.push_back(DataItem{column, item.code});
  index = found.first->second;
  return true;
}

void RulesTool::dataItemsOf(std::size_t i, std::vector<int>& ante, std::vector<int>& sukc) const {
  const StoredRule& r = stored_[i];
  const int32_t* first = dataItemOf_.data() + r.firstItem;
  ante.assign(first, first + r.anteCount);
  sukc.assign(first + r.anteCount, first + r.anteCount + r.sukcCount);
}

bool RulesTool::readData(const std::string& path, RowSets& data, const RowSets* mining) const {
  // The number of columns the report's table has, when anything says so;
  // the file is checked against it before its rows are read.
  int expected = 0;
  if (!options_.descPath.empty())
    expected = static_cast<int>(descriptions_.columns().size());
  else if (!options_.codesPath.empty())
    expected = codebook_.lastColumn();
  else if (mining != nullptr)
    expected = mining->columns();
  int used = dataItems_.empty() ? 0 : dataItemIndex_.rbegin()->first.first;
  std::string error;
  if (!data.read(path, dataItems_, error, expected, used)) {
    std::fputs(error.c_str(), stderr);
    return false;
  }
  for (int column = 1; column <= data.columns(); ++column) {
    int64_t lo, hi;
    const char* from = "ciselniku";
    if (!options_.codesPath.empty()) {
      if (!codebook_.codeRange(column, lo, hi)) continue;
    } else if (mining != nullptr) {
      lo = mining->minValue(column);
      hi = mining->maxValue(column);
      from = "datech, ze kterych zprava vznikla";
    } else {
      break;
    }
    int64_t bad = data.minValue(column) < lo ? data.minValue(column)
                  : data.maxValue(column) > hi ? data.maxValue(column)
                                               : lo;
    if (bad < lo || bad > hi) {
      std::fprintf(stderr,
                   "Soubor s daty %s: sloupec %d ma kod %lld mimo rozsah %lld az %lld v %s\n",
                   path.c_str(), column, static_cast<long long>(bad), static_cast<long long>(lo),
                   static_cast<long long>(hi), from);
      return false;
    }
  }
  return true;
}

bool RulesTool::evaluateOnMiningData() {
  mining_.reset(new RowSets);
  if (!readData(options_.dataPath, *mining_, nullptr)) return false;
  std::vector<int> ante, sukc;
  // Every generalisation of a rule is tested, 2^k - 1 for k antecedent
  // items: beyond the counter's bound the run is refused rather than
  // tested against some of them.
  for (std::size_t i = 0; i < stored_.size(); ++i) {
    dataItemsOf(i, ante, sukc);
    std::sort(ante.begin(), ante.end());
    std::size_t k = static_cast<std::size_t>(std::unique(ante.begin(), ante.end()) - ante.begin());
    if (k > RuleCounter::kMostGeneralisedItems) {
      std::fprintf(stderr,
                   "Pravidlo %lld (radek %ld) ma v antecedentu %zu polozek: productive_p "
                   "(--data) se pocita nejvyse pro %zu\n",
                   static_cast<long long>(stored_[i].rule), lines_[i], k,
                   RuleCounter::kMostGeneralisedItems);
      return false;
    }
  }
  RuleCounter counter(*mining_);
  auto itemsOf = [this](std::size_t i, std::vector<int>& ante, std::vector<int>& sukc) {
    dataItemsOf(i, ante, sukc);
  };
  counter.plan(stored_.size(), itemsOf, true);
  FisherExact fisher;
  productiveLogP_.assign(stored_.size(), 0);
  for (std::size_t i = 0; i < stored_.size(); ++i) {
    const StoredRule& r = stored_[i];
    dataItemsOf(i, ante, sukc);
    FourCells t = counter.table(ante, sukc);
    if (t.a != r.a || t.b != r.b || t.c != r.c || t.d != r.d) {
      std::fprintf(stderr,
                   "Soubor s daty %s neodpovida zprave: pravidlo %lld (radek %ld) ma v datech "
                   "a b c d = %lld %lld %lld %lld, ve zprave %lld %lld %lld %lld\n",
                   options_.dataPath.c_str(), static_cast<long long>(r.rule), lines_[i],
                   static_cast<long long>(t.a), static_cast<long long>(t.b),
                   static_cast<long long>(t.c), static_cast<long long>(t.d),
                   static_cast<long long>(r.a), static_cast<long long>(r.b),
                   static_cast<long long>(r.c), static_cast<long long>(r.d));
      return false;
    }
    productiveLogP_[i] = counter.productiveLogP(ante, sukc, t, fisher);
  }
  // Only its column ranges are needed from here on (for the holdout check).
  mining_->dropRows();
  return true;
}

bool RulesTool::evaluateOnHoldout(std::vector<std::size_t>& order) {
  RowSets holdout;
  if (!readData(options_.holdoutPath, holdout, mining_.get())) return false;
  mining_.reset();
  holdoutRows_ = holdout.rows();
  holdout_.assign(stored_.size(), HoldoutCells());
  RuleCounter counter(holdout);
  // The rules are counted in the report's order, where neighbours share
  // their antecedents; the sort of the selection would scatter them.
  std::vector<std::size_t> inReportOrder(order);
  std::sort(inReportOrder.begin(), inReportOrder.end());
  auto itemsOf = [&](std::size_t k, std::vector<int>& ante, std::vector<int>& sukc) {
    dataItemsOf(inReportOrder[k], ante, sukc);
  };
  counter.plan(inReportOrder.size(), itemsOf, false);
  std::vector<int> ante, sukc;
  FisherExact fisher;
  for (std::size_t k = 0; k < inReportOrder.size(); ++k) {
    HoldoutCells& h = holdout_[inReportOrder[k]];
    dataItemsOf(inReportOrder[k], ante, sukc);
    FourCells t = counter.table(ante, sukc);
    h.a = static_cast<uint32_t>(t.a);
    h.b = static_cast<uint32_t>(t.b);
    h.c = static_cast<uint32_t>(t.c);
    h.d = static_cast<uint32_t>(t.d);
    h.logP = fisher.logUpperTail(t.a, t.b, t.c, t.d);
  }
  std::vector<double> logP(order.size());
  for (std::size_t k = 0; k < order.size(); ++k) logP[k] = holdout_[order[k]].logP;
  std::vector<double> adjusted = adjustLogP(logP, options_.adjust);
  std::vector<std::size_t> kept;
  for (std::size_t k = 0; k < order.size(); ++k) {
    holdout_[order[k]].logAdjusted = adjusted[k];
    if (!options_.haveMaxHoldoutP || std::exp(adjusted[k]) <= options_.maxHoldoutP) kept.push_back(order[k]);
  }
  order.swap(kept);
  return true;
}

double RulesTool::heldLevel() const { return options_.haveMaxHoldoutP ? options_.maxHoldoutP : 0.05; }

unsigned RulesTool::columnGroups() const {
  return (options_.holdoutPath.empty() ? 0u : unsigned{kHoldoutColumns}) |
         (options_.dataPath.empty() ? 0u : unsigned{kProductiveColumns});
}

// The stored rules as the selection and the writers read them: all in
// report order, or those of an order.
class RulesTool::StoredRules : public RuleSource {
 public:
  StoredRules(const RulesTool& tool, const std::vector<std::size_t>* order)
      : tool_(tool), order_(order) {}
  std::size_t size() const override {
    return order_ != nullptr ? order_->size() : tool_.stored_.size();
  }
  void fill(std::size_t i, RuleRow& row, bool withText) const override {
    tool_.fillRow(order_ != nullptr ? (*order_)[i] : i, row, withText);
  }

 private:
  const RulesTool& tool_;
  const std::vector<std::size_t>* order_;
};

// The width of the terminal standard output is, or 0 when it is none (a
// file or a pipe keeps one rule a line).
static std::size_t terminalWidth() {
  if (!isatty(STDOUT_FILENO)) return 0;
  winsize ws{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0) return ws.ws_col;
  return 80;
}

bool RulesTool::writeOutput(const RuleSource& shown) const {
  const bool grouped = options_.perSuccedent >= 0;
  std::string title =
      options_.reportPath == "-" ? std::string("vidlo-rules")
                         : "vidlo-rules: " + visibleText(baseName(options_.reportPath), true);
  if (options_.outputPath.empty()) {
    // What reaches standard output cannot be taken back: a signal from here
    // on ends the program by its own action, not with "nothing written".
    cleanup::releaseSignals();
    writeTable(stdout, shown, options_.format, title, columnGroups(), terminalWidth(), heldLevel(),
               grouped);
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
      std::fputs("Chyba pri zapisu na standardni vystup\n", stderr);
      return false;
    }
    return true;
  }
  OutputFiles files;
  std::FILE* out = files.create(options_.outputPath);
  if (out == nullptr) {
    std::fputs(files.error().c_str(), stderr);
    return false;
  }
  writeTable(out, shown, options_.format, title, columnGroups(), 0, heldLevel(), grouped);
  if (!files.commit()) {
    std::fputs(files.error().c_str(), stderr);
    return false;
  }
  return true;
}

int RulesTool::run(int argc, char** argv) {
  cleanup::setUpSignals();
  switch (readRulesOptions(argc, argv, options_)) {
    case commandline::Result::kRun:
      break;
    case commandline::Result::kHelp:
      printRulesUsage(stdout);
      return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : -1;
    case commandline::Result::kUsage:
      printRulesUsage(stderr);
      return -1;
    case commandline::Result::kFailed:
      return -1;
  }
  if (!loadInputs() || !checkCodebookFits() || !checkOutputDiffers() || !readRules()) return -1;
  if (!options_.dataPath.empty() && !evaluateOnMiningData()) return -1;
  computeStatistics();
  // Rules on a missing value are left out after the p values are adjusted,
  // which therefore still count every rule of the report.
  int64_t missing = 0;
  for (const StoredRule& rule : stored_) missing += rule.missing;
  options_.selection.dropMissing = !options_.keepMissing;
  if (options_.format == Format::kHtml) {
    // The page's switch hides the redundant rules itself.
    redundant_ = findRedundant(StoredRules(*this, nullptr), keys_);
  }
  std::vector<std::size_t> order = selectRules(StoredRules(*this, nullptr), keys_, options_.selection);
  keys_ = RuleItemKeys();
  if (!options_.holdoutPath.empty() && !evaluateOnHoldout(order)) return -1;
  int64_t beyondBest = 0;
  if (options_.perSuccedent >= 0) {
    auto succedentOf = [this](std::size_t i) {
      const StoredRule& r = stored_[i];
      const StoredItem* first = items_.data() + r.firstItem + r.anteCount;
      return std::string(reinterpret_cast<const char*>(first), r.sukcCount * sizeof(StoredItem));
    };
    beyondBest = keepBestPerSuccedent(order, options_.perSuccedent, succedentOf);
  }
  StoredRules shown(*this, &order);
  bool none = stored_.empty();
  if (!writeOutput(shown)) return -1;
  if (beyondBest > 0)
    std::fprintf(stderr,
                 "... a %s %lld %s (--per-succedent %lld ukazuje jen nejlepsi z kazdeho "
                 "sukcedentu)\n",
                 beyondBest <= 4 ? "dalsi" : "dalsich", static_cast<long long>(beyondBest),
                 rulesWord(beyondBest),
                 static_cast<long long>(options_.perSuccedent));
  if (none) std::fputs("V souboru s pravidly nebylo nalezeno zadne pravidlo\n", stderr);
  if (missing > 0 && !options_.keepMissing) {
    std::fprintf(stderr, "Vynechano %lld %s s polozkou na chybejici hodnote (ponecha je --keep-missing)\n",
                 static_cast<long long>(missing), rulesWord(missing));
  }
  return 0;
}
