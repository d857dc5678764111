/*
 * Defines the command line of vidlo-csv as one table of rows, from which both the parsing and the
 * list of options in the usage text are produced. Each row that takes a value or sets a flag has a
 * handler that checks the text, stores it in CsvOptions and returns false once it has written its
 * own message. The column options share a single handler, which also refuses duplicates. What
 * depends on more than one argument is checked after the whole line has been parsed, so the order
 * of the options does not matter there.
 */
#include "CsvOptions.h"

#include <cstdio>

#include "HoldoutSplit.h"
#include "SafeText.h"

namespace {

using commandline::Kind;
using Row = commandline::Option<CsvOptions>;

// -q, -w, -c, -m, -l, -x: the option's letter is its name's second character.
bool takeColumn(CsvOptions& o, const std::string& name, const std::string& value) {
  ColumnOption option;
  std::string message;
  // The letter comes from name[1], which works because the rows using this handler have only a
  // short form. With a long form such as --bins the letter would be a dash.
  if (!ColumnOption::parse(name[1], value, option, message)) {
    std::fputs(message.c_str(), stderr);
    return false;
  }
  // One flag serves -q, -w and -m alike, because a column can have only one default coding: -q 4
  // together with -w 5 is refused, just as -q 4 given twice.
  if (option.allColumns) {
    if (o.haveAllColumns) {
      std::fputs("Parametr -q, -w nebo -m bez jmena sloupce je uveden vicekrat\n", stderr);
      return false;
    }
    o.haveAllColumns = true;
  } else {
    // Names are compared whatever the letter, so -q a=4 with -x a is refused as well. Targets are
    // not compared: several -m options may name the same one. An entry for all columns has no name
    // and is skipped.
    for (const ColumnOption& earlier : o.columns)
      if (!earlier.allColumns && earlier.name == option.name) {
        std::fprintf(stderr, "Sloupec %s je uveden vicekrat\n", visibleText(option.name, true).c_str());
        return false;
      }
  }
  // The entry for all columns goes into the same list as the named ones, in command line order, so
  // code that reads the list has to test allColumns before using the name.
  o.columns.push_back(option);
  return true;
}

// Every option of vidlo-csv, in the order of the usage text.
const Row kOptions[] = {
    {"-s", nullptr, Kind::kValue, "<znak>",
     "oddelovac poli (\\t je tabulator); bez parametru se\n"
     "rozpozna z prvnich radku jeden z , ; tabulator |",
     [](CsvOptions& o, const std::string&, const std::string& v) {
       // Only the two characters \t are translated; a real tab character passes as it is. The
       // length is counted in bytes, so an empty value and a character that takes several bytes in
       // UTF-8 are both refused. The quote and the line ends are refused because they already have
       // a meaning of their own in CSV.
       std::string sep = v == "\\t" ? "\t" : v;
       if (sep.size() != 1 || sep[0] == '"' || sep[0] == '\n' || sep[0] == '\r') {
         std::fprintf(stderr, "Neplatny oddelovac poli %s\n", visibleText(v, true).c_str());
         return false;
       }
       o.separator = sep[0];
       // Kept apart from the character itself, so that a separator given on the command line can
       // be told from a default.
       o.separatorGiven = true;
       return true;
     }},
    {nullptr, "--decimal", Kind::kValue, "<znak>",
     "desetinna carka (,) nebo tecka (.); bez parametru\n"
     "podle cisel v souboru",
     [](CsvOptions& o, const std::string&, const std::string& v) {
       if (v != "," && v != ".") {
         std::fprintf(stderr, "Neplatny parametr --decimal %s (jen , nebo .)\n", visibleText(v, true).c_str());
         return false;
       }
       o.decimal = v[0];
       return true;
     }},
    {nullptr, "--no-header", Kind::kFlag, nullptr,
     "soubor nema hlavicku, sloupce se jmenuji V1, V2, ...",
     [](CsvOptions& o, const std::string&, const std::string&) {
       o.noHeader = true;
       return true;
     }},
    {nullptr, "--encoding", Kind::kValue, "<nazev>",
     "kodovani vstupu (napr. cp1250, latin2), prevede se\n"
     "do UTF-8; bez parametru musi byt vstup v UTF-8",
     [](CsvOptions& o, const std::string&, const std::string& v) {
       if (v.empty()) {  // not the same as no --encoding: a name was asked for
         std::fputs("Chybi nazev kodovani (parametr --encoding)\n", stderr);
         return false;
       }
       o.encoding = v;
       return true;
     }},
    {"-n", nullptr, Kind::kValue, "<text>", "nazev tabulky, prvni radek datoveho souboru",
     [](CsvOptions& o, const std::string&, const std::string& v) {
       // Any text is accepted, even an empty one. The flag tells an empty title from no -n at all;
       // only in the latter case does Converter use the base name of the input file.
       o.title = v;
       o.haveTitle = true;
       return true;
     }},
    {"-q", nullptr, Kind::kValue, "<sloupec>=<k>", "k intervalu se stejnym poctem hodnot",
     takeColumn},
    {"-w", nullptr, Kind::kValue, "<sloupec>=<k>", "k intervalu stejne sirky", takeColumn},
    {"-c", nullptr, Kind::kValue, "<sloupec>=<a>,<b>", "intervaly s hranicemi a, b, ... (vzestupne)",
     takeColumn},
    {"-m", nullptr, Kind::kValue, "<sloupec>=<trida>",
     "intervaly, ktere nejlepe oddeluji urovne sloupce\n"
     "trida (kriterium MDL, Fayyad a Irani)",
     takeColumn},
    {nullptr, nullptr, Kind::kNote, "-q <k>, -w <k>, -m <trida>",
     "totez pro kazdy ciselny sloupec, ktery by se\n"
     "jinak delil na 4 intervaly a neni uveden jinde",
     nullptr},
    {"-l", nullptr, Kind::kValue, "<sloupec>", "hodnoty dostanou kody 1..k podle velikosti",
     takeColumn},
    {"-x", nullptr, Kind::kValue, "<sloupec>", "sloupec se vynecha", takeColumn},
    {nullptr, "--holdout", Kind::kValue, "<F>",
     "nahodny podil F radku (0 < F < 1) do <zaklad>.holdout.dat",
     [](CsvOptions& o, const std::string& n, const std::string& v) {
       // n is the option's name, passed in for the message.
       if (!parseHoldoutFraction(v, o.holdoutFraction)) {
         std::fprintf(stderr, messages::kBadValue, visibleText(v, true).c_str(), n.c_str(),
                      "cislo vetsi nez 0 a mensi nez 1");
         return false;
       }
       // The text is kept beside the number because Converter works out the count of holdout rows
       // from the text, and repeats it in its report as the user wrote it.
       o.holdoutText = v;
       return true;
     }},
    {nullptr, "--seed", Kind::kValue, "<N>", "seminko nahodneho vyberu pro --holdout (vychozi 1)",
     [](CsvOptions& o, const std::string& n, const std::string& v) {
       // The upper limit in the message is 2 to the power 64 less 1, the largest unsigned 64-bit
       // number.
       if (!parseHoldoutSeed(v, o.seed)) {
         std::fprintf(stderr, messages::kBadValue, visibleText(v, true).c_str(), n.c_str(),
                      "cele cislo 0 az 18446744073709551615");
         return false;
       }
       o.seedText = v;
       // Zero is a valid seed, so the value alone cannot show whether --seed was given. The flag
       // is what the check in readCsvOptions relies on.
       o.seedGiven = true;
       return true;
     }},
    {nullptr, "--labels", Kind::kFlag, nullptr,
     "do <zaklad>.desc popisky promennych misto jmen\n"
     "(soubory SPSS, Stata a SAS)",
     [](CsvOptions& o, const std::string&, const std::string&) {
       // Read by Converter::writtenName, so it changes the names in the codebook as well as those
       // in the description file.
       o.labels = true;
       return true;
     }},
    {nullptr, "--keep-declared-missing", Kind::kFlag, nullptr,
     "deklarovane chybejici hodnoty zustanou kategoriemi\n"
     "(soubory SPSS, Stata a SAS)",
     [](CsvOptions& o, const std::string&, const std::string&) {
       o.keepDeclared = true;
       return true;
     }},
    {"-h", "--help", Kind::kHelp, nullptr, "vypise tuto napovedu a konci", nullptr},
};

// The width of the forms' column in the usage text.
const std::size_t kFormsWidth = 22;

}  // namespace

// Does not check whether the writing succeeded; for -h the caller flushes the stream and tests it
// afterwards.
void printCsvUsage(std::FILE* out) {
  std::fputs(
      "\nProgram prevadi tabulku CSV na vstupni soubory programu vidlo.\n"
      "\nSpusteni: vidlo-csv [parametry] <soubor.csv> <zaklad>\n"
      "Cte tez soubory SPSS (.sav, .zsav, .por), Stata (.dta) a SAS (.sas7bdat, .xpt).\n"
      "Vytvori <zaklad>.dat (data), <zaklad>.desc (popisy sloupcu) a <zaklad>.codes (ciselnik).\n",
      out);
  commandline::printUsage(out, kOptions, kFormsWidth);
  // This text repeats limits that the coding itself applies, such as 10 distinct values and 4
  // intervals. It is not derived from them, so a change to the coding rules has to be made here
  // too.
  std::fputs(
      "\nSloupec celych cisel si sva cisla ponecha, ma-li nejvyse 10 ruznych hodnot a\n"
      "jeho rozsah nejvyse dvojnasobek jejich poctu; ridke hodnoty dostanou kody 1..k\n"
      "podle velikosti. Sloupec desetinnych cisel nebo celych cisel s vice nez 10\n"
      "hodnotami se rozdeli na 4 intervaly se stejnym poctem hodnot; ostatni sloupce\n"
      "dostanou kody 1..k podle serazenych hodnot. Interval [a,b) obsahuje a, ale ne b;\n"
      "prvni interval <b obsahuje vse pod b, posledni >=a vse od a.\n"
      "Prazdne pole nebo ? je chybejici hodnota; ciselnik ji oznaci slovem missing.\n"
      "Na konci vypise radek o vstupu a o kazdem sloupci jeden radek.\n\n",
      out);
}

commandline::Result readCsvOptions(int argc, char** argv, CsvOptions& options) {
  using commandline::Result;
  std::vector<std::string> positional;
  Result outcome = commandline::parse(argc, argv, kOptions, options, positional);
  // Help, usage and failure go straight back to the caller, before the positional arguments are
  // looked at, so -h works without any file names.
  if (outcome != Result::kRun) return outcome;
  // No message is written here. The caller prints the usage, to standard output when there were no
  // arguments and to standard error otherwise.
  if (positional.size() != 2) return Result::kUsage;
  // A fraction of 0 stands for no --holdout. Testing it only now lets --seed come before
  // --holdout. The result is kFailed rather than kUsage, so that the message is not followed by
  // the usage text.
  if (options.seedGiven && options.holdoutFraction == 0) {
    std::fprintf(stderr, messages::kOptionNeeds, "--seed", "--holdout");
    return Result::kFailed;
  }
  // The two paths are set only on success; after any other result the options may be partly
  // filled.
  options.inputPath = positional[0];
  options.outputBase = positional[1];
  return Result::kRun;
}
