#include "Converter.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <functional>

#include <unordered_map>

#include "Binning.h"
#include "Codebook.h"
#include "CsvReader.h"
#include "DataFile.h"
#include "Descriptions.h"
#include "HoldoutSplit.h"
#include "Messages.h"
#include "NumberText.h"
#include "Cleanup.h"
#include "OutputFiles.h"
#include "SafeText.h"
#include "TextEncoding.h"
#include "Sink.h"

namespace {

const char* const kMsgCsvError = "Chyba v souboru CSV na radku %ld: %s\n";
// Where the decimal mark goes in the line on the input, until the data tell it.
const char* const kMarkSlot = "\x01";

// Names, levels and the title each take one line (or one TAB-separated
// field) of the output, so the characters that would break it become
// blanks; any other control character (a NUL, ESC) becomes a visible escape
// such as \x1b, so that no file or summary acts on a terminal.
std::string oneLine(std::string_view s) { return visibleText(s, false, true); }

std::string baseName(const std::string& path) {
  std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Whether every name is wrapped in single quotes ('vote'), as some
// exports write a header; if so they are taken off every name.
bool stripSingleQuotes(std::vector<std::string>& names) {
  for (const std::string& name : names)
    if (name.size() < 3 || name.front() != '\'' || name.back() != '\'') return false;
  for (std::string& name : names) name = name.substr(1, name.size() - 2);
  return true;
}

// The edit distance of two names, with case and quotes not counted.
std::size_t nameDistance(const std::string& a, const std::string& b) {
  auto fold = [](const std::string& s) {
    std::string out;
    for (char ch : s)
      if (ch != '\'' && ch != '"') out += (ch >= 'A' && ch <= 'Z') ? static_cast<char>(ch - 'A' + 'a') : ch;
    return out;
  };
  const std::string x = fold(a), y = fold(b);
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
std::string nameHint(const std::string& name, const std::vector<std::string>& names) {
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
  for (std::size_t i = 0; i < nearest.size(); ++i) hint += (i == 0 ? "" : ", ") + names[nearest[i]];
  return hint + ")";
}

}  // namespace

Converter::Converter() : separator_(','), decimal_(0) {}

bool Converter::loadInput() {
  std::string error;
  if (!input_.load(options_.inputPath, error, false)) {
    std::fputs(error.c_str(), stderr);
    return false;
  }
  return true;
}

bool Converter::checkOutputsDiffer() const {
  for (const char* ext : {".dat", ".desc", ".codes", ".holdout.dat"}) {
    std::string path = options_.outputBase + ext;
    if (namesInput(path, input_)) {
      std::fprintf(stderr, messages::kOutputIsInput, path.c_str());
      return false;
    }
  }
  return true;
}

namespace {

// How a separator is named in messages and the summary.
std::string separatorName(char sep) {
  if (sep == '\t') return "TAB";
  return std::string("\"") + sep + "\"";
}

}  // namespace

bool Converter::checkEncoding() {
  if (!options_.encoding.empty()) {
    std::string message;
    if (!convertToUtf8(options_.encoding, input_.text, message)) {
      std::fputs(message.c_str(), stderr);
      return false;
    }
  }
  std::size_t bad = firstInvalidUtf8(input_.text.data(), input_.text.size());
  if (bad != input_.text.size()) {
    if (!options_.encoding.empty()) {  // iconv's own output should never get here
      std::fprintf(stderr, "Prevod z kodovani %s nedal text v UTF-8\n",
                   visibleText(options_.encoding, true).c_str());
      return false;
    }
    std::fprintf(stderr,
                 "Chyba v souboru CSV na radku %ld: bajt %zu (pocitano od 0) neni v kodovani UTF-8; "
                 "zadejte kodovani souboru, napr. --encoding cp1250\n",
                 lineOfOffset(input_.text.data(), bad), bad);
    return false;
  }
  return true;
}

bool Converter::chooseSeparator() {
  if (!options_.separatorGiven) {
    // The header and the first lines must split alike, into more than one
    // field, at exactly one of the candidates.
    const std::size_t kSample = 21;
    std::string fitting, splitsHeader;
    bool anySplit = false;
    for (char sep : {',', ';', '\t', '|'}) {
      std::vector<std::size_t> counts =
          fieldsPerRecord(input_.text.data(), input_.text.size(), sep, kSample);
      bool fits = !counts.empty() && counts[0] > 1;
      if (fits) splitsHeader += sep;
      for (std::size_t c : counts) {
        fits = fits && c == counts[0];
        anySplit = anySplit || c > 1;
      }
      if (fits) fitting += sep;
    }
    if (fitting.empty() && !anySplit) {
      // No candidate occurs outside quotes: a table of one column.
      summaries_.push_back(std::string("Oddelovac poli nerozpoznan: jediny sloupec, desetinna ") + kMarkSlot +
                           (options_.encoding.empty() ? "" : ", prevedeno z kodovani " + visibleText(options_.encoding, true) + " do UTF-8"));
      return true;
    }
    // A single candidate that splits the header is taken even when a line
    // below breaks the pattern: reading then names that line.
    if (fitting.empty() && splitsHeader.size() == 1) fitting = splitsHeader;
    if (fitting.size() != 1) {
      std::string names;
      for (char sep : fitting) names += (names.empty() ? "" : " i ") + separatorName(sep);
      if (fitting.empty())
        std::fputs("Nelze rozpoznat oddelovac poli: zadny z \",\" \";\" TAB \"|\" nedeli hlavicku a "
                   "prvni radky na stejny pocet poli; zadejte ho parametrem -s\n", stderr);
      else
        std::fprintf(stderr, "Oddelovac poli neni jednoznacny (hodi se %s); zadejte ho parametrem -s\n",
                     names.c_str());
      return false;
    }
    separator_ = fitting[0];
  }
  std::string line = "Oddelovac poli " + separatorName(separator_) +
                     (options_.separatorGiven ? " (-s)" : " (rozpoznan z prvnich radku)") + ", desetinna " +
                     kMarkSlot;
  if (!options_.encoding.empty())
    line += ", prevedeno z kodovani " + visibleText(options_.encoding, true) + " do UTF-8";
  summaries_.push_back(line);
  return true;
}

bool Converter::parseCsv() {
  const std::size_t size = input_.text.size();
  CsvReader reader(&input_.text[0], size, separator_);
  const char* textEnd = input_.text.data() + size;
  if (reader.empty()) {
    std::fprintf(stderr, kMsgCsvError, 1L, "soubor je prazdny");
    return false;
  }
  std::vector<std::string_view> fields;
  if (!reader.nextRecord(fields)) {
    std::fputs(reader.error().c_str(), stderr);
    return false;
  }
  std::size_t cols = fields.size();
  bool firstIsData = options_.noHeader;
  std::vector<std::string_view> header = fields;
  names_.reserve(cols);
  for (std::size_t k = 0; k < cols; ++k) {
    if (options_.noHeader) {
      names_.push_back("V" + std::to_string(k + 1));
      continue;
    }
    if (fields[k].empty()) {
      char what[64];
      std::snprintf(what, sizeof what, "prazdne jmeno sloupce %zu", k + 1);
      std::fprintf(stderr, kMsgCsvError, reader.recordLine(), what);
      return false;
    }
    names_.push_back(oneLine(fields[k]));
  }
  if (!options_.noHeader && stripSingleQuotes(names_))
    summaries_.back() += ", jmena v hlavicce bez apostrofu";
  makeNamesUnique();
  coders_.clear();
  coders_.reserve(cols);
  // Until the data tell the mark, the dense tables take the likelier one;
  // they only find values, whichever it is.
  const char guess = decimal_ != 0 ? decimal_ : separator_ == ';' ? ',' : '.';
  for (std::size_t k = 0; k < cols; ++k) coders_.emplace_back(guess);
  long rows = 0;
  // Rows are handed to the coders a block at a time (column by column), so
  // that each coder can overlap the lookups of the block; a block holds at
  // most 64 rows and about 64 Ki fields, so that a very wide table does not
  // hold many of its rows twice.
  const std::size_t kBlockRows = std::max<std::size_t>(1, std::min<std::size_t>(64, 65536 / cols));
  std::vector<std::string_view> block;
  block.reserve(kBlockRows * cols);
  auto flush = [&] {
    std::size_t n = block.size() / cols;
    if (rows == static_cast<long>(n) && n > 0 && reader.offset() < size) {
      // The first block tells the length of a row; room for the ids of
      // all rows at that length (and a little more) saves regrowing them.
      double perRow = static_cast<double>(reader.offset()) / static_cast<double>(n);
      double estimate = static_cast<double>(size) / perRow * 1.05 + 64;
      double bound = static_cast<double>(size) / static_cast<double>(cols) + 2;
      std::size_t expected = static_cast<std::size_t>(std::min(estimate, bound));
      // Numbers of a tall table are found in a dense table by their digits;
      // a quarter of an id per row keeps its memory well below the ids'.
      for (Coder& coder : coders_) {
        coder.reserve(expected);
        if (expected / 4 >= 4096) coder.useDenseTable(expected / 4);
      }
    }
    for (std::size_t k = 0; k < cols && n > 0; ++k)
      coders_[k].addMany(block.data() + k, n, cols, textEnd);
    block.clear();
  };
  // Records are read straight into the block; without a header the first
  // one, already read, is its first row.
  for (bool pending = firstIsData;; pending = false) {
    std::size_t before = block.size();
    if (pending) {
      block.insert(block.end(), fields.begin(), fields.end());
    } else if (!reader.appendRecord(block)) {
      block.resize(before);
      break;
    }
    std::size_t got = block.size() - before;
    if (got != cols) {
      char what[96];
      std::snprintf(what, sizeof what, "pocet poli je %zu, ocekava se %zu", got, cols);
      std::fprintf(stderr, kMsgCsvError, reader.recordLine(), what);
      return false;
    }
    if (rows == INT_MAX) {
      std::fprintf(stderr, kMsgCsvError, reader.recordLine(), "prilis mnoho radku");
      return false;
    }
    // Line numbers of rows, for messages that name a cell later: a record
    // that spans lines shifts the rows after it.
    long shift = reader.recordLine() - rows;
    if (lineShifts_.empty() || lineShifts_.back().second != shift)
      lineShifts_.emplace_back(static_cast<std::size_t>(rows), shift);
    ++rows;
    if (block.size() >= kBlockRows * cols) flush();
  }
  flush();
  if (reader.failed()) {
    std::fputs(reader.error().c_str(), stderr);
    return false;
  }
  if (rows == 0) {
    // Line ends of CR alone (old Mac files) make the whole file one line.
    const std::string& text = input_.text;
    std::size_t cr = text.find('\r');
    bool crOnly = cr != std::string::npos && cr + 1 < text.size() && text[cr + 1] != '\n';
    std::fprintf(stderr, kMsgCsvError, reader.currentLine(),
                 crOnly ? "chybi radky s daty; konce radku jsou jen CR (znak 13), prevedte je na LF"
                        : "chybi radky s daty");
    return false;
  }
  if (!chooseDecimal()) return false;
  if (!options_.noHeader) {
    // A first line that reads as a row is data, not names: each field a
    // number over a numeric column or a value its text column holds, and
    // at least one number among them.
    bool looksLikeData = true, anyNumber = false;
    for (std::size_t k = 0; k < cols && looksLikeData; ++k) {
      double v;
      bool fraction;
      if (parseNumber(header[k], v, fraction, decimal_) && coders_[k].allNumbers())
        anyNumber = true;
      else
        looksLikeData = !coders_[k].allNumbers() && coders_[k].hasValue(header[k]);
    }
    if (looksLikeData && anyNumber) {
      std::fprintf(stderr, kMsgCsvError, 1L,
                   "prvni radek vypada jako data (cisla nad ciselnymi sloupci), ne jako "
                   "hlavicka; neni-li v souboru hlavicka, zadejte --no-header");
      return false;
    }
  }
  if (options_.noHeader) summaries_.back() += (", bez hlavicky: sloupce V1 az V" + std::to_string(cols));
  std::string().swap(input_.text);  // every value now lives in the coders
  return true;
}

long Converter::lineOfRow(std::size_t row) const {
  auto after = std::upper_bound(lineShifts_.begin(), lineShifts_.end(), row,
                                [](std::size_t r, const std::pair<std::size_t, long>& shift) {
                                  return r < shift.first;
                                });
  if (after == lineShifts_.begin()) return static_cast<long>(row) + 1;
  return static_cast<long>(row) + (after - 1)->second;
}

bool Converter::chooseDecimal() {
  if (decimal_ == 0) {
    // The data decide: numbers written with a point make a point file, with
    // a comma a comma file (whatever the separator); both at once are
    // refused, naming the first cell of each.
    std::size_t pointRow = SIZE_MAX, commaRow = SIZE_MAX, pointColumn = 0, commaColumn = 0;
    std::string pointValue, commaValue;
    for (std::size_t k = 0; k < coders_.size(); ++k) {
      Coder::Marks m = coders_[k].marks();
      if (m.firstPoint != 0) {
        std::size_t row = coders_[k].firstRowOf(m.firstPoint);
        if (row < pointRow) {
          pointRow = row;
          pointColumn = k;
          pointValue = coders_[k].level(m.firstPoint);
        }
      }
      if (m.firstComma != 0) {
        std::size_t row = coders_[k].firstRowOf(m.firstComma);
        if (row < commaRow) {
          commaRow = row;
          commaColumn = k;
          commaValue = coders_[k].level(m.firstComma);
        }
      }
    }
    if (pointRow != SIZE_MAX && commaRow != SIZE_MAX) {
      std::fprintf(stderr,
                   "Cisla v souboru CSV maji desetinnou tecku (radek %ld, sloupec %s: %s) i desetinnou "
                   "carku (radek %ld, sloupec %s: %s); zadejte desetinny znak parametrem --decimal . "
                   "nebo --decimal ,\n",
                   lineOfRow(pointRow), names_[pointColumn].c_str(), oneLine(pointValue).c_str(),
                   lineOfRow(commaRow), names_[commaColumn].c_str(), oneLine(commaValue).c_str());
      return false;
    }
    // A table without decimals keeps the mark its separator suggests.
    decimal_ = commaRow != SIZE_MAX ? ',' : pointRow != SIZE_MAX ? '.' : separator_ == ';' ? ',' : '.';
  }
  for (Coder& coder : coders_) coder.setDecimal(decimal_);
  for (std::string& line : summaries_) {
    std::size_t slot = line.find(kMarkSlot);
    if (slot != std::string::npos) line.replace(slot, std::strlen(kMarkSlot), decimal_ == ',' ? "carka" : "tecka");
  }
  return true;
}

bool Converter::readStatInput() {
  const char* csvOnly = options_.separatorGiven ? "-s"
                        : options_.decimal != 0   ? "--decimal"
                        : options_.noHeader       ? "--no-header"
                                                  : nullptr;
  std::string where = "Soubor " + oneLine(options_.inputPath) + " (" + statFormatName(statFormat_) + ")";
  if (csvOnly != nullptr) {
    std::fprintf(stderr, "Parametr %s plati jen pro soubory CSV; %s neni soubor CSV\n", csvOnly, where.c_str());
    return false;
  }
  StatTable table;
  std::string message;
  if (!readStatFile(input_.text, statFormat_, options_.inputPath, options_.encoding,
                    options_.keepDeclared, table, message)) {
    std::fputs(message.c_str(), stderr);
    return false;
  }
  if (table.columns.empty() || table.rows == 0) {
    std::fprintf(stderr, "%s neobsahuje zadne %s\n", where.c_str(),
                 table.columns.empty() ? "sloupce" : "radky s daty");
    return false;
  }
  std::string().swap(input_.text);
  decimal_ = '.';
  names_.clear();
  // Names take one line each, as a CSV header's do; a file may hold an
  // empty one, which the description file cannot.
  for (const StatColumn& column : table.columns)
    names_.push_back(column.name.empty() ? "V" + std::to_string(names_.size() + 1) : oneLine(column.name));
  makeNamesUnique();
  coders_ = std::move(table.coders);
  statColumns_ = std::move(table.columns);
  std::string line = std::string("Soubor ") + statFormatName(statFormat_);
  if (!options_.encoding.empty())
    line += ", prevedeno z kodovani " + oneLine(options_.encoding) + " do UTF-8 (--encoding)";
  else if (!table.encoding.empty() && table.encoding != "UTF-8" && table.encoding != "utf-8")
    line += ", prevedeno z kodovani " + oneLine(table.encoding) + " do UTF-8";
  else if (!table.encoding.empty())
    line += ", kodovani UTF-8";
  line += ", radku " + std::to_string(table.rows);
  summaries_.push_back(line);
  return true;
}

std::string Converter::writtenName(std::size_t k) const {
  if (options_.labels && !statColumns_.empty() && !statColumns_[k].label.empty())
    return oneLine(statColumns_[k].label);
  return names_[k];
}

void Converter::makeNamesUnique() {
  // As R and pandas do: the second "a" becomes "a.1", the third "a.2"; a
  // made name that is already taken gets a further suffix in turn.
  std::unordered_map<std::string, int> uses;
  for (const std::string& name : names_) uses.emplace(name, 0);
  headerNames_.clear();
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
    headerNames_.emplace_back(k, name);
    names_[k] = made;
  }
}

bool Converter::findColumn(const std::string& name, std::size_t& k) const {
  std::size_t found = 0;
  for (std::size_t c = 0; c < names_.size(); ++c)
    if (names_[c] == name) {
      k = c;
      ++found;
    }
  if (found == 0) {
    std::fprintf(stderr, "Sloupec %s neexistuje%s\n", name.c_str(), nameHint(name, names_).c_str());
    return false;
  }
  if (found > 1) {
    std::fprintf(stderr, "Sloupec %s je v hlavicce vicekrat\n", name.c_str());
    return false;
  }
  return true;
}

bool Converter::checkBinnable(std::size_t k, char letter) const {
  const Coder& coder = coders_[k];
  if (coder.allNumbers()) return true;
  const char* name = names_[k].c_str();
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
  char otherMark = decimal_ == ',' ? '.' : ',';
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

bool Converter::codeColumns() {
  std::vector<const ColumnOption*> optionOf(coders_.size(), nullptr);
  const ColumnOption* allColumns = nullptr;
  for (const ColumnOption& option : options_.columns) {
    std::size_t target = 0;
    if (option.method == ColumnOption::kSupervised && !findColumn(option.target, target)) return false;
    if (option.allColumns) {
      allColumns = &option;
      continue;
    }
    std::size_t k = 0;
    if (!findColumn(option.name, k)) return false;
    const char* name = option.name.c_str();
    const Coder& coder = coders_[k];
    bool binned = option.method == ColumnOption::kEqualFrequency ||
                  option.method == ColumnOption::kEqualWidth ||
                  option.method == ColumnOption::kCutPoints ||
                  option.method == ColumnOption::kSupervised;
    if (binned && !checkBinnable(k, option.letter)) return false;
    if (option.method == ColumnOption::kSupervised && target == k) {
      std::fprintf(stderr, "Sloupec %s nemuze byt sam sobe tridou (-m)\n", name);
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
                       name, shortestDouble(cut).c_str(), shortestDouble(lo).c_str(), shortestDouble(hi).c_str());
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
  defaults_.clear();
  std::vector<const ColumnOption*> chosen(coders_.size());
  for (std::size_t k = 0; k < coders_.size(); ++k)
    chosen[k] = optionOf[k] != nullptr ? optionOf[k] : defaultOption(k, allColumns);
  howOf_.assign(coders_.size(), kLeftOut);
  // A column binned by -m is cut against its target's classes as the
  // output codes them, so the target is coded first.
  std::vector<char> state(coders_.size(), 0);  // 0 to do, 1 waiting for its target, 2 done
  std::function<bool(std::size_t)> code = [&](std::size_t k) {
    if (state[k] == 2) return true;
    state[k] = 1;
    const ColumnOption* option = chosen[k];
    if (option != nullptr && option->method == ColumnOption::kSupervised) {
      std::size_t target = 0;
      findColumn(option->target, target);  // checked above
      if (chosen[target] != nullptr && chosen[target]->method == ColumnOption::kLeaveOut) {
        std::fprintf(stderr, "Sloupec %s je vynechan (-x), nemuze byt tridou (-m)\n", names_[target].c_str());
        return false;
      }
      if (state[target] == 1) {
        std::fprintf(stderr,
                     "Sloupec %s se deli podle tridy %s, ktera se sama deli podle nej (-m); jeden z nich "
                     "rozdelte jinak\n",
                     names_[k].c_str(), names_[target].c_str());
        return false;
      }
      if (!code(target)) return false;
      std::size_t classes = coders_[target].classCount();
      if (classes > kMaxClasses) {
        std::fprintf(stderr,
                     "Sloupec %s ma %zu kategorii, tridou pro -m muze byt sloupec s nejvyse %zu; rozdelte ho "
                     "nejdrive na intervaly (-c %s=..., -q %s=K)\n",
                     names_[target].c_str(), classes, kMaxClasses, names_[target].c_str(),
                     names_[target].c_str());
        return false;
      }
    }
    codeColumn(k, option);
    state[k] = 2;
    return true;
  };
  for (std::size_t k = 0; k < coders_.size(); ++k)
    if (!code(k)) return false;
  std::sort(warnings_.begin(), warnings_.end());  // targets were coded first
  return true;
}

const ColumnOption* Converter::defaultOption(std::size_t k, const ColumnOption* allColumns) {
  const Coder& coder = coders_[k];
  // A statistics file's string column is coded by its levels, and a numeric
  // one with value labels by its values (kept when few and dense, else
  // 1..k by value), never cut into bins.
  bool textColumn = !statColumns_.empty() && statColumns_[k].text;
  if (textColumn || (hasValueLabels(k) && coder.allNumbers())) {
    if (!textColumn && coder.allIntegers() &&
        coder.span() <= 2 * static_cast<long long>(coder.distinctValues()))
      return nullptr;
    defaults_.emplace_back();
    ColumnOption& levels = defaults_.back();
    levels.method = ColumnOption::kByValue;
    levels.letter = 'l';
    levels.name = names_[k];
    levels.byDefault = true;
    return &levels;
  }
  bool cut;
  if (coder.allIntegers()) {
    // Few dense integers are codes already; few sparse ones become levels
    // (a wide range of codes would make vidlo count tables for every code
    // in between); many are binned like decimals.
    std::size_t d = coder.distinctValues();
    if (d > 10) {
      cut = true;
    } else {
      if (coder.span() <= 2 * static_cast<long long>(d)) return nullptr;
      defaults_.emplace_back();
      ColumnOption& levels = defaults_.back();
      levels.method = ColumnOption::kByValue;
      levels.letter = 'l';
      levels.name = names_[k];
      levels.byDefault = true;
      return &levels;
    }
  } else {
    cut = coder.anyFraction();
  }
  if (!cut) return nullptr;
  defaults_.emplace_back();
  ColumnOption& bins = defaults_.back();
  bool isTarget = allColumns != nullptr && allColumns->method == ColumnOption::kSupervised &&
                  allColumns->target == names_[k];
  if (allColumns != nullptr && !isTarget) {
    bins = *allColumns;
  } else {
    bins.method = ColumnOption::kEqualFrequency;
    bins.letter = 'q';
    bins.bins = 4;
    bins.byDefault = true;
  }
  bins.name = names_[k];
  return &bins;
}

std::string Converter::renamedNote(std::size_t k) const {
  auto it = std::lower_bound(headerNames_.begin(), headerNames_.end(), k,
                             [](const std::pair<std::size_t, std::string>& entry, std::size_t c) {
                               return entry.first < c;
                             });
  if (it == headerNames_.end() || it->first != k) return "";
  return " (v hlavicce " + it->second + ", jmeno uz ma jiny sloupec)";
}

void Converter::codeColumn(std::size_t k, const ColumnOption* option) {
  Coder& coder = coders_[k];
  std::string how;
  if (option == nullptr) {
    bool integers = coder.allIntegers();
    std::string looksNumeric = statColumns_.empty() ? numericWarning(k) : std::string();
    coder.finish();
    how = coder.isIntegerColumn() ? "cela cisla" : "urovne";
    if (integers && !coder.isIntegerColumn()) how += " (cisla mimo 32 bitu)";
    if (!coder.isIntegerColumn()) {
      std::string warning = looksNumeric;
      // A column that another reading makes numeric needs that reading,
      // whatever its number of levels.
      if (looksNumeric.empty() && coder.categories() > kManyLevels)
        warning += "\nVarovani: sloupec " + names_[k] + " ma " + std::to_string(coder.categories()) +
                   " urovni; vynechte ho (-x " + names_[k] + "), nebo je-li ciselny, rozdelte ho na "
                   "intervaly (-q " + names_[k] + "=K)";
      if (!warning.empty()) warnings_.emplace_back(k, warning);
    }
  } else if (option->method == ColumnOption::kLeaveOut) {
    howOf_[k] = kLeftOut;
    return;
  } else if (option->method == ColumnOption::kByValue) {
    bool integers = coder.allIntegers();
    coder.finishByValue();
    how = option->byDefault ? "cela cisla jako kody 1..k podle velikosti (nejvyse 10 ridkych hodnot)"
                            : integers ? "cela cisla jako kody 1..k (-l)" : "hodnoty jako kody 1..k (-l)";
    if (option->byDefault && !statColumns_.empty())
      how = statColumns_[k].text ? "urovne" : "cisla jako kody 1..k podle velikosti";
  } else {
    std::vector<double> edges;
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
      for (std::size_t c = 0; c < names_.size(); ++c)
        if (names_[c] == option->target) target = c;
      std::size_t classes = 0;
      std::vector<std::pair<double, std::uint32_t>> pairs = coder.pairsWith(coders_[target], classes);
      edges = mdlEdges(std::move(pairs), classes);
      how = "intervaly oddelujici urovne sloupce " + option->target + " (-m" + origin;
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
      if (edges.size() + 1 < static_cast<std::size_t>(option->bins))
        how += ", kvuli shodnym hodnotam jen " + std::to_string(edges.size() + 1);
      how += ")";
    }
    coder.finishBins(edges, option->method == ColumnOption::kCutPoints ? option->cutTexts
                                                                       : std::vector<std::string>());
  }
  if (hasValueLabels(k) && (option == nullptr || option->method == ColumnOption::kByValue)) {
    coder.relabel(statColumns_[k].valueLabels);
    how += " se stitky hodnot";
  }
  auto known = howIds_.emplace(how, static_cast<std::uint32_t>(hows_.size()));
  if (known.second) hows_.push_back(how);
  howOf_[k] = known.first->second;
}

std::string Converter::summaryLine(std::size_t k) const {
  std::string name = names_[k];
  if (!statColumns_.empty() && !statColumns_[k].label.empty())
    name += " \"" + oneLine(statColumns_[k].label) + "\"";
  if (howOf_[k] == kLeftOut) return name + ": vynechan (-x)" + renamedNote(k);
  const Coder& coder = coders_[k];
  std::string line = name + ": " + hows_[howOf_[k]] + ", kategorii " +
                     std::to_string(coder.categories()) + ", chybejicich " +
                     std::to_string(coder.missingCount());
  if (!statColumns_.empty()) {
    // Why they are missing: by nature, or by the file's declaration.
    const StatColumn& column = statColumns_[k];
    if (options_.keepDeclared && column.declared != 0)
      line += " (systemovych " + std::to_string(column.systemMissing) + "; deklarovanych " +
              std::to_string(column.declared) + " ponechano jako kategorie)";
    else if (coder.missingCount() != 0)
      line += " (systemovych " + std::to_string(column.systemMissing) + ", deklarovanych " +
              std::to_string(column.declared) + ")";
  }
  line += renamedNote(k);
  if (coder.categories() <= 1) line += "; jedina kategorie, do pravidel nic neprida";
  auto warning = std::lower_bound(warnings_.begin(), warnings_.end(), k,
                                  [](const std::pair<std::size_t, std::string>& w, std::size_t c) {
                                    return w.first < c;
                                  });
  if (warning != warnings_.end() && warning->first == k) line += warning->second;
  return line;
}

std::string Converter::numericWarning(std::size_t k) const {
  // A column that would be coded by its levels although nearly all of its
  // values are numbers read some other way is most likely read wrong.
  const Coder& coder = coders_[k];
  const std::size_t values = coder.rows() - coder.missingCount();
  if (values == 0) return "";
  const std::size_t here = coder.numberCells(decimal_);
  if (here == values) return "";  // numbers already ("+1"), coded by levels on purpose
  const char other = decimal_ == ',' ? '.' : ',';
  const std::size_t there = coder.numberCells(other);
  auto percent = [values](std::size_t n) { return std::to_string(n * 100 / values) + " %"; };
  if (there * 10 >= values * 9 && there > here)
    return "; pozor: " + percent(there) + " hodnot jsou cisla s desetinnou " +
           (other == ',' ? "carkou" : "teckou") + ", cte je --decimal " + other;
  if (here * 10 >= values * 9)
    return "; pozor: " + percent(here) + " hodnot jsou cisla, ostatni ne (napr. \"" +
           oneLine(coder.firstNonNumber()) + "\"); oznacite-li je jako chybejici (? nebo prazdne pole), "
           "sloupec rozdeli -q nebo -c";
  return "";
}

bool Converter::splitRows() {
  if (options_.holdoutFraction == 0) return true;
  std::size_t rows = coders_[0].rows();
  holdoutCount_ = holdoutRows(options_.holdoutText, rows);
  if (holdoutCount_ == 0 || holdoutCount_ == rows) {
    std::fprintf(stderr,
                 "Parametr --holdout %s: z %zu radku by do %s.holdout.dat pripadlo %zu; obe casti "
                 "musi mit alespon jeden radek\n",
                 options_.holdoutText.c_str(), rows, options_.outputBase.c_str(), holdoutCount_);
    return false;
  }
  holdoutMask_ = chooseHoldoutRows(rows, holdoutCount_, options_.seed);
  return true;
}

void Converter::writeData(std::FILE* out, bool holdout) const {
  Sink sink(out);
  std::size_t rows = coders_[0].rows();
  bool split = !holdoutMask_.empty();
  std::size_t written = !split ? rows : holdout ? holdoutCount_ : rows - holdoutCount_;
  writeDataHeader(sink, options_.haveTitle ? options_.title : baseName(options_.inputPath),
                  static_cast<long long>(written), static_cast<long long>(kept_.size()));
  if (rows < 256) {
    // A short table (a very wide one among them) is written cell by cell.
    for (std::size_t r = 0; r < rows; ++r) {
      if (split && holdoutMask_[r] != holdout) continue;
      for (std::size_t i = 0; i < kept_.size(); ++i) {
        if (i != 0) sink.put(' ');
        sink.put(static_cast<long long>(coders_[kept_[i]].code(r)));
      }
      sink.put('\n');
    }
    return;
  }
  // In a tall table the data file is most of the output, so every code is
  // formatted once, with the blank or line end that follows it, as a fixed
  // 16-byte entry, and a row is a run of 16-byte copies. The entries are
  // kept by code when the codes span a short range (binned and level
  // columns: a small table that stays in cache), else by value id.
  struct CodeText {
    char text[15];
    unsigned char len;
  };
  static_assert(sizeof(CodeText) == 16, "one copy per cell");
  struct Column {
    const std::uint32_t* ids;
    const int* codeOfId;      // null: texts are by id
    long long lowest;         // the code of texts[0] when by code
    std::vector<CodeText> texts;
  };
  auto textOf = [](int code, char after) {
    CodeText t{};
    std::string digits = std::to_string(code);  // at most 11 characters
    std::memcpy(t.text, digits.data(), digits.size());
    t.text[digits.size()] = after;
    t.len = static_cast<unsigned char>(digits.size() + 1);
    return t;
  };
  std::vector<Column> columns(kept_.size());
  for (std::size_t i = 0; i < kept_.size(); ++i) {
    const Coder& coder = coders_[kept_[i]];
    Column& column = columns[i];
    column.ids = coder.cellIds().data();
    char after = i + 1 == kept_.size() ? '\n' : ' ';
    const std::vector<int>& codes = coder.codesById();
    long long lo = *std::min_element(codes.begin(), codes.end());
    long long hi = *std::max_element(codes.begin(), codes.end());
    if (hi - lo < 4096) {
      column.codeOfId = codes.data();
      column.lowest = lo;
      for (long long code = lo; code <= hi; ++code) column.texts.push_back(textOf(static_cast<int>(code), after));
    } else {
      column.codeOfId = nullptr;
      column.lowest = 0;
      for (int code : codes) column.texts.push_back(textOf(code, after));
    }
  }
  const std::size_t kBuffer = 1 << 16;
  std::vector<char> buffer(kBuffer + 16 * columns.size());  // room for one more row
  char* const start = buffer.data();
  char* at = start;
  for (std::size_t r = 0; r < rows; ++r) {
    if (split && holdoutMask_[r] != holdout) continue;
    for (const Column& column : columns) {
      std::uint32_t id = column.ids[r];
      const CodeText& t = column.codeOfId != nullptr
                              ? column.texts[static_cast<std::size_t>(column.codeOfId[id] - column.lowest)]
                              : column.texts[id];
      std::memcpy(at, &t, 16);
      at += t.len;
    }
    if (static_cast<std::size_t>(at - start) >= kBuffer) {
      sink.put(std::string_view(start, at - start));
      at = start;
    }
  }
  sink.put(std::string_view(start, at - start));
}

void Converter::writeDesc(std::FILE* out) const {
  Sink sink(out);
  for (std::size_t k : kept_) writeDescription(sink, writtenName(k));
}

void Converter::writeCodes(std::FILE* out) const {
  Sink sink(out);
  CodebookWriter codebook(sink);
  codebook.header(baseName(options_.outputBase) + ".dat");
  for (std::size_t i = 0; i < kept_.size(); ++i) {
    std::size_t k = kept_[i];
    bool first = true;
    for (const auto& entry : coders_[k].codebook()) {
      bool missing = first && coders_[k].missingCount() != 0;  // listed first
      first = false;
      codebook.entry(static_cast<long long>(i + 1), writtenName(k), entry.first, entry.second, missing);
    }
  }
}

bool Converter::writeOutputs() {
  OutputFiles files;
  std::FILE* dat = files.create(options_.outputBase + ".dat");
  std::FILE* desc = dat ? files.create(options_.outputBase + ".desc") : nullptr;
  std::FILE* codes = desc ? files.create(options_.outputBase + ".codes") : nullptr;
  std::FILE* holdout = codes;
  if (codes != nullptr && !holdoutMask_.empty()) holdout = files.create(options_.outputBase + ".holdout.dat");
  if (holdout == nullptr) {
    std::fputs(files.error().c_str(), stderr);
    return false;
  }
  writeData(dat, false);
  if (!holdoutMask_.empty()) writeData(holdout, true);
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
  switch (readCsvOptions(argc, argv, options_)) {
    case commandline::Result::kRun:
      break;
    case commandline::Result::kHelp:
      printCsvUsage();
      return 0;
    case commandline::Result::kUsage:
      printCsvUsage();
      return -1;
    case commandline::Result::kFailed:
      return -1;
  }
  separator_ = options_.separator;
  decimal_ = options_.decimal;
  if (!loadInput() || !checkOutputsDiffer()) return -1;
  statFormat_ = detectStatFormat(input_.text);
  if (statFormat_ != StatFormat::kNone) {
    if (!readStatInput()) return -1;
  } else if (options_.labels || options_.keepDeclared) {
    std::fprintf(stderr, "Parametr %s plati jen pro soubory SPSS, Stata a SAS\n",
                 options_.labels ? "--labels" : "--keep-declared-missing");
    return -1;
  } else if (!checkEncoding() || !chooseSeparator() || !parseCsv()) {
    return -1;
  }
  if (!codeColumns() || !splitRows() || !writeOutputs()) return -1;
  for (const std::string& line : summaries_) std::fprintf(stderr, "%s\n", line.c_str());
  for (std::size_t k = 0; k < howOf_.size(); ++k)
    std::fprintf(stderr, "%s\n", summaryLine(k).c_str());
  if (!holdoutMask_.empty()) {
    std::size_t rows = coders_[0].rows();
    std::fprintf(stderr, "Radku %zu: %zu v %s.dat, %zu v %s.holdout.dat (--holdout %s, --seed %s)\n",
                 rows, rows - holdoutCount_, options_.outputBase.c_str(), holdoutCount_,
                 options_.outputBase.c_str(), options_.holdoutText.c_str(), options_.seedText.c_str());
  }
  return 0;
}
