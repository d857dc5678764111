#include "TableLoader.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>

#include "Binning.h"
#include "SafeText.h"
#include "SeededHash.h"
#include "TextEncoding.h"

namespace {

const char* const kMsgCsvError = "Chyba v souboru CSV na radku %ld: %s\n";
// Where the decimal mark goes in the line on the input, until the data tell it.
const char* const kMarkSlot = "\x01";

// How a separator is named in messages and the summary.
std::string separatorName(char sep) {
  if (sep == '\t') return "TAB";
  return std::string("\"") + sep + "\"";
}

// Whether every name is wrapped in single quotes ('vote'), as some
// exports write a header; if so they are taken off every name.
bool stripSingleQuotes(ColumnNames& names) {
  for (std::size_t k = 0; k < names.size(); ++k) {
    std::string_view name = names[k];
    if (name.size() < 3 || name.front() != '\'' || name.back() != '\'') return false;
  }
  ColumnNames inner;
  for (std::size_t k = 0; k < names.size(); ++k) inner.push_back(names[k].substr(1, names[k].size() - 2));
  names = std::move(inner);
  return true;
}

// How often each name has been used, for makeNamesUnique: an open hash
// table of entries (the table's names by column, then the names made)
// keyed by a seeded hash, each with its count; the table's names are
// looked at in place, not copied.
class NameUses {
 public:
  explicit NameUses(const ColumnNames& names) : names_(names) {
    std::size_t size = 16;
    while (size < 2 * names.size() + 2) size *= 2;
    slots_.assign(size, kFree);
    counts_.reserve(names.size());
    for (std::size_t k = 0; k < names.size(); ++k) find(names[k], static_cast<std::uint32_t>(k));
  }
  // The count of name, which starts at 0 for a name not seen before.
  int& count(std::string_view name) { return counts_[find(name, kFree)]; }

 private:
  static constexpr std::uint32_t kFree = 0xffffffffu;
  std::string_view key(std::uint32_t entry) const {
    return entry < names_.size() ? names_[entry] : std::string_view(made_[entry - names_.size()]);
  }
  // The entry of name; when absent, added as column (kFree: a made name).
  std::uint32_t find(std::string_view name, std::uint32_t column) {
    std::size_t mask = slots_.size() - 1;
    std::size_t k = seededHash(name) & mask;
    for (; slots_[k] != kFree; k = (k + 1) & mask)
      if (key(slots_[k]) == name) return slots_[k];
    std::uint32_t entry = column;
    if (column == kFree) {
      made_.emplace_back(name);
      entry = static_cast<std::uint32_t>(names_.size() + made_.size() - 1);
    }
    if (counts_.size() <= entry) counts_.resize(entry + 1, 0);
    slots_[k] = entry;
    if (2 * ++used_ > slots_.size()) grow();
    return entry;
  }
  void grow() {
    std::vector<std::uint32_t> bigger(slots_.size() * 2, kFree);
    std::size_t mask = bigger.size() - 1;
    for (std::uint32_t entry : slots_) {
      if (entry == kFree) continue;
      std::size_t k = seededHash(key(entry)) & mask;
      while (bigger[k] != kFree) k = (k + 1) & mask;
      bigger[k] = entry;
    }
    slots_.swap(bigger);
  }

  const ColumnNames& names_;
  std::deque<std::string> made_;       // stays put as it grows
  std::vector<std::uint32_t> slots_;   // entries, or kFree
  std::vector<int> counts_;            // by entry
  std::size_t used_ = 0;
};

// The edit distance of two names, with case and quotes not counted.
}  // namespace

std::string Table::renamedNote(std::size_t k) const {
  auto it = std::lower_bound(headerNames.begin(), headerNames.end(), k,
                             [](const std::pair<std::size_t, std::string>& entry, std::size_t c) {
                               return entry.first < c;
                             });
  if (it == headerNames.end() || it->first != k) return "";
  return " (v hlavicce " + it->second + ", jmeno uz ma jiny sloupec)";
}

TableLoader::TableLoader(const CsvOptions& options)
    : options_(options), separator_(options.separator) {}

bool TableLoader::open() {
  std::string error;
  if (!input_.load(options_.inputPath, error, false)) {
    std::fputs(error.c_str(), stderr);
    return false;
  }
  return true;
}

bool TableLoader::read(Table& table) {
  table.decimal = options_.decimal;
  table.format = detectStatFormat(input_.text);
  if (table.format != StatFormat::kNone) return readStatTable(table);
  if (options_.labels || options_.keepDeclared) {
    std::fprintf(stderr, "Parametr %s plati jen pro soubory SPSS, Stata a SAS\n",
                 options_.labels ? "--labels" : "--keep-declared-missing");
    return false;
  }
  return checkEncoding() && chooseSeparator(table) && readCsvTable(table);
}

bool TableLoader::checkEncoding() {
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

bool TableLoader::chooseSeparator(Table& table) {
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
      table.summaries.push_back(std::string("Oddelovac poli nerozpoznan: jediny sloupec, desetinna ") + kMarkSlot +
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
  table.summaries.push_back(line);
  return true;
}

bool TableLoader::readCsvTable(Table& table) {
  const std::size_t size = input_.text.size();
  CsvReader reader(&input_.text[0], size, separator_);
  if (reader.empty()) {
    std::fprintf(stderr, kMsgCsvError, 1L, "soubor je prazdny");
    return false;
  }
  std::vector<std::string_view> header;
  if (!reader.nextRecord(header)) {
    std::fputs(reader.error().c_str(), stderr);
    return false;
  }
  if (!readNames(reader, header, table)) return false;
  quotesStripped_ = !options_.noHeader && stripSingleQuotes(table.names);
  if (quotesStripped_) table.summaries.back() += ", jmena v hlavicce bez apostrofu";
  makeNamesUnique(table);
  // A header is the first row only without names; else its fields go.
  if (!options_.noHeader) std::vector<std::string_view>().swap(header);
  if (!readRows(reader, header, table) || !chooseDecimal(table) ||
      (!options_.noHeader && !headerIsNames(table)))
    return false;
  if (options_.noHeader)
    table.summaries.back() += (", bez hlavicky: sloupce V1 az V" + std::to_string(table.names.size()));
  std::string().swap(input_.text);  // every value now lives in the coders
  return true;
}

bool TableLoader::readNames(const CsvReader& reader, const std::vector<std::string_view>& fields,
                            Table& table) {
  std::size_t cols = fields.size();
  table.names.clear();
  table.names.reserve(
      cols, fields.empty() ? 0 : static_cast<std::size_t>(fields.back().data() + fields.back().size() - fields.front().data()));
  unlikeNames_.clear();
  for (std::size_t k = 0; k < cols; ++k) {
    if (options_.noHeader) {
      table.names.push_back("V" + std::to_string(k + 1));
      continue;
    }
    if (fields[k].empty()) {
      char what[64];
      std::snprintf(what, sizeof what, "prazdne jmeno sloupce %zu", k + 1);
      std::fprintf(stderr, kMsgCsvError, reader.recordLine(), what);
      return false;
    }
    std::string name = oneLine(fields[k]);
    if (name != fields[k]) unlikeNames_.emplace_back(k, std::string(fields[k]));
    table.names.push_back(name);
  }
  return true;
}

bool TableLoader::readRows(CsvReader& reader, const std::vector<std::string_view>& first,
                           Table& table) {
  const std::size_t size = input_.text.size();
  const char* textEnd = input_.text.data() + size;
  const std::size_t cols = table.names.size();
  table.coders.clear();
  table.coders.reserve(cols);
  // Until the data tell the mark, the dense tables take the likelier one;
  // they only find values, whichever it is.
  const char guess = table.decimal != 0 ? table.decimal : separator_ == ';' ? ',' : '.';
  for (std::size_t k = 0; k < cols; ++k) table.coders.emplace_back(guess);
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
      for (Coder& coder : table.coders) {
        coder.reserve(expected);
        if (expected / 4 >= 4096) coder.useDenseTable(expected / 4);
      }
    }
    for (std::size_t k = 0; k < cols && n > 0; ++k)
      table.coders[k].addMany(block.data() + k, n, cols, textEnd);
    block.clear();
  };
  // Records are read straight into the block; without a header the first
  // one, already read, is its first row.
  for (bool pending = !first.empty();; pending = false) {
    std::size_t before = block.size();
    if (pending) {
      block.insert(block.end(), first.begin(), first.end());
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
  return true;
}

long TableLoader::lineOfRow(std::size_t row) const {
  auto after = std::upper_bound(lineShifts_.begin(), lineShifts_.end(), row,
                                [](std::size_t r, const std::pair<std::size_t, long>& shift) {
                                  return r < shift.first;
                                });
  if (after == lineShifts_.begin()) return static_cast<long>(row) + 1;
  return static_cast<long>(row) + (after - 1)->second;
}

bool TableLoader::chooseDecimal(Table& table) const {
  if (table.decimal == 0) {
    // The data decide: numbers written with a point make a point file, with
    // a comma a comma file (whatever the separator); both at once are
    // refused, naming the first cell of each.
    std::size_t pointRow = SIZE_MAX, commaRow = SIZE_MAX, pointColumn = 0, commaColumn = 0;
    std::string pointValue, commaValue;
    // Keeps the value id of column k if its first row comes before row.
    auto earliest = [&table](std::size_t k, std::uint32_t id, std::size_t& row, std::size_t& column,
                             std::string& value) {
      if (id == 0) return;
      std::size_t first = table.coders[k].firstRowOf(id);
      if (first >= row) return;
      row = first;
      column = k;
      value = table.coders[k].level(id);
    };
    for (std::size_t k = 0; k < table.coders.size(); ++k) {
      Coder::Marks m = table.coders[k].marks();
      earliest(k, m.firstPoint, pointRow, pointColumn, pointValue);
      earliest(k, m.firstComma, commaRow, commaColumn, commaValue);
    }
    if (pointRow != SIZE_MAX && commaRow != SIZE_MAX) {
      std::fprintf(stderr,
                   "Cisla v souboru CSV maji desetinnou tecku (radek %ld, sloupec %s: %s) i desetinnou "
                   "carku (radek %ld, sloupec %s: %s); zadejte desetinny znak parametrem --decimal . "
                   "nebo --decimal ,\n",
                   lineOfRow(pointRow), table.names.str(pointColumn).c_str(), oneLine(pointValue).c_str(),
                   lineOfRow(commaRow), table.names.str(commaColumn).c_str(), oneLine(commaValue).c_str());
      return false;
    }
    // A table without decimals keeps the mark its separator suggests.
    table.decimal = commaRow != SIZE_MAX ? ',' : pointRow != SIZE_MAX ? '.' : separator_ == ';' ? ',' : '.';
  }
  for (Coder& coder : table.coders) coder.setDecimal(table.decimal);
  for (std::string& line : table.summaries) {
    std::size_t slot = line.find(kMarkSlot);
    if (slot != std::string::npos) line.replace(slot, std::strlen(kMarkSlot), table.decimal == ',' ? "carka" : "tecka");
  }
  return true;
}

std::string TableLoader::headerField(const Table& table, std::size_t k) const {
  auto unlike = std::lower_bound(unlikeNames_.begin(), unlikeNames_.end(), k,
                                 [](const std::pair<std::size_t, std::string>& entry, std::size_t c) {
                                   return entry.first < c;
                                 });
  if (unlike != unlikeNames_.end() && unlike->first == k) return unlike->second;
  auto renamed = std::lower_bound(table.headerNames.begin(), table.headerNames.end(), k,
                                  [](const std::pair<std::size_t, std::string>& entry, std::size_t c) {
                                    return entry.first < c;
                                  });
  std::string name = renamed != table.headerNames.end() && renamed->first == k ? renamed->second
                                                                                : table.names.str(k);
  return quotesStripped_ ? "'" + name + "'" : name;
}

bool TableLoader::headerIsNames(const Table& table) const {
  const std::size_t cols = table.names.size();
  // A first line that reads as a row is data, not names: each field a
  // number over a numeric column or a value its text column holds, and
  // at least one number among them.
  bool looksLikeData = true, anyNumber = false;
  for (std::size_t k = 0; k < cols && looksLikeData; ++k) {
    double v;
    bool fraction;
    std::string field = headerField(table, k);
    if (parseNumber(field, v, fraction, table.decimal) && table.coders[k].allNumbers())
      anyNumber = true;
    else
      looksLikeData = !table.coders[k].allNumbers() && table.coders[k].hasValue(field);
  }
  if (looksLikeData && anyNumber) {
    std::fprintf(stderr, kMsgCsvError, 1L,
                 "prvni radek vypada jako data (cisla nad ciselnymi sloupci), ne jako "
                 "hlavicka; neni-li v souboru hlavicka, zadejte --no-header");
    return false;
  }
  return true;
}

bool TableLoader::readStatTable(Table& table) {
  const char* csvOnly = options_.separatorGiven ? "-s"
                        : options_.decimal != 0   ? "--decimal"
                        : options_.noHeader       ? "--no-header"
                                                  : nullptr;
  std::string where = "Soubor " + oneLine(options_.inputPath) + " (" + statFormatName(table.format) + ")";
  if (csvOnly != nullptr) {
    std::fprintf(stderr, "Parametr %s plati jen pro soubory CSV; %s neni soubor CSV\n", csvOnly, where.c_str());
    return false;
  }
  StatTable read;
  std::string message;
  if (!readStatFile(input_.text, table.format, options_.inputPath, options_.encoding,
                    options_.keepDeclared, read, message)) {
    std::fputs(message.c_str(), stderr);
    return false;
  }
  if (read.columns.empty() || read.rows == 0) {
    std::fprintf(stderr, "%s neobsahuje zadne %s\n", where.c_str(),
                 read.columns.empty() ? "sloupce" : "radky s daty");
    return false;
  }
  std::string().swap(input_.text);
  table.decimal = '.';
  table.names.clear();
  // Names take one line each, as a CSV header's do; a file may hold an
  // empty one, which the description file cannot.
  for (const StatColumn& column : read.columns)
    table.names.push_back(column.name.empty() ? "V" + std::to_string(table.names.size() + 1)
                                              : oneLine(column.name));
  makeNamesUnique(table);
  table.coders = std::move(read.coders);
  table.statColumns = std::move(read.columns);
  std::string line = std::string("Soubor ") + statFormatName(table.format);
  if (!options_.encoding.empty())
    line += ", prevedeno z kodovani " + oneLine(options_.encoding) + " do UTF-8 (--encoding)";
  else if (!read.encoding.empty() && read.encoding != "UTF-8" && read.encoding != "utf-8")
    line += ", prevedeno z kodovani " + oneLine(read.encoding) + " do UTF-8";
  else if (!read.encoding.empty())
    line += ", kodovani UTF-8";
  line += ", radku " + std::to_string(read.rows);
  table.summaries.push_back(line);
  return true;
}

void makeNamesUnique(Table& table) {
  // As R and pandas do: the second "a" becomes "a.1", the third "a.2"; a
  // made name that is already taken gets a further suffix in turn.
  const ColumnNames& names = table.names;
  NameUses uses(names);
  table.headerNames.clear();
  std::vector<std::pair<std::size_t, std::string>> madeNames;
  for (std::size_t k = 0; k < names.size(); ++k) {
    int& count = uses.count(names[k]);
    if (count == 0) {
      count = 1;
      continue;
    }
    std::string made = names.str(k);
    for (;;) {
      int& seen = uses.count(made);
      if (seen == 0) {
        seen = 1;
        break;
      }
      int suffix = seen++;
      made += "." + std::to_string(suffix);
    }
    table.headerNames.emplace_back(k, names.str(k));
    madeNames.emplace_back(k, std::move(made));
  }
  if (madeNames.empty()) return;
  ColumnNames renamed;
  auto next = madeNames.begin();
  for (std::size_t k = 0; k < names.size(); ++k) {
    if (next != madeNames.end() && next->first == k) {
      renamed.push_back((next++)->second);
    } else {
      renamed.push_back(names[k]);
    }
  }
  table.names = std::move(renamed);
}
