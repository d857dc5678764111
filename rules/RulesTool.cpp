#include "RulesTool.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>

#include "FisherTest.h"
#include "Measures.h"
#include "Cleanup.h"
#include "RuleCounter.h"
#include "OutputFiles.h"
#include "SafeText.h"

namespace {

bool badValue(const std::string& option, const std::string& value, const char* allowed) {
  std::fprintf(stderr, "Neplatna hodnota %s parametru %s (%s)\n", value.c_str(), option.c_str(),
               allowed);
  return false;
}

bool parseReal(const std::string& s, double& out) {
  if (s.empty() || s[0] == ' ') return false;
  char* end = nullptr;
  errno = 0;
  double v = std::strtod(s.c_str(), &end);
  if (*end != '\0' || errno == ERANGE || !std::isfinite(v)) return false;
  out = v;
  return true;
}

bool parseCount(const std::string& s, int64_t& out) {
  if (s.empty() || s.size() > 18 || s.find_first_not_of("0123456789") != std::string::npos)
    return false;
  out = std::stoll(s);
  return true;
}

std::string baseName(const std::string& path) {
  std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

void RulesTool::printUsage() {
  std::printf("\nProgram vypise pravidla ze souboru vysledku programu vidlo (spusteneho s -t)\n");
  std::printf("jako serazenou tabulku s dalsimi mirami a Fisherovym testem.\n");
  std::printf(
      "\nSpusteni: vidlo-rules [parametry] [soubor]   (bez souboru cte standardni vstup)\n");
  std::printf("Parametry:  -p <soubor>      - soubor s popisy sloupcu, se kterym bezel vidlo\n");
  std::printf(
      "            -c <soubor>      - ciselnik (sloupec, jmeno, kod, uroven): misto kodu urovne\n");
  std::printf("            -f <format>      - text (vychozi), csv, tsv, json, markdown, html\n");
  std::printf(
      "            -s <klic>        - razeni: lift (vychozi), confidence, support, leverage,\n");
  std::printf(
      "                               conviction (sestupne), p (vzestupne), order (jak v "
      "souboru)\n");
  std::printf("            --top <N>        - jen prvnich N pravidel\n");
  std::printf("            --min-lift <X>   - jen pravidla s liftem alespon X\n");
  std::printf("            --max-p <X>      - jen pravidla s upravenou p-hodnotou nejvyse X\n");
  std::printf(
      "            --non-redundant  - vynecha pravidlo, ma-li pravidlo se stejnym sukcedentem\n");
  std::printf("                               a mensim antecedentem alespon jeho spolehlivost\n");
  std::printf(
      "            --adjust <m>     - uprava p-hodnot: none, bonferroni, holm (vychozi), bh\n");
  std::printf(
      "            --data <soubor>  - datovy soubor, ze ktereho zprava vznikla: overi a, b, c, d\n");
  std::printf(
      "                               a prida productive_p (nejvetsi p-hodnota proti pravidlum\n");
  std::printf("                               s antecedentem bez jedne polozky)\n");
  std::printf("            --productive     - jen pravidla s productive_p nejvyse 0.05 (s --data)\n");
  std::printf("            --alpha <A>      - hladina pro --productive misto 0.05\n");
  std::printf(
      "            --holdout <soub> - kontrolni datovy soubor: spocita vybrana pravidla znovu\n");
  std::printf("                               (sloupce holdout_*, uprava jen pres ne)\n");
  std::printf(
      "            --max-holdout-p <X> - jen pravidla s holdout_p_adjusted nejvyse X\n");
  std::printf("            -o <soubor>      - vystupni soubor (bez parametru standardni vystup)\n");
  std::printf("            -h               - vypise tuto napovedu a konci\n\n");
}

bool RulesTool::parseCommandLine(int argc, char** argv) {
  std::vector<std::string> positional;
  bool optionsEnd = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (optionsEnd || arg.size() < 2 || arg[0] != '-') {
      positional.push_back(arg);
      continue;
    }
    if (arg == "--") {
      optionsEnd = true;
      continue;
    }
    if (arg == "--non-redundant") {
      selection_.nonRedundant = true;
      continue;
    }
    if (arg == "--productive") {
      selection_.productive = true;
      continue;
    }
    std::string value;
    bool haveValue = false;
    std::size_t eq = arg.find('=');
    if (arg.compare(0, 2, "--") == 0 && eq != std::string::npos) {
      value = arg.substr(eq + 1);
      arg.erase(eq);
      haveValue = true;
    }
    static const char* const kWithValue[] = {
        "-p",      "-c",       "-f",     "-s",        "-o",      "--top",          "--min-lift",
        "--max-p", "--adjust", "--data", "--holdout", "--alpha", "--max-holdout-p"};
    bool known = false;
    for (const char* name : kWithValue) known = known || arg == name;
    if (!known || (!haveValue && i + 1 >= argc)) {
      printUsage();  // -h, an unknown option, or an option without its value
      return false;
    }
    if (!haveValue) value = argv[++i];
    if (arg == "-p") {
      descPath_ = value;
    } else if (arg == "-c") {
      codesPath_ = value;
    } else if (arg == "-o") {
      outputPath_ = value;
    } else if (arg == "-f") {
      if (!parseFormat(value, format_))
        return badValue(arg, value, "text, csv, tsv, json, markdown nebo html");
    } else if (arg == "-s") {
      if (!parseSortKey(value, selection_.sort))
        return badValue(arg, value,
                        "lift, confidence, support, leverage, conviction, p nebo order");
    } else if (arg == "--adjust") {
      if (!parseAdjustment(value, adjust_))
        return badValue(arg, value, "none, bonferroni, holm nebo bh");
    } else if (arg == "--top") {
      if (!parseCount(value, selection_.top))
        return badValue(arg, value, "cele cislo 0 nebo vetsi");
    } else if (arg == "--min-lift") {
      if (!parseReal(value, selection_.minLift)) return badValue(arg, value, "cislo");
      selection_.haveMinLift = true;
    } else if (arg == "--max-p") {
      if (!parseReal(value, selection_.maxP)) return badValue(arg, value, "cislo");
      selection_.haveMaxP = true;
    } else if (arg == "--data") {
      dataPath_ = value;
    } else if (arg == "--holdout") {
      holdoutPath_ = value;
    } else if (arg == "--alpha") {
      if (!parseReal(value, selection_.alpha) || selection_.alpha < 0 || selection_.alpha > 1)
        return badValue(arg, value, "cislo od 0 do 1");
      haveAlpha_ = true;
    } else if (arg == "--max-holdout-p") {
      if (!parseReal(value, maxHoldoutP_)) return badValue(arg, value, "cislo");
      haveMaxHoldoutP_ = true;
    }
  }
  struct Needs {
    bool given;
    const char* option;
    bool present;
    const char* needed;
  };
  const Needs needs[] = {
      {haveMaxHoldoutP_, "--max-holdout-p", !holdoutPath_.empty(), "--holdout"},
      {selection_.productive, "--productive", !dataPath_.empty(), "--data"},
      {haveAlpha_, "--alpha", selection_.productive, "--productive"},
  };
  for (const Needs& n : needs)
    if (n.given && !n.present) {
      std::fprintf(stderr, "Parametr %s lze pouzit jen s parametrem %s\n", n.option, n.needed);
      return false;
    }
  if (positional.size() > 1) {
    printUsage();
    return false;
  }
  if (!positional.empty()) reportPath_ = positional[0];
  if (outputPath_ == "-") outputPath_.clear();
  return true;
}

bool RulesTool::loadInputs() {
  std::string error;
  if (!report_.load(reportPath_, error) ||
      (!descPath_.empty() && !descFile_.load(descPath_, error)) ||
      (!codesPath_.empty() && !codesFile_.load(codesPath_, error))) {
    std::fputs(error.c_str(), stderr);
    return false;
  }
  if ((!descPath_.empty() && !descriptions_.parse(descFile_.text, error)) ||
      (!codesPath_.empty() && !codebook_.parse(codesFile_.text, error))) {
    std::fputs(error.c_str(), stderr);
    return false;
  }
  return true;
}

bool RulesTool::checkOutputDiffers() const {
  if (outputPath_.empty()) return true;
  for (const InputFile* in : {&report_, &descFile_, &codesFile_}) {
    if (namesInput(outputPath_, *in)) {
      std::fprintf(stderr, "Vystupni soubor %s je totozny se vstupnim souborem\n",
                   outputPath_.c_str());
      return false;
    }
  }
  // The data files are read later, as streams: compared by their paths' files.
  struct stat out;
  if (stat(outputPath_.c_str(), &out) != 0) return true;
  for (const std::string* path : {&dataPath_, &holdoutPath_}) {
    struct stat data;
    if (!path->empty() && stat(path->c_str(), &data) == 0 && data.st_dev == out.st_dev &&
        data.st_ino == out.st_ino) {
      std::fprintf(stderr, "Vystupni soubor %s je totozny se vstupnim souborem\n",
                   outputPath_.c_str());
      return false;
    }
  }
  return true;
}

bool RulesTool::checkCodebookFits() const {
  if (codesPath_.empty() || descPath_.empty()) return true;
  std::map<int, const std::string*> described;
  for (const Descriptions::Column& c : descriptions_.columns()) described[c.number] = &c.name;
  for (const auto& entry : codebook_.columnNames()) {
    auto found = described.find(entry.first);
    if (found != described.end() && *found->second == entry.second) continue;
    std::fprintf(stderr,
                 "Ciselnik %s nepatri k popisum sloupcu %s: sloupec %d se v ciselniku jmenuje %s, "
                 "v popisech %s\n",
                 codesPath_.c_str(), descPath_.c_str(), entry.first,
                 visibleText(entry.second, true).c_str(),
                 found == described.end()
                     ? "neni"
                     : ("jmenuje " + visibleText(*found->second, true)).c_str());
    return false;
  }
  return true;
}

bool RulesTool::describeSide(const std::vector<RuleItem>& items, long line, std::string& out,
                             std::string& error) {
  out.clear();
  for (const RuleItem& item : items) {
    if (!out.empty()) out += " & ";
    const std::string& name = splitter_->names()[item.name];
    // Names and levels come from files of any origin: one rule makes them
    // safe for every format (see SafeText). A name's text is made once, by
    // its index: a table lookup of what may be 10^5 names, whose items
    // recur too seldom for a cache of items to pay.
    if (nameTexts_.size() <= static_cast<std::size_t>(item.name))
      nameTexts_.resize(splitter_->names().size());
    std::string& prefix = nameTexts_[item.name];
    if (prefix.empty()) prefix = visibleText(name, true) + '=';
    out += prefix;
    if (codesPath_.empty()) {
      char digits[24];
      int len = std::snprintf(digits, sizeof digits, "%lld", static_cast<long long>(item.code));
      out.append(digits, static_cast<std::size_t>(len));
    } else {
      const std::string* level = nullptr;
      if (item.column > 0) {
        level = codebook_.level(item.column, item.code);
      } else {
        // The report names the column: the codebook must know that name,
        // and for one column only.
        std::vector<int> columns = codebook_.columnsNamed(name);
        std::string where = "Chyba v souboru s pravidly na radku " + std::to_string(line) + ": ";
        if (columns.empty()) {
          error = where + "ciselnik nema sloupec " + visibleText(name, true) +
                  "; nepatri k tomuto souboru\n";
          return false;
        }
        if (columns.size() > 1) {
          error = where + "sloupec " + visibleText(name, true) +
                  " je v ciselniku vicekrat; zadejte soubor s popisy sloupcu parametrem -p\n";
          return false;
        }
        level = codebook_.level(columns[0], item.code);
      }
      if (level == nullptr) {
        error = "Chyba v souboru s pravidly na radku " + std::to_string(line) +
                ": ciselnik nema uroven pro kod " + std::to_string(item.code) + " sloupce " +
                visibleText(name, true) +
                "\n";
        return false;
      }
      out += visibleText(*level, true);
    }
  }
  return true;
}

bool RulesTool::readRules() {
  splitter_.reset(new RuleLineSplitter(descPath_.empty() ? nullptr : &descriptions_));
  ReportReader reader(*splitter_, !descPath_.empty());
  std::string error;
  if (!reader.read(report_.text, rules_, error)) {
    std::fputs(error.c_str(), stderr);
    return false;
  }
  report_.text = std::string();  // the rules hold all that is needed now
  rows_.resize(rules_.size());
  if (selection_.nonRedundant) keys_.resize(rules_.size());
  auto key = [](const RuleItem& item) {
    return static_cast<uint64_t>(item.name) << 32 | static_cast<uint32_t>(item.code);
  };
  for (std::size_t i = 0; i < rules_.size(); ++i) {
    const ReportRule& rule = rules_[i];
    RuleRow& row = rows_[i];
    row.rule = rule.rule;
    row.a = rule.a;
    row.b = rule.b;
    row.c = rule.c;
    row.d = rule.d;
    if (!describeSide(rule.ante, rule.line, row.antecedent, error) ||
        !describeSide(rule.sukc, rule.line, row.succedent, error)) {
      std::fputs(error.c_str(), stderr);
      return false;
    }
    if (selection_.nonRedundant) {
      RuleItemKeys& k = keys_[i];
      for (const RuleItem& item : rule.ante) k.ante.push_back(key(item));
      for (const RuleItem& item : rule.sukc) k.sukc.push_back(key(item));
      for (std::vector<uint64_t>* side : {&k.ante, &k.sukc}) {
        std::sort(side->begin(), side->end());
        side->erase(std::unique(side->begin(), side->end()), side->end());
      }
    }
  }
  if (!dataPath_.empty() || !holdoutPath_.empty()) {
    ruleAnte_.resize(rules_.size());
    ruleSukc_.resize(rules_.size());
    ruleLine_.resize(rules_.size());
    for (std::size_t i = 0; i < rules_.size(); ++i) {
      ruleLine_[i] = rules_[i].line;
      for (const RuleItem& item : rules_[i].ante) {
        int index;
        if (!dataItem(item, rules_[i].line, index, error)) {
          std::fputs(error.c_str(), stderr);
          return false;
        }
        ruleAnte_[i].push_back(index);
      }
      for (const RuleItem& item : rules_[i].sukc) {
        int index;
        if (!dataItem(item, rules_[i].line, index, error)) {
          std::fputs(error.c_str(), stderr);
          return false;
        }
        ruleSukc_[i].push_back(index);
      }
    }
  }
  std::vector<ReportRule>().swap(rules_);
  return true;
}

bool RulesTool::dataItem(const RuleItem& item, long line, int& index, std::string& error) {
  int column = item.column;
  if (column == 0 && !codesPath_.empty()) {
    std::vector<int> columns = codebook_.columnsNamed(splitter_->names()[item.name]);
    if (columns.size() == 1) column = columns[0];
  }
  if (column == 0) {
    error = "Chyba v souboru s pravidly na radku " + std::to_string(line) + ": u polozky " +
            splitter_->names()[item.name] +
            " neni znamo cislo sloupce, ktere --data a --holdout potrebuji (zadejte -p)\n";
    return false;
  }
  auto found = itemIndex_.emplace(std::make_pair(column, item.code), static_cast<int>(items_.size()));
  if (found.second) items_.push_back(DataItem{column, item.code});
  index = found.first->second;
  return true;
}

bool RulesTool::readData(const std::string& path, RowSets& data, const RowSets* mining) const {
  std::string error;
  if (!data.read(path, items_, error)) {
    std::fputs(error.c_str(), stderr);
    return false;
  }
  // The number of columns the report's table has, when anything says so.
  int expected = 0;
  if (!descPath_.empty())
    expected = static_cast<int>(descriptions_.columns().size());
  else if (!codesPath_.empty())
    expected = codebook_.lastColumn();
  else if (mining != nullptr)
    expected = mining->columns();
  int used = items_.empty() ? 0 : itemIndex_.rbegin()->first.first;
  if ((expected > 0 && data.columns() != expected) || data.columns() < used) {
    std::fprintf(stderr, "Soubor s daty %s ma %d sloupcu, zprava jich ma %s%d\n", path.c_str(),
                 data.columns(), expected > 0 ? "" : "alespon ", expected > 0 ? expected : used);
    return false;
  }
  for (int column = 1; column <= data.columns(); ++column) {
    int64_t lo, hi;
    const char* from = "ciselniku";
    if (!codesPath_.empty()) {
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
  if (!readData(dataPath_, *mining_, nullptr)) return false;
  RuleCounter counter(*mining_);
  counter.plan(ruleAnte_, ruleSukc_, true);
  FisherTest fisher;
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    RuleRow& row = rows_[i];
    FourCells t = counter.table(ruleAnte_[i], ruleSukc_[i]);
    if (t.a != row.a || t.b != row.b || t.c != row.c || t.d != row.d) {
      std::fprintf(stderr,
                   "Soubor s daty %s neodpovida zprave: pravidlo %lld (radek %ld) ma v datech "
                   "a b c d = %lld %lld %lld %lld, ve zprave %lld %lld %lld %lld\n",
                   dataPath_.c_str(), static_cast<long long>(row.rule), ruleLine_[i],
                   static_cast<long long>(t.a), static_cast<long long>(t.b),
                   static_cast<long long>(t.c), static_cast<long long>(t.d),
                   static_cast<long long>(row.a), static_cast<long long>(row.b),
                   static_cast<long long>(row.c), static_cast<long long>(row.d));
      return false;
    }
    row.productive_p = std::exp(counter.productiveLogP(ruleAnte_[i], ruleSukc_[i], fisher));
  }
  // Only its column ranges are needed from here on (for the holdout check).
  return true;
}

bool RulesTool::evaluateOnHoldout(std::vector<std::size_t>& order) {
  RowSets holdout;
  if (!readData(holdoutPath_, holdout, mining_.get())) return false;
  mining_.reset();
  RuleCounter counter(holdout);
  // The rules are counted in the report's order, where neighbours share
  // their antecedents; the sort of the selection would scatter them.
  std::vector<std::size_t> inReportOrder(order);
  std::sort(inReportOrder.begin(), inReportOrder.end());
  {
    std::vector<std::vector<int>> ante, sukc;
    for (std::size_t i : inReportOrder) {
      ante.push_back(ruleAnte_[i]);
      sukc.push_back(ruleSukc_[i]);
    }
    counter.plan(ante, sukc, false);
  }
  FisherTest fisher;
  for (std::size_t i : inReportOrder) {
    RuleRow& row = rows_[i];
    FourCells t = counter.table(ruleAnte_[i], ruleSukc_[i]);
    row.holdout_a = t.a;
    row.holdout_b = t.b;
    row.holdout_c = t.c;
    row.holdout_d = t.d;
    double n = static_cast<double>(holdout.rows());
    double a = static_cast<double>(t.a), x = static_cast<double>(t.a + t.b),
           y = static_cast<double>(t.a + t.c);
    row.holdout_support = a / n;
    row.holdout_confidence = x > 0 ? a / x : std::nan("");
    row.holdout_lift = t.a > 0 ? a * n / (x * y) : 0;
    row.holdout_p_value = fisher.logUpperTail(t.a, t.b, t.c, t.d);  // its log, for now
  }
  std::vector<double> logP(order.size());
  for (std::size_t k = 0; k < order.size(); ++k) logP[k] = rows_[order[k]].holdout_p_value;
  std::vector<double> adjusted = adjustLogP(logP, adjust_);
  std::vector<std::size_t> kept;
  for (std::size_t k = 0; k < order.size(); ++k) {
    RuleRow& row = rows_[order[k]];
    row.holdout_p_value = std::exp(logP[k]);
    row.holdout_p_adjusted = std::exp(adjusted[k]);
    if (!haveMaxHoldoutP_ || row.holdout_p_adjusted <= maxHoldoutP_) kept.push_back(order[k]);
  }
  order.swap(kept);
  return true;
}

void RulesTool::computeStatistics() {
  FisherTest fisher;
  std::vector<double> logP(rows_.size());
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    RuleRow& row = rows_[i];
    computeMeasures(row);
    logP[i] = fisher.logUpperTail(row.a, row.b, row.c, row.d);
  }
  std::vector<double> adjusted = adjustLogP(logP, adjust_);
  const double kLog10E = 0.434294481903251827651;
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    rows_[i].p_value = std::exp(logP[i]);
    rows_[i].p_adjusted = std::exp(adjusted[i]);
    rows_[i].log10_p_value = logP[i] * kLog10E;
    rows_[i].log10_p_adjusted = adjusted[i] * kLog10E;
  }
}

ExtraColumns RulesTool::extraColumns() const {
  ExtraColumns extra;
  extra.holdout = !holdoutPath_.empty();
  extra.productive = !dataPath_.empty();
  if (haveMaxHoldoutP_) extra.heldLevel = maxHoldoutP_;
  return extra;
}

bool RulesTool::writeOutput(const std::vector<RuleRow>& shown) const {
  std::string title =
      reportPath_ == "-" ? std::string("vidlo-rules")
                         : "vidlo-rules: " + visibleText(baseName(reportPath_), true);
  if (outputPath_.empty()) {
    writeTable(stdout, shown, format_, title, extraColumns());
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
      std::fputs("Chyba pri zapisu na standardni vystup\n", stderr);
      return false;
    }
    return true;
  }
  OutputFiles files;
  std::FILE* out = files.create(outputPath_);
  if (out == nullptr) {
    std::fputs(files.error().c_str(), stderr);
    return false;
  }
  writeTable(out, shown, format_, title, extraColumns());
  if (!files.commit()) {
    std::fputs(files.error().c_str(), stderr);
    return false;
  }
  return true;
}

int RulesTool::run(int argc, char** argv) {
  cleanup::setUpSignals();
  if (!parseCommandLine(argc, argv) || !loadInputs() || !checkCodebookFits() ||
      !checkOutputDiffers() || !readRules())
    return -1;
  if (!dataPath_.empty() && !evaluateOnMiningData()) return -1;
  computeStatistics();
  std::vector<std::size_t> order = selectRules(rows_, keys_, selection_);
  if (!holdoutPath_.empty() && !evaluateOnHoldout(order)) return -1;
  std::vector<RuleRow> shown;
  shown.reserve(order.size());
  for (std::size_t i : order) shown.push_back(std::move(rows_[i]));
  bool none = rows_.empty();
  std::vector<RuleRow>().swap(rows_);
  if (!writeOutput(shown)) return -1;
  if (none) std::fputs("V souboru s pravidly nebylo nalezeno zadne pravidlo\n", stderr);
  return 0;
}
