#include "TableWriter.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "HtmlPage.h"
#include "NumberFormat.h"

bool parseFormat(const std::string& text, Format& out) {
  static const struct {
    const char* name;
    Format format;
  } kFormats[] = {{"text", Format::kText},         {"csv", Format::kCsv},
                  {"tsv", Format::kTsv},           {"json", Format::kJson},
                  {"markdown", Format::kMarkdown}, {"html", Format::kHtml}};
  for (const auto& f : kFormats)
    if (text == f.name) {
      out = f.format;
      return true;
    }
  return false;
}

namespace {

// One column of the full table: its name and how a row gives its value.
enum Group { kAlways, kHoldout, kProductive };

bool shown(Group group, const ExtraColumns& extra) {
  return group == kAlways || (group == kHoldout && extra.holdout) ||
         (group == kProductive && extra.productive);
}

struct Column {
  const char* name;
  enum Kind { kInt, kText, kReal } kind;
  int64_t RuleRow::*intField;
  std::string RuleRow::*textField;
  double RuleRow::*realField;
  Group group = kAlways;
};

const Column kColumns[] = {
    {"rule", Column::kInt, &RuleRow::rule, nullptr, nullptr},
    {"antecedent", Column::kText, nullptr, &RuleRow::antecedent, nullptr},
    {"succedent", Column::kText, nullptr, &RuleRow::succedent, nullptr},
    {"a", Column::kInt, &RuleRow::a, nullptr, nullptr},
    {"b", Column::kInt, &RuleRow::b, nullptr, nullptr},
    {"c", Column::kInt, &RuleRow::c, nullptr, nullptr},
    {"d", Column::kInt, &RuleRow::d, nullptr, nullptr},
    {"n", Column::kInt, &RuleRow::n, nullptr, nullptr},
    {"antecedent_support", Column::kReal, nullptr, nullptr, &RuleRow::antecedent_support},
    {"succedent_support", Column::kReal, nullptr, nullptr, &RuleRow::succedent_support},
    {"support", Column::kReal, nullptr, nullptr, &RuleRow::support},
    {"confidence", Column::kReal, nullptr, nullptr, &RuleRow::confidence},
    {"lift", Column::kReal, nullptr, nullptr, &RuleRow::lift},
    {"leverage", Column::kReal, nullptr, nullptr, &RuleRow::leverage},
    {"conviction", Column::kReal, nullptr, nullptr, &RuleRow::conviction},
    {"odds_ratio", Column::kReal, nullptr, nullptr, &RuleRow::odds_ratio},
    {"p_value", Column::kReal, nullptr, nullptr, &RuleRow::p_value},
    {"p_adjusted", Column::kReal, nullptr, nullptr, &RuleRow::p_adjusted},
    {"zhang", Column::kReal, nullptr, nullptr, &RuleRow::zhang},
    {"jaccard", Column::kReal, nullptr, nullptr, &RuleRow::jaccard},
    {"certainty", Column::kReal, nullptr, nullptr, &RuleRow::certainty},
    {"kulczynski", Column::kReal, nullptr, nullptr, &RuleRow::kulczynski},
    {"log10_p_value", Column::kReal, nullptr, nullptr, &RuleRow::log10_p_value},
    {"log10_p_adjusted", Column::kReal, nullptr, nullptr, &RuleRow::log10_p_adjusted},
    {"holdout_a", Column::kInt, &RuleRow::holdout_a, nullptr, nullptr, kHoldout},
    {"holdout_b", Column::kInt, &RuleRow::holdout_b, nullptr, nullptr, kHoldout},
    {"holdout_c", Column::kInt, &RuleRow::holdout_c, nullptr, nullptr, kHoldout},
    {"holdout_d", Column::kInt, &RuleRow::holdout_d, nullptr, nullptr, kHoldout},
    {"holdout_support", Column::kReal, nullptr, nullptr, &RuleRow::holdout_support, kHoldout},
    {"holdout_confidence", Column::kReal, nullptr, nullptr, &RuleRow::holdout_confidence,
     kHoldout},
    {"holdout_lift", Column::kReal, nullptr, nullptr, &RuleRow::holdout_lift, kHoldout},
    {"holdout_p_value", Column::kReal, nullptr, nullptr, &RuleRow::holdout_p_value, kHoldout},
    {"holdout_p_adjusted", Column::kReal, nullptr, nullptr, &RuleRow::holdout_p_adjusted,
     kHoldout},
    {"productive_p", Column::kReal, nullptr, nullptr, &RuleRow::productive_p, kProductive},
};

// The columns of the full table that this run has.
std::vector<const Column*> columnsOf(const ExtraColumns& extra) {
  std::vector<const Column*> out;
  for (const Column& col : kColumns)
    if (shown(col.group, extra)) out.push_back(&col);
  return out;
}

std::string fullValue(const Column& col, const RuleRow& row) {
  switch (col.kind) {
    case Column::kInt:
      return std::to_string(row.*col.intField);
    case Column::kText:
      return row.*col.textField;
    case Column::kReal:
      break;
  }
  return fullNumber(row.*col.realField);
}

std::string csvField(const std::string& s) {
  if (s.find_first_of(",\"\r\n") == std::string::npos) return s;
  std::string out = "\"";
  for (char ch : s) {
    if (ch == '"') out += '"';
    out += ch;
  }
  return out + "\"";
}

std::string tsvField(std::string s) {
  for (char& ch : s)
    if (ch == '\t' || ch == '\r' || ch == '\n') ch = ' ';
  return s;
}

// A JSON string; bytes that are not UTF-8 are taken as Latin-1 so that the
// output is always valid JSON.
std::string jsonString(const std::string& s) {
  std::string out = "\"";
  for (std::size_t i = 0; i < s.size(); ++i) {
    unsigned char ch = static_cast<unsigned char>(s[i]);
    if (ch == '"' || ch == '\\') {
      out += '\\';
      out += static_cast<char>(ch);
    } else if (ch < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", ch);
      out += buf;
    } else if (ch < 0x80) {
      out += static_cast<char>(ch);
    } else {
      int len = ch >= 0xF0 && ch < 0xF5 ? 4 : ch >= 0xE0 ? 3 : ch >= 0xC2 && ch < 0xE0 ? 2 : 0;
      if (ch >= 0xE0 && ch >= 0xF5) len = 0;
      bool valid = len > 0 && i + len <= s.size();
      for (int k = 1; valid && k < len; ++k)
        valid = (static_cast<unsigned char>(s[i + k]) & 0xC0) == 0x80;
      if (valid && len == 3) {
        unsigned char c1 = static_cast<unsigned char>(s[i + 1]);
        valid = !(ch == 0xE0 && c1 < 0xA0) && !(ch == 0xED && c1 >= 0xA0);
      }
      if (valid && len == 4) {
        unsigned char c1 = static_cast<unsigned char>(s[i + 1]);
        valid = !(ch == 0xF0 && c1 < 0x90) && !(ch == 0xF4 && c1 >= 0x90);
      }
      if (valid) {
        out.append(s, i, len);
        i += len - 1;
      } else {
        char buf[8];
        std::snprintf(buf, sizeof buf, "\\u%04x", ch);
        out += buf;
      }
    }
  }
  return out + "\"";
}

// Collects output and hands it to the stream in pieces of some size, so
// that a large table is never held whole.
class Chunks {
 public:
  explicit Chunks(std::FILE* out) : out_(out) {}
  ~Chunks() { flush(); }
  Chunks& operator+=(const std::string& s) {
    buf_ += s;
    if (buf_.size() > (1 << 16)) flush();
    return *this;
  }
  Chunks& operator+=(const char* s) { return *this += std::string(s); }
  Chunks& operator+=(char ch) { return *this += std::string(1, ch); }
  void flush() {
    std::fwrite(buf_.data(), 1, buf_.size(), out_);
    buf_.clear();
  }

 private:
  std::FILE* out_;
  std::string buf_;
};

// Appends the shortest form of v straight into line (the hot path of a
// large csv or tsv table).
void appendFull(std::string& line, double v) {
  if (!std::isfinite(v)) {
    line += fullNumber(v);
    return;
  }
  char buf[32];
  std::to_chars_result r = std::to_chars(buf, buf + sizeof buf, v);
  line.append(buf, r.ptr);
}

void appendInt(std::string& line, int64_t v) {
  char buf[24];
  std::to_chars_result r = std::to_chars(buf, buf + sizeof buf, v);
  line.append(buf, r.ptr);
}

void delimited(Chunks& out, const std::vector<RuleRow>& rows, char sep,
               const ExtraColumns& extra) {
  std::vector<const Column*> columns = columnsOf(extra);
  std::string line;
  for (const Column* col : columns) {
    if (col != columns.front()) line += sep;
    line += col->name;
  }
  line += '\n';
  out += line;
  for (const RuleRow& row : rows) {
    line.clear();
    for (const Column* c : columns) {
      const Column& col = *c;
      if (c != columns.front()) line += sep;
      switch (col.kind) {
        case Column::kInt:
          appendInt(line, row.*col.intField);
          break;
        case Column::kReal:
          appendFull(line, row.*col.realField);
          break;
        case Column::kText:
          line += sep == ',' ? csvField(row.*col.textField) : tsvField(row.*col.textField);
          break;
      }
    }
    line += '\n';
    out += line;
  }
}

void json(Chunks& out, const std::vector<RuleRow>& rows, const ExtraColumns& extra) {
  if (rows.empty()) {
    out += "[]\n";
    return;
  }
  std::vector<const Column*> columns = columnsOf(extra);
  out += "[\n";
  for (std::size_t r = 0; r < rows.size(); ++r) {
    out += "  {";
    for (const Column* c : columns) {
      const Column& col = *c;
      if (c != columns.front()) out += ", ";
      out += '"';
      out += col.name;
      out += "\": ";
      if (col.kind == Column::kText) {
        out += jsonString(rows[r].*col.textField);
      } else if (col.kind == Column::kReal) {
        double v = rows[r].*col.realField;
        out += std::isfinite(v) ? fullNumber(v) : "null";
      } else {
        out += fullValue(col, rows[r]);
      }
    }
    out += r + 1 < rows.size() ? "},\n" : "}\n";
  }
  out += "]\n";
}

// The columns of the formats for reading, each with its rounded value.
struct ReadingColumn {
  const char* name;
  bool number;  // right-aligned
  Group group = kAlways;
};
const ReadingColumn kReading[] = {
    {"rule", true},
    {"antecedent", false},
    {"succedent", false},
    {"a", true},
    {"b", true},
    {"c", true},
    {"d", true},
    {"support", true},
    {"confidence", true},
    {"lift", true},
    {"leverage", true},
    {"conviction", true},
    {"p_value", true},
    {"p_adjusted", true},
    {"holdout_confidence", true, kHoldout},
    {"holdout_p_adjusted", true, kHoldout},
    {"productive_p", true, kProductive},
};
const std::size_t kReadingCount = sizeof kReading / sizeof kReading[0];

// The reading columns of this run, as indices into kReading.
std::vector<std::size_t> readingColumns(const ExtraColumns& extra) {
  std::vector<std::size_t> out;
  for (std::size_t k = 0; k < kReadingCount; ++k)
    if (shown(kReading[k].group, extra)) out.push_back(k);
  return out;
}

// A p value for reading: from its log10 where it has one, else as printed.
std::string pForReading(double p) {
  return std::isnan(p) ? "nan" : roundedP(p > 0 ? std::log10(p) : -HUGE_VAL);
}

// The values of every reading column of r, in kReading's order.
std::vector<std::string> readingValues(const RuleRow& r) {
  return {std::to_string(r.rule),
          r.antecedent,
          r.succedent,
          std::to_string(r.a),
          std::to_string(r.b),
          std::to_string(r.c),
          std::to_string(r.d),
          roundedNumber(r.support, 4),
          roundedNumber(r.confidence, 4),
          roundedNumber(r.lift, 3),
          roundedNumber(r.leverage, 4),
          roundedNumber(r.conviction, 3),
          roundedP(r.log10_p_value),
          roundedP(r.log10_p_adjusted),
          std::isnan(r.holdout_confidence) ? "nan" : roundedNumber(r.holdout_confidence, 4),
          pForReading(r.holdout_p_adjusted),
          pForReading(r.productive_p)};
}

// Width on a terminal: UTF-8 continuation bytes take no place.
std::size_t displayWidth(const std::string& s) {
  std::size_t w = 0;
  for (char ch : s)
    if ((static_cast<unsigned char>(ch) & 0xC0) != 0x80) ++w;
  return w;
}

void text(Chunks& out, const std::vector<RuleRow>& rows, const ExtraColumns& extra) {
  std::vector<std::size_t> shownColumns = readingColumns(extra);
  std::vector<std::string> header;
  for (const ReadingColumn& c : kReading) header.push_back(c.name);
  // Widths first, then the lines, so that the cells are never all held.
  std::vector<std::size_t> width(kReadingCount, 0);
  for (std::size_t r = 0; r <= rows.size(); ++r) {
    std::vector<std::string> line = r == 0 ? header : readingValues(rows[r - 1]);
    for (std::size_t k : shownColumns) width[k] = std::max(width[k], displayWidth(line[k]));
  }
  for (std::size_t r = 0; r <= rows.size(); ++r) {
    std::vector<std::string> line = r == 0 ? header : readingValues(rows[r - 1]);
    std::string row;
    for (std::size_t k : shownColumns) {
      if (k > 0) row += "  ";
      std::string pad(width[k] - displayWidth(line[k]), ' ');
      row += kReading[k].number ? pad + line[k] : line[k] + pad;
    }
    while (!row.empty() && row.back() == ' ') row.pop_back();
    out += row + "\n";
  }
}

std::string markdownCell(const std::string& s) {
  std::string out;
  for (char ch : s) {
    if (ch == '|' || ch == '\\' || ch == '*' || ch == '_' || ch == '`' || ch == '[' || ch == ']' ||
        ch == '<' || ch == '>')
      out += '\\';
    out += ch;
  }
  return out;
}

void markdown(Chunks& out, const std::vector<RuleRow>& rows, const ExtraColumns& extra) {
  std::vector<std::size_t> shownColumns = readingColumns(extra);
  std::string head = "|", rule = "|";
  for (std::size_t k : shownColumns) {
    head += std::string(" ") + kReading[k].name + " |";
    rule += kReading[k].number ? " ---: |" : " :--- |";
  }
  out += head + "\n" + rule + "\n";
  for (const RuleRow& r : rows) {
    std::vector<std::string> values = readingValues(r);
    std::string line = "|";
    for (std::size_t k : shownColumns) line += " " + markdownCell(values[k]) + " |";
    out += line + "\n";
  }
}

}  // namespace

void writeTable(std::FILE* stream, const std::vector<RuleRow>& rows, Format format,
                const std::string& title, const ExtraColumns& extra) {
  Chunks out(stream);
  switch (format) {
    case Format::kText:
      text(out, rows, extra);
      break;
    case Format::kCsv:
      delimited(out, rows, ',', extra);
      break;
    case Format::kTsv:
      delimited(out, rows, '\t', extra);
      break;
    case Format::kJson:
      json(out, rows, extra);
      break;
    case Format::kMarkdown:
      markdown(out, rows, extra);
      break;
    case Format::kHtml:
      PageExtras page;
      page.holdout = extra.holdout;
      page.heldLevel = extra.heldLevel;
      page.productive = extra.productive;
      out += renderHtmlPage(rows, title, page);
      break;
  }
}
