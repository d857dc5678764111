/*
 * Turns vidlo-rules' command line into a RulesOptions and prints the usage text, both from one
 * table. The shared parser works through the arguments with the table, whose rows each pair an
 * option's names and help with a small function that stores or checks its value. Once all options
 * are in, the reader checks those that depend on one another, takes the report path and settles
 * the defaults that depend on what was given. The functions in the table look at one value at a
 * time, so a rule that spans options belongs in that later step.
 */
#include "RulesOptions.h"

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "SafeText.h"

namespace {

using commandline::Kind;
using Row = commandline::Option<RulesOptions>;

// Returns false in every case, so that a table entry can be written as "parse or complain": the
// message is printed just when the parse fails, and the false becomes the entry's result. The
// value is the user's text and passes through visibleText before it is printed.
bool badValue(const std::string& option, const std::string& value, const char* allowed) {
  std::fprintf(stderr, messages::kBadValue, visibleText(value, true).c_str(), option.c_str(), allowed);
  return false;
}

// Accepts a finite number that fills the whole string, and leaves out untouched otherwise. "12x"
// fails because strtod stops at the x, "abc" because it stops at the start, "inf" and "nan"
// because they are not finite.
bool parseReal(const std::string& s, double& out) {
  if (s.empty() || s[0] == ' ') return false;
  char* end = nullptr;
  // strtod sets errno on a range error but does not clear it on success, so an old ERANGE would
  // make a good number fail.
  errno = 0;
  double v = std::strtod(s.c_str(), &end);
  if (*end != '\0' || errno == ERANGE || !std::isfinite(v)) return false;
  out = v;
  return true;
}

// Digits only, so "-1" and "+5" are refused; that keeps -1 free to mean "not given" in the fields
// this fills. Eighteen digits stay below 10^18, which fits int64_t, so stoll cannot throw out of
// range.
bool parseCount(const std::string& s, int64_t& out) {
  if (s.empty() || s.size() > 18 || s.find_first_not_of("0123456789") != std::string::npos)
    return false;
  out = std::stoll(s);
  return true;
}

// Every option of vidlo-rules, in the order of the usage text.
const Row kOptions[] = {
    {"-p", nullptr, Kind::kValue, "<soubor>", "soubor s popisy sloupcu, se kterym bezel vidlo",
     [](RulesOptions& o, const std::string&, const std::string& v) {
       o.descPath = v;
       return true;
     }},
    {"-c", nullptr, Kind::kValue, "<soubor>",
     "ciselnik (sloupec, jmeno, kod, uroven): misto kodu urovne",
     [](RulesOptions& o, const std::string&, const std::string& v) {
       o.codesPath = v;
       return true;
     }},
    {"-f", nullptr, Kind::kValue, "<format>", "text (vychozi), csv, tsv, json, markdown, html",
     [](RulesOptions& o, const std::string& n, const std::string& v) {
       return parseFormat(v, o.format) ||
              badValue(n, v, "text, csv, tsv, json, markdown nebo html");
     }},
    {"-s", nullptr, Kind::kValue, "<klic>",
     "razeni: lift (vychozi), confidence, support, leverage,\n"
     "conviction (sestupne), p (vzestupne), order (jak v souboru)",
     [](RulesOptions& o, const std::string& n, const std::string& v) {
       // The sort key alone cannot tell "-s lift" from the default lift; readRulesOptions needs
       // the difference when it picks the sort for --per-succedent.
       o.haveSort = true;
       return parseSortKey(v, o.selection.sort) ||
              badValue(n, v, "lift, confidence, support, leverage, conviction, p nebo order");
     }},
    {nullptr, "--top", Kind::kValue, "<N>", "jen prvnich N pravidel",
     [](RulesOptions& o, const std::string& n, const std::string& v) {
       return parseCount(v, o.selection.top) || badValue(n, v, "cele cislo 0 nebo vetsi");
     }},
    {nullptr, "--per-succedent", Kind::kValue, "<N>",
     "jen N nejlepsich pravidel kazdeho sukcedentu (podle -s,\n"
     "bez -s podle leverage), seskupena po sukcedentech",
     [](RulesOptions& o, const std::string& n, const std::string& v) {
       // 0 is a valid count and differs from the default -1, which keeps every rule.
       return parseCount(v, o.perSuccedent) || badValue(n, v, "cele cislo 0 nebo vetsi");
     }},
    {nullptr, "--min-lift", Kind::kValue, "<X>", "jen pravidla s liftem alespon X",
     [](RulesOptions& o, const std::string& n, const std::string& v) {
       // A separate flag is needed because any finite number, 0 and negatives included, is a
       // possible limit, so no value is left over to mean "none".
       o.selection.haveMinLift = true;
       return parseReal(v, o.selection.minLift) || badValue(n, v, "cislo");
     }},
    {nullptr, "--max-p", Kind::kValue, "<X>", "jen pravidla s upravenou p-hodnotou nejvyse X",
     [](RulesOptions& o, const std::string& n, const std::string& v) {
       o.selection.haveMaxP = true;
       return parseReal(v, o.selection.maxP) || badValue(n, v, "cislo");
     }},
    {nullptr, "--non-redundant", Kind::kFlag, nullptr,
     "vynecha pravidlo, ma-li pravidlo se stejnym sukcedentem\n"
     "a mensim antecedentem alespon jeho spolehlivost",
     [](RulesOptions& o, const std::string&, const std::string&) {
       o.selection.nonRedundant = true;
       return true;
     }},
    {nullptr, "--adjust", Kind::kValue, "<m>",
     "uprava p-hodnot: none, bonferroni, holm (vychozi), bh",
     [](RulesOptions& o, const std::string& n, const std::string& v) {
       return parseAdjustment(v, o.adjust) || badValue(n, v, "none, bonferroni, holm nebo bh");
     }},
    {nullptr, "--data", Kind::kValue, "<soubor>",
     "datovy soubor, ze ktereho zprava vznikla: overi a, b, c, d\n"
     "a prida productive_p (nejvetsi p-hodnota proti pravidlum\n"
     "s kazdou mensi casti antecedentu, i prazdnou)",
     [](RulesOptions& o, const std::string&, const std::string& v) {
       o.dataPath = v;
       return true;
     }},
    {nullptr, "--productive", Kind::kFlag, nullptr,
     "jen pravidla s productive_p nejvyse 0.05 (s --data)",
     [](RulesOptions& o, const std::string&, const std::string&) {
       o.selection.productive = true;
       return true;
     }},
    {nullptr, "--alpha", Kind::kValue, "<A>", "hladina pro --productive misto 0.05",
     [](RulesOptions& o, const std::string& n, const std::string& v) {
       // Recorded so that --alpha without --productive can be refused, even when the value given
       // equals the default 0.05.
       o.haveAlpha = true;
       double& a = o.selection.alpha;
       // The number is written to the selection before its range is checked: 1.5 is stored, then
       // refused. alpha is therefore meaningful only when this returns true.
       return (parseReal(v, a) && a >= 0 && a <= 1) || badValue(n, v, "cislo od 0 do 1");
     }},
    {nullptr, "--holdout", Kind::kValue, "<soub>",
     "kontrolni datovy soubor: spocita vybrana pravidla znovu\n"
     "(sloupce holdout_*, uprava jen pres ne)",
     [](RulesOptions& o, const std::string&, const std::string& v) {
       o.holdoutPath = v;
       return true;
     }},
    {nullptr, "--max-holdout-p", Kind::kValue, "<X>",
     "jen pravidla s holdout_p_adjusted nejvyse X",
     [](RulesOptions& o, const std::string& n, const std::string& v) {
       o.haveMaxHoldoutP = true;
       return parseReal(v, o.maxHoldoutP) || badValue(n, v, "cislo");
     }},
    {"-o", nullptr, Kind::kValue, "<soubor>", "vystupni soubor (bez parametru standardni vystup)",
     [](RulesOptions& o, const std::string&, const std::string& v) {
       o.outputPath = v;
       return true;
     }},
    {nullptr, "--keep-missing", Kind::kFlag, nullptr,
     "ponecha pravidla s polozkou na chybejici hodnote\n"
     "(ciselnik ji oznacuje; jinak se vynechaji)",
     [](RulesOptions& o, const std::string&, const std::string&) {
       o.keepMissing = true;
       return true;
     }},
    {"-h", "--help", Kind::kHelp, nullptr, "vypise tuto napovedu a konci", nullptr},
};

// The width of the forms' column in the usage text.
const std::size_t kFormsWidth = 17;

}  // namespace

void printRulesUsage(std::FILE* out) {
  std::fputs(
      "\n"
      "Program vypise pravidla ze souboru vysledku programu vidlo (spusteneho s -t)\n"
      "jako serazenou tabulku s dalsimi mirami a Fisherovym testem.\n"
      "\n"
      "Spusteni: vidlo-rules [parametry] [soubor]   (bez souboru cte standardni vstup)\n",
      out);
  // The option list comes from the table, so a new row there shows up in the usage text without a
  // change here.
  commandline::printUsage(out, kOptions, kFormsWidth);
  std::fputs("\n", out);
}

commandline::Result readRulesOptions(int argc, char** argv, RulesOptions& options) {
  using commandline::Result;
  std::vector<std::string> positional;
  Result outcome = commandline::parse(argc, argv, kOptions, options, positional);
  // Anything but kRun goes straight back to the caller, so the checks below see only a command
  // line that parsed in full.
  if (outcome != Result::kRun) return outcome;
  // One dependency between options: if `option` was given, `needed` must be present too.
  struct Needs {
    bool given;
    const char* option;
    bool present;
    const char* needed;
  };
  // Built after the whole command line is read, so the options may come in any order. The rows
  // chain: "--alpha 0.01" alone fails for want of --productive, and "--alpha 0.01 --productive"
  // fails for want of --data. A path counts as present when it is not empty.
  const Needs needs[] = {
      {options.haveMaxHoldoutP, "--max-holdout-p", !options.holdoutPath.empty(), "--holdout"},
      {options.selection.productive, "--productive", !options.dataPath.empty(), "--data"},
      {options.haveAlpha, "--alpha", options.selection.productive, "--productive"},
  };
  for (const Needs& n : needs)
    if (n.given && !n.present) {
      std::fprintf(stderr, messages::kOptionNeeds, n.option, n.needed);
      // Stops at the first unmet need, so one message is printed even if several rows fail.
      return Result::kFailed;
    }
  if (positional.size() > 1) {
    std::fprintf(stderr, "Nadbytecny parametr %s\n", visibleText(positional[1], true).c_str());
    return Result::kUsage;
  }
  // Without a positional argument the path keeps its default "-".
  if (!positional.empty()) options.reportPath = positional[0];
  // The best rules of each outcome are those that add the most rows beyond
  // chance, unless the user says otherwise.
  if (options.perSuccedent >= 0 && !options.haveSort) options.selection.sort = SortKey::kLeverage;
  // Folds "-o -" into the empty path, so the rest of the program has one form of standard output
  // to test for.
  if (options.outputPath == "-") options.outputPath.clear();
  return Result::kRun;
}
