#include "Converter.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include <unordered_map>

#include "Binning.h"
#include "CsvReader.h"
#include "Cleanup.h"
#include "OutputFiles.h"
#include "SafeText.h"
#include "Sink.h"

namespace {

const char* const kMsgCsvError = "Chyba v souboru CSV na radku %ld: %s\n";

// Names, levels and the title each take one line (or one TAB-separated
// field) of the output, so the characters that would break it become
// blanks; any other control character (a NUL, ESC) becomes a visible escape
// such as \x1b, so that no file or summary acts on a terminal.
std::string oneLine(std::string_view s) { return visibleText(s, false, true); }

std::string baseName(const std::string& path) {
  std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

Converter::Converter()
    : haveTitle_(false), separator_(',') {}

void Converter::printUsage() {
  std::printf("\nProgram prevadi tabulku CSV na vstupni soubory programu vidlo.\n");
  std::printf("\nSpusteni: vidlo-csv [parametry] <soubor.csv> <zaklad>\n");
  std::printf("Vytvori <zaklad>.dat (data), <zaklad>.desc (popisy sloupcu) a <zaklad>.codes (ciselnik).\n");
  std::printf("Parametry:  -s <znak>             - oddelovac poli (bez parametru carka, \\t je tabulator)\n");
  std::printf("            -n <text>             - nazev tabulky, prvni radek datoveho souboru\n");
  std::printf("            -q <sloupec>=<k>      - k intervalu se stejnym poctem hodnot\n");
  std::printf("            -w <sloupec>=<k>      - k intervalu stejne sirky\n");
  std::printf("            -c <sloupec>=<a>,<b>  - intervaly s hranicemi a, b, ... (vzestupne)\n");
  std::printf("            -l <sloupec>          - cela cisla dostanou kody 1..k podle velikosti\n");
  std::printf("            -x <sloupec>          - sloupec se vynecha\n");
  std::printf("            -h                    - vypise tuto napovedu a konci\n");
  std::printf("\nSloupec, jehoz hodnoty jsou cela cisla, si sva cisla ponecha; sloupec\n");
  std::printf("desetinnych cisel se rozdeli na 4 intervaly se stejnym poctem hodnot;\n");
  std::printf("ostatni sloupce dostanou kody 1..k podle serazenych hodnot. Interval [a,b)\n");
  std::printf("obsahuje a, ale ne b. Prazdne pole nebo ? je chybejici hodnota: v celociselnem\n");
  std::printf("sloupci ma kod o 1 mensi nez nejmensi cislo, jinak kod 0. Chybejici hodnota\n");
  std::printf("je pak kategorie jako kazda jina. Na konci vypise o kazdem sloupci jeden radek.\n\n");
}

bool Converter::parseCommandLine(int argc, char** argv) {
  std::vector<std::string> positional;
  bool optionsEnd = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (optionsEnd || arg.size() < 2 || arg[0] != '-') {
      positional.push_back(arg);
    } else if (arg == "--") {
      optionsEnd = true;
    } else if (arg.size() == 2 && std::strchr("qwclx", arg[1]) != nullptr && i + 1 < argc) {
      ColumnOption option;
      std::string message;
      if (!ColumnOption::parse(arg[1], argv[++i], option, message)) {
        std::fputs(message.c_str(), stderr);
        return false;
      }
      for (const ColumnOption& earlier : options_)
        if (earlier.name == option.name) {
          std::fprintf(stderr, "Sloupec %s je uveden vicekrat\n", option.name.c_str());
          return false;
        }
      options_.push_back(option);
    } else if ((arg == "-s" || arg == "-n") && i + 1 < argc) {
      std::string value = argv[++i];
      if (arg == "-n") {
        title_ = value;
        haveTitle_ = true;
        continue;
      }
      if (value == "\\t") value = "\t";
      if (value.size() != 1 || value[0] == '"' || value[0] == '\n' || value[0] == '\r') {
        std::fprintf(stderr, "Neplatny oddelovac poli %s\n", argv[i]);
        return false;
      }
      separator_ = value[0];
    } else {
      printUsage();  // -h, an unknown option, or an option without its value
      return false;
    }
  }
  if (positional.size() != 2) {
    printUsage();
    return false;
  }
  inputPath_ = positional[0];
  outputBase_ = positional[1];
  return true;
}

bool Converter::loadInput() {
  std::string error;
  if (!input_.load(inputPath_, error)) {
    std::fputs(error.c_str(), stderr);
    return false;
  }
  return true;
}

bool Converter::checkOutputsDiffer() const {
  for (const char* ext : {".dat", ".desc", ".codes"}) {
    std::string path = outputBase_ + ext;
    if (namesInput(path, input_)) {
      std::fprintf(stderr, "Vystupni soubor %s je totozny se vstupnim souborem\n", path.c_str());
      return false;
    }
  }
  return true;
}

bool Converter::parseCsv() {
  CsvReader reader(input_.text.data(), input_.text.size(), separator_);
  if (reader.empty()) {
    std::fprintf(stderr, kMsgCsvError, 1L, "soubor je prazdny");
    return false;
  }
  std::vector<std::string_view> fields;
  if (!reader.nextRecord(fields)) {
    std::fputs(reader.error().c_str(), stderr);
    return false;
  }
  for (std::size_t k = 0; k < fields.size(); ++k) {
    if (fields[k].empty()) {
      char what[64];
      std::snprintf(what, sizeof what, "prazdne jmeno sloupce %zu", k + 1);
      std::fprintf(stderr, kMsgCsvError, reader.recordLine(), what);
      return false;
    }
    names_.push_back(oneLine(fields[k]));
  }
  makeNamesUnique();
  std::size_t cols = names_.size();
  coders_.assign(cols, Coder());
  long rows = 0;
  while (reader.nextRecord(fields)) {
    if (fields.size() != cols) {
      char what[96];
      std::snprintf(what, sizeof what, "pocet poli je %zu, ocekava se %zu", fields.size(), cols);
      std::fprintf(stderr, kMsgCsvError, reader.recordLine(), what);
      return false;
    }
    if (rows == INT_MAX) {
      std::fprintf(stderr, kMsgCsvError, reader.recordLine(), "prilis mnoho radku");
      return false;
    }
    for (std::size_t k = 0; k < cols; ++k) coders_[k].add(fields[k]);
    ++rows;
  }
  if (reader.failed()) {
    std::fputs(reader.error().c_str(), stderr);
    return false;
  }
  if (rows == 0) {
    std::fprintf(stderr, kMsgCsvError, reader.currentLine(), "chybi radky s daty");
    return false;
  }
  std::string().swap(input_.text);  // every value now lives in the coders
  return true;
}

void Converter::makeNamesUnique() {
  // As R and pandas do: the second "a" becomes "a.1", the third "a.2"; a
  // made name that is already taken gets a further suffix in turn.
  std::unordered_map<std::string, int> uses;
  for (const std::string& name : names_) uses.emplace(name, 0);
  headerNames_.assign(names_.size(), std::string());
  for (std::size_t k = 0; k < names_.size(); ++k) {
    std::string name = names_[k];
    int& count = uses[name];
    if (count == 0) {
      count = 1;
      continue;
    }
    std::string made = name;
    for (;;) {
      int& seen = uses[made];
      if (seen == 0) {
        seen = 1;
        break;
      }
      int suffix = seen++;
      made += "." + std::to_string(suffix);
    }
    headerNames_[k] = name;
    names_[k] = made;
  }
}

bool Converter::codeColumns() {
  std::vector<const ColumnOption*> optionOf(coders_.size(), nullptr);
  for (const ColumnOption& option : options_) {
    const char* name = option.name.c_str();
    // The names are unique by now.
    std::size_t k = std::find(names_.begin(), names_.end(), option.name) - names_.begin();
    if (k == names_.size()) {
      std::fprintf(stderr, "Sloupec %s neexistuje\n", name);
      return false;
    }
    const Coder& coder = coders_[k];
    if (option.method == ColumnOption::kByValue && !coder.allIntegers()) {
      std::fprintf(stderr, "Sloupec %s neobsahuje jen cela cisla, nelze pouzit -l\n", name);
      return false;
    }
    bool binned = option.method == ColumnOption::kEqualFrequency ||
                  option.method == ColumnOption::kEqualWidth ||
                  option.method == ColumnOption::kCutPoints;
    if (binned && !coder.allNumbers()) {
      std::fprintf(stderr, "Sloupec %s neobsahuje jen cisla, nelze ho rozdelit na intervaly\n", name);
      return false;
    }
    if (option.method == ColumnOption::kCutPoints) {
      auto counts = coder.valueCounts();
      double lo = counts.front().first, hi = counts.back().first;
      for (double cut : option.cuts)
        if (cut <= lo || cut > hi) {
          std::fprintf(stderr,
                       "Sloupec %s: hranice %s musi byt vetsi nez nejmensi hodnota %s a nejvyse "
                       "nejvetsi hodnota %s\n",
                       name, shortestForm(cut).c_str(), shortestForm(lo).c_str(), shortestForm(hi).c_str());
          return false;
        }
    }
    optionOf[k] = &option;
  }
  kept_.clear();
  for (std::size_t k = 0; k < coders_.size(); ++k)
    if (optionOf[k] == nullptr || optionOf[k]->method != ColumnOption::kLeaveOut) kept_.push_back(k);
  if (kept_.empty()) {
    std::fputs("Vsechny sloupce jsou vynechany\n", stderr);
    return false;
  }
  summaries_.clear();
  for (std::size_t k = 0; k < coders_.size(); ++k) {
    if (optionOf[k] == nullptr && coders_[k].anyFraction()) {
      ColumnOption quartiles;
      quartiles.method = ColumnOption::kEqualFrequency;
      quartiles.letter = 'q';
      quartiles.name = names_[k];
      quartiles.bins = 4;
      quartiles.byDefault = true;
      codeColumn(k, &quartiles);
    } else {
      codeColumn(k, optionOf[k]);
    }
  }
  return true;
}

std::string Converter::renamedNote(std::size_t k) const {
  if (headerNames_[k].empty()) return "";
  return " (v hlavicce " + headerNames_[k] + ", jmeno uz ma jiny sloupec)";
}

void Converter::codeColumn(std::size_t k, const ColumnOption* option) {
  Coder& coder = coders_[k];
  std::string how;
  if (option == nullptr) {
    coder.finish();
    how = coder.isIntegerColumn() ? "cela cisla" : "urovne";
  } else if (option->method == ColumnOption::kLeaveOut) {
    summaries_.push_back(names_[k] + ": vynechan (-x)" + renamedNote(k));
    return;
  } else if (option->method == ColumnOption::kByValue) {
    coder.finishByValue();
    how = "cela cisla jako kody 1..k (-l)";
  } else {
    std::vector<double> edges;
    auto counts = coder.valueCounts();
    if (option->method == ColumnOption::kCutPoints) {
      edges = option->cuts;
      how = "intervaly podle hranic (-c)";
    } else {
      bool frequency = option->method == ColumnOption::kEqualFrequency;
      edges = frequency ? equalFrequencyEdges(counts, option->bins)
                        : equalWidthEdges(counts.front().first, counts.back().first, option->bins);
      how = std::string(frequency ? "intervaly se stejnym poctem hodnot" : "intervaly stejne sirky") +
            " (-" + option->letter + " " + std::to_string(option->bins);
      if (option->byDefault) how += ", vychozi pro desetinna cisla";
      if (edges.size() + 1 < static_cast<std::size_t>(option->bins))
        how += ", kvuli shodnym hodnotam jen " + std::to_string(edges.size() + 1);
      how += ")";
    }
    coder.finishBins(edges);
  }
  summaries_.push_back(names_[k] + ": " + how + ", kategorii " + std::to_string(coder.categories()) +
                       ", chybejicich " + std::to_string(coder.missingCount()) + renamedNote(k));
}

void Converter::writeData(std::FILE* out) const {
  Sink sink(out);
  sink.put(oneLine(haveTitle_ ? title_ : baseName(inputPath_)));
  sink.put('\n');
  std::size_t rows = coders_[0].rows();
  sink.put(static_cast<long long>(rows));
  sink.put(' ');
  sink.put(static_cast<long long>(kept_.size()));
  sink.put('\n');
  for (std::size_t r = 0; r < rows; ++r) {
    for (std::size_t i = 0; i < kept_.size(); ++i) {
      if (i != 0) sink.put(' ');
      sink.put(static_cast<long long>(coders_[kept_[i]].code(r)));
    }
    sink.put('\n');
  }
}

void Converter::writeDesc(std::FILE* out) const {
  Sink sink(out);
  for (std::size_t k : kept_) {
    sink.put(names_[k]);
    sink.put('\n');
  }
}

void Converter::writeCodes(std::FILE* out) const {
  Sink sink(out);
  sink.put("# " + baseName(outputBase_) +
           ".dat codebook (TAB-separated): column number, column name, code, level\n");
  for (std::size_t i = 0; i < kept_.size(); ++i) {
    std::size_t k = kept_[i];
    for (const auto& entry : coders_[k].codebook()) {
      sink.put(static_cast<long long>(i + 1));
      sink.put('\t');
      sink.put(names_[k]);
      sink.put('\t');
      sink.put(static_cast<long long>(entry.first));
      sink.put('\t');
      sink.put(oneLine(entry.second));
      sink.put('\n');
    }
  }
}

bool Converter::writeOutputs() {
  OutputFiles files;
  std::FILE* dat = files.create(outputBase_ + ".dat");
  std::FILE* desc = dat ? files.create(outputBase_ + ".desc") : nullptr;
  std::FILE* codes = desc ? files.create(outputBase_ + ".codes") : nullptr;
  if (codes == nullptr) {
    std::fputs(files.error().c_str(), stderr);
    return false;
  }
  writeData(dat);
  writeDesc(desc);
  writeCodes(codes);
  if (!files.commit()) {
    std::fputs(files.error().c_str(), stderr);
    return false;
  }
  return true;
}

int Converter::run(int argc, char** argv) {
  cleanup::setUpSignals();
  if (!parseCommandLine(argc, argv) || !loadInput() || !checkOutputsDiffer() ||
      !parseCsv() || !codeColumns() || !writeOutputs())
    return -1;
  for (const std::string& line : summaries_) std::fprintf(stderr, "%s\n", line.c_str());
  return 0;
}
