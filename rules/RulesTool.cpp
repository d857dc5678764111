#include "RulesTool.h"

#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>

#include "Cleanup.h"
#include "FisherExact.h"
#include "Measures.h"
#include "Messages.h"
#include "OutputFiles.h"
#include "Parallel.h"
#include "SafeText.h"
#include "StatusLine.h"

namespace {

// "pravidlo", "pravidla" or "pravidel", as the count asks.
const char* rulesWord(int64_t n) {
  // Zero takes the last form together with 5 and more, and so do numbers such as 22: only 2, 3 and
  // 4 themselves take the middle one.
  if (n == 1) return "pravidlo";
  return n >= 2 && n <= 4 ? "pravidla" : "pravidel";
}

}  // namespace

bool RulesTool::loadInputs() {
  std::string error;
  status::step("Cteni zpravy", status::Unit::kBytes, 0);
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

bool RulesTool::readRules() {
  bool withData = !options_.dataPath.empty() || !options_.holdoutPath.empty();
  store_.reset(new RuleStore(options_.descPath.empty() ? nullptr : &descriptions_,
                             options_.codesPath.empty() ? nullptr : &codebook_, withData));
  std::string error;
  if (!store_->read(report_.text, error)) {
    std::fputs(error.c_str(), stderr);
    return false;
  }
  // The store holds all that is needed now. (Assigning an empty string
  // would keep the text's buffer: a swap gives it back.) The keys are made
  // after, so that the two never take memory at once.
  std::string().swap(report_.text);
  if (needKeys()) keys_ = store_->keys();
  if (withData)
    check_.reset(new DataCheck(*store_, options_.codesPath.empty() ? nullptr : &codebook_,
                               static_cast<int>(descriptions_.columns().size())));
  return true;
}

void RulesTool::computeStatistics() {
  logP_.resize(store_->size());
  // Each rule's test is its own: on the threads, a block of rules each.
  const std::size_t kBlock = 8192;
  status::step("Fisheruv test", status::Unit::kRules, static_cast<long long>(store_->size()));
  parallel::parallelFor((store_->size() + kBlock - 1) / kBlock, [this](std::size_t k) {
    // One test (and its cache of tables) per thread for all its blocks: a
    // cache made for each block would be mostly empty, and cost more to
    // clear than a block of tests. Its results do not depend on what it
    // holds.
    static thread_local FisherExact fisher;
    std::size_t end = std::min(store_->size(), (k + 1) * kBlock);
    for (std::size_t i = k * kBlock; i < end; ++i) {
      const RuleStore::Rule& r = store_->rule(i);
      logP_[i] = fisher.logUpperTail(r.a, r.b, r.c, r.d);
    }
    status::advance(static_cast<long long>(end - k * kBlock));
  });
  logAdjusted_ = adjustLogP(logP_, options_.adjust);
}

void RulesTool::fillRow(std::size_t i, RuleRow& row, bool withText) const {
  const RuleStore::Rule& r = store_->rule(i);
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
  if (check_) check_->fill(i, row);
  if (withText) store_->texts(i, row.antecedent, row.succedent);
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
    return order_ != nullptr ? order_->size() : tool_.store_->size();
  }
  void fill(std::size_t i, RuleRow& row, bool withText) const override {
    tool_.fillRow(order_ != nullptr ? (*order_)[i] : i, row, withText);
  }
  // In an order, the rules are scattered over the store: the records and
  // p values of the whole batch are asked for first (loads that do not
  // wait for each other), then the items, which need the records.
  void prefetch(std::size_t from, std::size_t to) const override {
    if (order_ == nullptr) return;
    for (std::size_t i = from; i < to; ++i) {
      std::size_t at = (*order_)[i];
      tool_.store_->prefetchRule(at);
      __builtin_prefetch(&tool_.logP_[at]);
      __builtin_prefetch(&tool_.logAdjusted_[at]);
    }
    for (std::size_t i = from; i < to; ++i) tool_.store_->prefetchItems((*order_)[i]);
  }

 private:
  const RulesTool& tool_;
  const std::vector<std::size_t>* order_;
};

// The width of the terminal standard output is, or 0 when it is none (a
// file or a pipe keeps one rule a line).
static std::size_t terminalWidth() {
  if (!isatty(STDOUT_FILENO)) return 0;
  // COLUMNS, as the shell sets it or the user gives it, before the window's.
  const char* columns = std::getenv("COLUMNS");
  if (columns != nullptr && *columns >= '1' && *columns <= '9' && std::strlen(columns) <= 5 &&
      std::strspn(columns, "0123456789") == std::strlen(columns))
    return static_cast<std::size_t>(std::atoi(columns));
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
    const std::size_t width = terminalWidth();
    std::vector<std::string> dropped;
    writeTable(stdout, shown, options_.format, title, columnGroups(), width, heldLevel(), grouped,
               &dropped);
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
      std::fputs(messages::kStdoutFailed, stderr);
      return false;
    }
    if (!dropped.empty()) {
      std::string names;
      for (const std::string& name : dropped) names += (names.empty() ? "" : ", ") + name;
      std::fprintf(stderr,
                   "Na sirku terminalu (%zu znaku) se %s %s %s; vsechny sloupce ukaze -f csv "
                   "nebo vystup do souboru ci roury\n",
                   width, dropped.size() == 1 ? "nevesel" : "nevesly",
                   dropped.size() == 1 ? "sloupec" : "sloupce", names.c_str());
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
      if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fputs(messages::kStdoutFailed, stderr);
        return -1;
      }
      return 0;
    case commandline::Result::kUsage:
      printRulesUsage(stderr);
      return -1;
    case commandline::Result::kFailed:
      return -1;
  }
  // A long run says on the terminal how far along it is; the line goes at
  // every end of the run.
  status::start(status::keepsOffScreen(options_.outputPath));
  struct EraseAtEnd {
    ~EraseAtEnd() { status::erase(); }
  } eraseAtEnd;
  if (!loadInputs() || !checkCodebookFits() || !checkOutputDiffers() || !readRules()) return -1;
  if (!options_.dataPath.empty() && !check_->onMiningData(options_.dataPath)) return -1;
  computeStatistics();
  // Rules on a missing value are left out after the p values are adjusted,
  // which therefore still count every rule of the report.
  int64_t missing = 0;
  for (std::size_t i = 0; i < store_->size(); ++i) missing += store_->rule(i).missing;
  options_.selection.dropMissing = !options_.keepMissing;
  if (options_.format == Format::kHtml) {
    // The page's switch hides the redundant rules itself.
    redundant_ = findRedundant(StoredRules(*this, nullptr), keys_);
  }
  status::step("Vyber a razeni", status::Unit::kRules, static_cast<long long>(store_->size()));
  std::vector<std::size_t> order = selectRules(StoredRules(*this, nullptr), keys_, options_.selection);
  keys_ = RuleItemKeys();
  if (!options_.holdoutPath.empty() &&
      !check_->onHoldout(options_.holdoutPath, options_.adjust, options_.haveMaxHoldoutP,
                         options_.maxHoldoutP, order))
    return -1;
  int64_t beyondBest = 0;
  if (options_.perSuccedent >= 0) {
    auto succedentOf = [this](std::size_t i) { return store_->succedentKey(i); };
    beyondBest = keepBestPerSuccedent(order, options_.perSuccedent, succedentOf);
  }
  StoredRules shown(*this, &order);
  bool none = store_->size() == 0;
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
