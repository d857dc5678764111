#include "StatFile.h"

#include <algorithm>
#include <charconv>
#include <exception>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>

#ifdef VIDLO_HAVE_READSTAT
#include <iconv.h>
#include <readstat.h>

#include "TextEncoding.h"
#endif

#include "SafeText.h"

namespace {

bool startsWith(std::string_view bytes, std::string_view prefix) {
  return bytes.size() >= prefix.size() && bytes.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

StatFormat detectStatFormat(std::string_view bytes) {
  if (startsWith(bytes, "$FL2")) return StatFormat::kSav;
  if (startsWith(bytes, "$FL3")) return StatFormat::kZsav;
  if (startsWith(bytes, "<stata_dta>")) return StatFormat::kDta;
  if (startsWith(bytes, "HEADER RECORD*******LIB")) return StatFormat::kXport;
  static const unsigned char kSasMagic[32] = {
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xc2, 0xea, 0x81, 0x60,
      0xb3, 0x14, 0x11, 0xcf, 0xbd, 0x92, 0x08, 0x00, 0x09, 0xc7, 0x31, 0x8c, 0x18, 0x1f, 0x10, 0x11};
  if (bytes.size() >= 32 && std::memcmp(bytes.data(), kSasMagic, 32) == 0) return StatFormat::kSas7bdat;
  // Stata before version 13: a release byte, the byte order (1 or 2), the
  // file type 1 and a zero byte; no text file begins so.
  if (bytes.size() >= 4) {
    unsigned char release = static_cast<unsigned char>(bytes[0]);
    bool known = release == 104 || release == 105 || release == 108 || release == 110 ||
                 release == 111 || release == 113 || release == 114 || release == 115;
    if (known && (bytes[1] == 1 || bytes[1] == 2) && bytes[2] == 1 && bytes[3] == 0)
      return StatFormat::kDta;
  }
  // An SPSS portable file: 200 bytes of title, a 256-byte character table,
  // then the signature; lines of 80 characters may break the count.
  std::string_view head = bytes.substr(0, 600);
  if (head.size() > 456 && head.find("SPSSPORT") != std::string_view::npos) return StatFormat::kPor;
  return StatFormat::kNone;
}

const char* statFormatName(StatFormat format) {
  switch (format) {
    case StatFormat::kSav: return "SPSS .sav";
    case StatFormat::kZsav: return "SPSS .zsav";
    case StatFormat::kPor: return "SPSS .por";
    case StatFormat::kDta: return "Stata .dta";
    case StatFormat::kSas7bdat: return "SAS .sas7bdat";
    case StatFormat::kXport: return "SAS .xpt";
    case StatFormat::kNone: break;
  }
  return "CSV";
}

std::string plainDecimal(double v) {
  if (v == 0) return "0";
  if (std::fabs(v) < 9007199254740992.0 && v == std::trunc(v))
    return std::to_string(static_cast<long long>(v));
  char text[400];  // the longest fixed form of a double has 330 characters
  auto res = std::to_chars(text, text + sizeof text, v, std::chars_format::fixed);
  return std::string(text, res.ptr);
}

#ifndef VIDLO_HAVE_READSTAT

bool statFilesReadable() { return false; }

bool readStatFile(const std::string&, StatFormat format, const std::string& path, const std::string&,
                  bool, StatTable&, std::string& message) {
  message = "Soubor " + visibleText(path, true, true) + " je ve formatu " + statFormatName(format) +
            "; soubory SPSS, Stata a SAS cte vidlo-csv jen sestaveny s knihovnou ReadStat "
            "(libreadstat-dev)\n";
  return false;
}

#else

bool statFilesReadable() { return true; }

namespace {

// The whole file in memory, read by the library through these handlers.
struct MemoryFile {
  const std::string* bytes;
  readstat_off_t at = 0;
};

int memOpen(const char*, void*) { return 0; }
int memClose(void*) { return 0; }

readstat_off_t memSeek(readstat_off_t offset, readstat_io_flags_t whence, void* ctx) {
  MemoryFile* file = static_cast<MemoryFile*>(ctx);
  readstat_off_t size = static_cast<readstat_off_t>(file->bytes->size());
  readstat_off_t base = whence == READSTAT_SEEK_SET ? 0 : whence == READSTAT_SEEK_CUR ? file->at : size;
  readstat_off_t to = base + offset;
  if (to < 0 || to > size) return -1;
  file->at = to;
  return to;
}

ssize_t memRead(void* buf, size_t nbyte, void* ctx) {
  MemoryFile* file = static_cast<MemoryFile*>(ctx);
  std::size_t left = file->bytes->size() - static_cast<std::size_t>(file->at);
  std::size_t n = nbyte < left ? nbyte : left;
  if (n == 0) return 0;  // buf may be null then
  std::memcpy(buf, file->bytes->data() + file->at, n);
  file->at += static_cast<readstat_off_t>(n);
  return static_cast<ssize_t>(n);
}

readstat_error_t memUpdate(long, readstat_progress_handler, void*, void*) { return READSTAT_OK; }

// What the handlers share during one parse.
struct Reading {
  StatTable* table;
  bool keepDeclared;
  std::vector<std::string> labelSetOf;  // by column: the name of its value labels
  // Value labels by the name of their set: (value text, label).
  std::unordered_map<std::string, std::vector<std::pair<std::string, std::string>>> labelSets;
  std::string badText;  // the column (or "") whose text is not UTF-8
  bool badTextSeen = false;
  std::string detail;   // the library's own words on the fault
  bool tooMany = false;
  // An exception (memory ran out) must not pass through the library's C
  // frames: a handler keeps it here and aborts, and the parse rethrows it.
  std::exception_ptr thrown;
  std::vector<char> declaresValues;  // by column: has SPSS missing values or ranges
  // By column: a numeric column's declared values and ranges as (lo, hi),
  // a value standing for itself; checked here rather than through the
  // library, which would look them up again for every cell.
  std::vector<std::vector<std::pair<double, double>>> declaredRanges;

  bool declared(std::size_t k, double v) const {
    for (const auto& range : declaredRanges[k])
      if (v >= range.first && v <= range.second) return true;
    return false;
  }

  // The cells come row by row; they are handed to the coders a block of
  // rows at a time, column by column, as the CSV path does, so that each
  // coder can overlap the lookups of the block.
  // A cell's text is a piece of arena.
  std::string arena;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> cells;  // offset, length
  std::vector<std::string_view> views;
  std::size_t blockCells = 0;  // cells per block: whole rows
  bool outOfOrder = false;
  std::size_t fileSize = 0;
  std::size_t rowsBound = std::size_t(1) << 24;  // the most rows a hint may reserve
  std::size_t labelSetNameField = 0;  // bytes of a label set name's field; 0: unbounded

  // Records the next cell, of column k. False when the cells do not come
  // row by row. Flushes whole rows only.
  bool put(std::size_t k, std::string_view text) {
    if (k != nextColumn) {
      outOfOrder = true;
      return false;
    }
    std::size_t cols = table->coders.size();
    if (++nextColumn == cols) nextColumn = 0;
    if (blockCells == 0) blockCells = cols * std::max<std::size_t>(1, std::min<std::size_t>(64, 65536 / cols));
    cells.emplace_back(static_cast<std::uint32_t>(arena.size()), static_cast<std::uint32_t>(text.size()));
    arena.append(text.data(), text.size());
    if (cells.size() >= blockCells) flush();
    return true;
  }
  std::size_t nextColumn = 0;  // of the next cell

  // The texts of a column's recent fractions, by a hash of the double's
  // bits: a survey's amounts repeat, and writing a double's shortest text
  // costs more than the rest of the cell's way. Made for a column at its
  // first fraction.
  struct FractionTexts {
    static const std::size_t kSlots = 1024;
    std::uint64_t bits[kSlots] = {};
    char text[kSlots][23];
    unsigned char len[kSlots] = {};  // 0: empty
  };
  std::vector<std::unique_ptr<FractionTexts>> fractionTexts;  // by column

  // The shortest fixed text of v (not a whole number) into buffer, which
  // holds 400 bytes; returns its length.
  std::size_t fractionText(std::size_t k, double v, char* buffer) {
    if (fractionTexts.size() <= k) fractionTexts.resize(table->coders.size());
    if (!fractionTexts[k]) fractionTexts[k].reset(new FractionTexts());
    FractionTexts& cache = *fractionTexts[k];
    std::uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    std::size_t slot = static_cast<std::size_t>((bits * 0x9e3779b97f4a7c15ULL) >> 54);
    if (cache.len[slot] != 0 && cache.bits[slot] == bits) {
      std::memcpy(buffer, cache.text[slot], cache.len[slot]);
      return cache.len[slot];
    }
    auto res = std::to_chars(buffer, buffer + 400, v, std::chars_format::fixed);
    std::size_t n = static_cast<std::size_t>(res.ptr - buffer);
    if (n <= sizeof cache.text[slot]) {
      cache.bits[slot] = bits;
      std::memcpy(cache.text[slot], buffer, n);
      cache.len[slot] = static_cast<unsigned char>(n);
    }
    return n;
  }
  void flush() {
    std::size_t cols = table->coders.size();
    if (cols == 0) return;  // a file of no columns has no cells either
    std::size_t n = cells.size() / cols;
    if (n == 0) return;
    arena.append(16, '\0');  // what the coders may read past a short value
    views.clear();
    for (const auto& cell : cells) views.emplace_back(arena.data() + cell.first, cell.second);
    const char* end = arena.data() + arena.size();
    for (std::size_t k = 0; k < cols; ++k) table->coders[k].addMany(views.data() + k, n, cols, end);
    cells.clear();
    arena.clear();
  }
};

// The width of the field that holds a value label set's name in a Stata
// file (ReadStat's reading of the release: its low byte, 9 bytes before
// release 110, 33 before 118, then 129), the narrowest when the release
// cannot be read.
std::size_t stataLabelSetNameField(const std::string& bytes) {
  unsigned release = 0;
  const std::string xml = "<stata_dta><header><release>";
  if (bytes.compare(0, xml.size(), xml) == 0) {
    for (std::size_t i = xml.size(); i < bytes.size() && i < xml.size() + 12 &&
                                     bytes[i] >= '0' && bytes[i] <= '9';
         ++i)
      release = release * 10 + static_cast<unsigned>(bytes[i] - '0');
    release &= 0xff;
  } else if (!bytes.empty()) {
    release = static_cast<unsigned char>(bytes[0]);
  }
  return release < 110 ? 9 : release < 118 ? 33 : 129;
}

// Runs a handler's body, keeping what it throws for after the parse.
template <class Body>
int guarded(void* ctx, Body body) {
  Reading* r = static_cast<Reading*>(ctx);
  try {
    return body(r);
  } catch (...) {
    r->thrown = std::current_exception();
    return READSTAT_HANDLER_ABORT;
  }
}

bool isUtf8(const char* s, std::size_t n) { return firstInvalidUtf8(s, n) == n; }

// The number a value holds. A float is taken at its own shortest text, as
// the program that wrote it shows it (0.1, not 0.10000000149011612).
double numberOf(readstat_value_t value) {
  switch (readstat_value_type(value)) {
    case READSTAT_TYPE_INT8: return readstat_int8_value(value);
    case READSTAT_TYPE_INT16: return readstat_int16_value(value);
    case READSTAT_TYPE_INT32: return readstat_int32_value(value);
    case READSTAT_TYPE_FLOAT: {
      char text[64];
      auto res = std::to_chars(text, text + sizeof text, readstat_float_value(value));
      double v = 0;
      std::from_chars(text, res.ptr, v);
      return v;
    }
    default: return readstat_double_value(value);
  }
}

std::string tagText(char tag) { return std::string(".") + tag; }

int metadataBody(Reading* r, readstat_metadata_t* metadata) {
  const char* encoding = readstat_get_file_encoding(metadata);
  if (encoding != nullptr) r->table->encoding = encoding;
  long rows = readstat_get_row_count(metadata);
  if (rows > 2147483647L) {
    r->tooMany = true;
    return READSTAT_HANDLER_ABORT;
  }
  int vars = readstat_get_var_count(metadata);
  if (vars > 0) r->table->columns.reserve(std::min<std::size_t>(static_cast<std::size_t>(vars), 1 << 16));
  if (rows > 0) r->table->rows = static_cast<std::size_t>(rows);
  // A cell takes at least a byte in eight (SPSS's compression packs eight
  // small numbers into a word), so the file's size bounds the rows a hint
  // may claim room for.
  if (vars > 0) r->rowsBound = r->fileSize / static_cast<std::size_t>(vars) * 8 + 1024;
  return READSTAT_HANDLER_OK;
}

int variableBody(Reading* r, int index, readstat_variable_t* variable, const char* valLabels) {
  StatTable& t = *r->table;
  if (static_cast<std::size_t>(index) != t.columns.size()) return READSTAT_HANDLER_ABORT;
  StatColumn column;
  const char* name = readstat_variable_get_name(variable);
  const char* label = readstat_variable_get_label(variable);
  column.name = name != nullptr ? name : "";
  column.label = label != nullptr ? label : "";
  if (!isUtf8(column.name.data(), column.name.size()) || !isUtf8(column.label.data(), column.label.size())) {
    r->badTextSeen = true;
    return READSTAT_HANDLER_ABORT;
  }
  column.text = readstat_variable_get_type_class(variable) == READSTAT_TYPE_CLASS_STRING;
  t.columns.push_back(std::move(column));
  t.coders.emplace_back('.');
  // The row count is the file's word only: a hint, within bounds. Numbers
  // of a tall table are found by their digits, as in the CSV path.
  if (t.rows > 0) {
    std::size_t expected = std::min({t.rows, std::size_t(1) << 24, r->rowsBound});
    t.coders.back().reserve(expected);
    if (expected / 4 >= 4096) t.coders.back().useDenseTable(expected / 4);
  }
  int ranges = readstat_variable_get_missing_ranges_count(variable);
  r->declaresValues.push_back(ranges > 0);
  r->declaredRanges.emplace_back();
  for (int i = 0; i < ranges && !t.columns.back().text; ++i)
    r->declaredRanges.back().emplace_back(numberOf(readstat_variable_get_missing_range_lo(variable, i)),
                                          numberOf(readstat_variable_get_missing_range_hi(variable, i)));
  // ReadStat hands a Stata file's label set names out of its fixed-width
  // table, without the terminating NUL when a name fills its field: read
  // at most the field.
  std::size_t setName = valLabels == nullptr ? 0
                        : r->labelSetNameField > 0 ? strnlen(valLabels, r->labelSetNameField)
                                                   : std::strlen(valLabels);
  r->labelSetOf.emplace_back(valLabels != nullptr ? valLabels : "", setName);
  return READSTAT_HANDLER_OK;
}

int valueBody(Reading* r, readstat_variable_t* variable, readstat_value_t value) {
  std::size_t k = static_cast<std::size_t>(readstat_variable_get_index(variable));
  StatTable& t = *r->table;
  if (k >= t.coders.size()) return READSTAT_HANDLER_ABORT;
  StatColumn& column = t.columns[k];
  auto cell = [&](std::string_view text) { return r->put(k, text) ? READSTAT_HANDLER_OK : READSTAT_HANDLER_ABORT; };
  if (value.is_system_missing) {
    ++column.systemMissing;
    return cell(std::string_view());
  }
  if (value.type == READSTAT_TYPE_STRING || value.type == READSTAT_TYPE_STRING_REF) {
    const char* s = readstat_string_value(value);
    std::size_t n = s != nullptr ? std::strlen(s) : 0;
    if (n == 0 || (n == 1 && s[0] == '?')) {
      // The coding path takes "?" for a missing value, as in a CSV table.
      ++column.systemMissing;
      return cell(std::string_view());
    }
    if (!isUtf8(s, n)) {
      r->badText = column.name;
      r->badTextSeen = true;
      return READSTAT_HANDLER_ABORT;
    }
    if (r->declaresValues[k] && readstat_value_is_defined_missing(value, variable)) {
      ++column.declared;
      if (!r->keepDeclared) return cell(std::string_view());
    }
    return cell(std::string_view(s, n));
  }
  if (value.is_tagged_missing) {
    ++column.declared;
    char text[2] = {'.', value.tag};
    return cell(r->keepDeclared ? std::string_view(text, 2) : std::string_view());
  }
  double v = value.type == READSTAT_TYPE_DOUBLE ? value.v.double_value : numberOf(value);
  if (!std::isfinite(v)) {
    ++column.systemMissing;
    return cell(std::string_view());
  }
  if (r->declaresValues[k] && r->declared(k, v)) {
    ++column.declared;
    if (!r->keepDeclared) return cell(std::string_view());
  }
  // Most cells are small whole numbers: written without a string.
  char text[24];
  if (v > -1e15 && v < 1e15 && v == std::trunc(v)) {
    long long whole = static_cast<long long>(v);
    auto res = std::to_chars(text, text + sizeof text, whole);
    return cell(std::string_view(text, static_cast<std::size_t>(res.ptr - text)));
  }
  char fixed[400];  // as plainDecimal, without a string per cell
  return cell(std::string_view(fixed, r->fractionText(k, v, fixed)));
}

int valueLabelBody(Reading* r, const char* set, readstat_value_t value, const char* label) {
  std::string key;
  if (readstat_value_type_class(value) == READSTAT_TYPE_CLASS_STRING) {
    const char* s = readstat_string_value(value);
    key = s != nullptr ? s : "";
  } else if (readstat_value_is_tagged_missing(value)) {
    key = tagText(readstat_value_tag(value));
  } else if (readstat_value_is_system_missing(value)) {
    return READSTAT_HANDLER_OK;  // the missing value keeps its own level
  } else {
    key = plainDecimal(numberOf(value));
  }
  std::string text = label != nullptr ? label : "";
  if (!isUtf8(key.data(), key.size()) || !isUtf8(text.data(), text.size())) {
    r->badTextSeen = true;
    return READSTAT_HANDLER_ABORT;
  }
  r->labelSets[set != nullptr ? set : ""].emplace_back(std::move(key), std::move(text));
  return READSTAT_HANDLER_OK;
}

int onMetadata(readstat_metadata_t* metadata, void* ctx) {
  return guarded(ctx, [&](Reading* r) { return metadataBody(r, metadata); });
}

int onVariable(int index, readstat_variable_t* variable, const char* valLabels, void* ctx) {
  return guarded(ctx, [&](Reading* r) { return variableBody(r, index, variable, valLabels); });
}

int onValue(int, readstat_variable_t* variable, readstat_value_t value, void* ctx) {
  return guarded(ctx, [&](Reading* r) { return valueBody(r, variable, value); });
}

int onValueLabel(const char* set, readstat_value_t value, const char* label, void* ctx) {
  return guarded(ctx, [&](Reading* r) { return valueLabelBody(r, set, value, label); });
}

void onError(const char* message, void* ctx) {
  Reading* r = static_cast<Reading*>(ctx);
  if (message == nullptr || !r->detail.empty()) return;
  try {
    std::string text = message;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
    r->detail = visibleText(text, true, true);
  } catch (...) {
    // Without its detail the message still names the fault.
  }
}

struct ParserDeleter {
  void operator()(readstat_parser_t* p) const { readstat_parser_free(p); }
};

}  // namespace

bool readStatFile(const std::string& bytes, StatFormat format, const std::string& path,
                  const std::string& encoding, bool keepDeclared, StatTable& table,
                  std::string& message) {
  std::string shown = visibleText(path, true, true);
  std::string where = "soubor " + shown + " (" + statFormatName(format) + ")";
  if (!encoding.empty()) {
    iconv_t probe = iconv_open("UTF-8", encoding.c_str());
    if (probe == reinterpret_cast<iconv_t>(-1)) {
      message = "Nezname kodovani " + visibleText(encoding, true, true) + " (parametr --encoding)\n";
      return false;
    }
    iconv_close(probe);
  }
  table = StatTable();
  table.format = format;
  Reading reading;
  reading.table = &table;
  reading.keepDeclared = keepDeclared;
  reading.fileSize = bytes.size();
  if (format == StatFormat::kDta) reading.labelSetNameField = stataLabelSetNameField(bytes);
  MemoryFile file{&bytes, 0};

  std::unique_ptr<readstat_parser_t, ParserDeleter> parser(readstat_parser_init());
  if (!parser) throw std::bad_alloc();
  readstat_parser_t* p = parser.get();
  readstat_set_open_handler(p, memOpen);
  readstat_set_close_handler(p, memClose);
  readstat_set_seek_handler(p, memSeek);
  readstat_set_read_handler(p, memRead);
  readstat_set_update_handler(p, memUpdate);
  readstat_set_io_ctx(p, &file);
  readstat_set_metadata_handler(p, onMetadata);
  readstat_set_variable_handler(p, onVariable);
  readstat_set_value_handler(p, onValue);
  readstat_set_value_label_handler(p, onValueLabel);
  readstat_set_error_handler(p, onError);
  if (!encoding.empty()) readstat_set_file_character_encoding(p, encoding.c_str());
  readstat_set_handler_character_encoding(p, "UTF-8");

  readstat_error_t error = READSTAT_OK;
  switch (format) {
    case StatFormat::kSav:
    case StatFormat::kZsav: error = readstat_parse_sav(p, path.c_str(), &reading); break;
    case StatFormat::kPor: error = readstat_parse_por(p, path.c_str(), &reading); break;
    case StatFormat::kDta: error = readstat_parse_dta(p, path.c_str(), &reading); break;
    case StatFormat::kSas7bdat: error = readstat_parse_sas7bdat(p, path.c_str(), &reading); break;
    case StatFormat::kXport: error = readstat_parse_xport(p, path.c_str(), &reading); break;
    case StatFormat::kNone: error = READSTAT_ERROR_PARSE; break;
  }
  if (reading.thrown) std::rethrow_exception(reading.thrown);
  if (error == READSTAT_OK && !reading.outOfOrder) {
    if (reading.nextColumn != 0) reading.outOfOrder = true;  // a row cut short
    reading.flush();
  }
  if (reading.outOfOrder) {
    message = "Nelze precist " + where + ": hodnoty neprisly po radcich\n";
    return false;
  }
  if (reading.badTextSeen) {
    message = "Text v souboru " + shown + " (" + statFormatName(format) + ")" +
              (reading.badText.empty() ? std::string() : ", sloupec " + visibleText(reading.badText, true, true)) +
              ", neni v kodovani UTF-8; zadejte kodovani souboru, napr. --encoding windows-1252\n";
    return false;
  }
  if (reading.tooMany) {
    message = "Nelze precist " + where + ": prilis mnoho radku\n";
    return false;
  }
  if (error != READSTAT_OK) {
    message = "Nelze precist " + where + ": " + readstat_error_message(error);
    if (!reading.detail.empty()) message += " (" + reading.detail + ")";
    message += "\n";
    return false;
  }
  std::size_t rows = table.coders.empty() ? 0 : table.coders[0].rows();
  for (const Coder& coder : table.coders)
    if (coder.rows() != rows) {
      message = "Nelze precist " + where + ": sloupce nemaji stejny pocet radku\n";
      return false;
    }
  table.rows = rows;
  for (std::size_t k = 0; k < table.columns.size(); ++k) {
    auto set = reading.labelSets.find(reading.labelSetOf[k]);
    if (reading.labelSetOf[k].empty() || set == reading.labelSets.end()) continue;
    for (const auto& entry : set->second) table.columns[k].valueLabels.emplace(entry.first, entry.second);
  }
  return true;
}

#endif
