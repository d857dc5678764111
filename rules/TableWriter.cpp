#include "TableWriter.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "HtmlPage.h"
#include "JsonText.h"
#include "NumberFormat.h"
#include "NumberText.h"
#include "Parallel.h"
#include "RuleColumns.h"
#include "Sink.h"
#include "StatusLine.h"

// The match is exact and case-sensitive. On an unknown name out keeps its value, so a default set
// by the caller survives.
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

// A csv or tsv row is written into a buffer with room for its longest
// form, then appended whole (one copy, instead of one append per field).
// The longest text of a number: a 64-bit integer, or the shortest form of a
// double ("-1.2345678901234567e-308" and the like, at most 24 bytes).
const std::size_t kMaxNumber = 32;

// Writes s at out as a csv field: quoted, with its quotes doubled, when it
// holds a comma, a quote or a line end. Needs room for 2 * size + 2 bytes.
char* putCsvField(char* out, const std::string& s) {
  if (s.find_first_of(",\"\r\n") == std::string::npos) {
    std::memcpy(out, s.data(), s.size());
    return out + s.size();
  }
  *out++ = '"';
  for (char ch : s) {
    if (ch == '"') *out++ = '"';
    *out++ = ch;
  }
  *out++ = '"';
  return out;
}

// Writes s at out as a tsv field: tabs and line ends become blanks. Needs
// room for size bytes.
char* putTsvField(char* out, const std::string& s) {
  for (char ch : s) *out++ = ch == '\t' || ch == '\r' || ch == '\n' ? ' ' : ch;
  return out;
}

// The numbers of a csv or tsv table as text, each column remembering the
// text of its number in the row before: in a sorted table, neighbouring
// rules often have the same cells and so the same measures (in the
// default order most of them do), and turning a double into its shortest
// text is the costliest part of a row. The text of a value is a function of
// its bits alone, so a remembered one is the text made anew.
class NumberTexts {
 public:
  explicit NumberTexts(std::size_t columns) : last_(columns) {}
  // Writes the shortest form of v (column k's) at out, which has room for
  // kMaxNumber bytes; returns the end.
  char* real(std::size_t k, double v, char* out) {
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return put(k, bits, out, [v](char* to) {
      if (!std::isfinite(v)) {
        std::string text = shortestDouble(v);
        std::memcpy(to, text.data(), text.size());
        return to + text.size();
      }
      return std::to_chars(to, to + kMaxNumber, v).ptr;
    });
  }
  char* integer(std::size_t k, int64_t v, char* out) {
    return put(k, static_cast<uint64_t>(v), out,
               [v](char* to) { return std::to_chars(to, to + kMaxNumber, v).ptr; });
  }

 private:
  struct Last {
    bool known = false;
    unsigned char size = 0;
    uint64_t bits = 0;
    char text[kMaxNumber];
  };
  template <typename Make>
  char* put(std::size_t k, uint64_t bits, char* out, const Make& make) {
    Last& last = last_[k];
    if (!last.known || last.bits != bits) {
      last.size = static_cast<unsigned char>(make(last.text) - last.text);
      last.bits = bits;
      last.known = true;
    }
    std::memcpy(out, last.text, kMaxNumber);
    return out + last.size;
  }
  std::vector<Last> last_;
};

// Rows at a time that one thread makes into text before the next piece: a
// few hundred kB of output, enough to outweigh handing the piece over.
const std::size_t kRowsPerPiece = 2048;

// Writes the lines of every row in order; line(row, text) appends one row's
// line. The rows are made and formatted on the threads a piece at a time
// (RuleSource::fill is const and a row's line depends on that row alone), and
// the pieces go out in order, so the bytes are those of a plain loop.
template <typename Line>
void rowsInOrder(Sink& out, const RuleSource& rows, const Line& lineOf) {
  std::size_t pieces = (rows.size() + kRowsPerPiece - 1) / kRowsPerPiece;
  parallel::inOrder(
      pieces,
      [&](std::size_t k, std::string& text) {
        RuleRow row;
        Line line = lineOf;  // a writer with state keeps it per piece
        std::size_t end = std::min(rows.size(), (k + 1) * kRowsPerPiece);
        for (std::size_t i = k * kRowsPerPiece; i < end; ++i) {
          prefetchAhead(rows, i, k * kRowsPerPiece, end);
          rows.fill(i, row, true);
          line(i, row, text);
        }
      },
      [&](std::size_t k, const std::string& text) {
        out.put(text);
        status::progress(static_cast<long long>(std::min(rows.size(), (k + 1) * kRowsPerPiece)));
        return true;
      });
}

void delimited(Sink& out, const RuleSource& rows, char sep, unsigned groups) {
  const std::vector<const RuleColumn*> cols = fullColumns(groups);
  std::string head;
  for (std::size_t k = 0; k < cols.size(); ++k) {
    if (k > 0) head += sep;
    head += cols[k]->name;
  }
  head += '\n';
  out.put(head);
  // Each piece copies the writer, so that a thread's numbers and buffer are
  // its own.
  std::vector<char> buffer;
  NumberTexts numbers(cols.size());
  rowsInOrder(out, rows, [&cols, sep, buffer, numbers](std::size_t, const RuleRow& row,
                                                       std::string& line) mutable {
    std::size_t room = 1;
    for (const RuleColumn* col : cols)
      room += 1 + (col->value == RuleColumn::kText ? 2 * (row.*col->textField).size() + 2
                                                   : kMaxNumber);
    if (buffer.size() < room) buffer.resize(std::max(room, 2 * buffer.size()));
    char* at = buffer.data();
    for (std::size_t k = 0; k < cols.size(); ++k) {
      const RuleColumn& col = *cols[k];
      if (k > 0) *at++ = sep;
      switch (col.value) {
        case RuleColumn::kInt:
          at = numbers.integer(k, row.*col.intField, at);
          break;
        case RuleColumn::kReal:
          at = numbers.real(k, row.*col.realField, at);
          break;
        case RuleColumn::kText:
          at = sep == ',' ? putCsvField(at, row.*col.textField) : putTsvField(at, row.*col.textField);
          break;
        case RuleColumn::kFlag:
          *at++ = row.*col.flagField ? '1' : '0';
          break;
      }
    }
    *at++ = '\n';
    line.append(buffer.data(), static_cast<std::size_t>(at - buffer.data()));
  });
}

void json(Sink& out, const RuleSource& rows, unsigned groups) {
  if (rows.size() == 0) {
    out.put("[]\n");
    return;
  }
  const std::vector<const RuleColumn*> cols = fullColumns(groups);
  out.put("[\n");
  rowsInOrder(out, rows, [&](std::size_t r, const RuleRow& row, std::string& line) {
    line += "  {";
    for (std::size_t k = 0; k < cols.size(); ++k) {
      const RuleColumn& col = *cols[k];
      if (k > 0) line += ", ";
      line += '"';
      line += col.name;
      line += "\": ";
      col.appendJson(line, row, JsonPlace::kDocument, JsonInfinity::kNull);
    }
    line += r + 1 < rows.size() ? "},\n" : "}\n";
  });
  out.put("]\n");
}

// The rounded cells of one row in the formats for reading.
std::vector<std::string> readingValues(const std::vector<const RuleColumn*>& cols,
                                       const RuleRow& row) {
  std::vector<std::string> out;
  out.reserve(cols.size());
  for (const RuleColumn* col : cols) out.push_back(col->readingText(row));
  return out;
}

// Numbers and flags align right, texts left; the text table and the markdown rule line share this
// choice.
bool rightAligned(const RuleColumn& col) { return col.value != RuleColumn::kText; }

// Width on a terminal: UTF-8 continuation bytes take no place.
std::size_t displayWidth(const std::string& s) {
  std::size_t w = 0;
  for (char ch : s)
    if ((static_cast<unsigned char>(ch) & 0xC0) != 0x80) ++w;
  return w;
}

// The items of a rule's part in lines of at most width (a longer item gets
// a line of its own), each line but the last ending in " &".
std::vector<std::string> wrapItems(const std::string& part, std::size_t width) {
  std::vector<std::string> lines(1);
  for (std::size_t start = 0;;) {
    std::size_t amp = part.find(" & ", start);
    bool last = amp == std::string::npos;
    std::string piece = part.substr(start, last ? std::string::npos : amp - start);
    if (!last) piece += " &";
    // This reference is used only for the test below; emplace_back may move the lines, so the code
    // after it calls lines.back() again.
    std::string& line = lines.back();
    if (!line.empty() && displayWidth(line) + 1 + displayWidth(piece) > width)
      lines.emplace_back();
    if (!lines.back().empty()) lines.back() += ' ';
    lines.back() += piece;
    if (last) break;
    start = amp + 3;
  }
  return lines;
}

// The widest piece wrapItems can make of part.
std::size_t widestItem(const std::string& part) {
  std::size_t widest = 0;
  for (std::size_t start = 0;;) {
    std::size_t amp = part.find(" & ", start);
    bool last = amp == std::string::npos;
    std::size_t w = displayWidth(part.substr(start, last ? std::string::npos : amp - start));
    widest = std::max(widest, last ? w : w + 2);
    if (last) return widest;
    start = amp + 3;
  }
}

}  // namespace

std::string succedentHeading(const RuleRow& row) {
  return row.succedent + ": base rate " + roundedNumber(row.succedent_support, 4) + " (" +
         std::to_string(row.a + row.c) + " of " + std::to_string(row.n) + ")";
}

namespace {

// The columns a text table on a narrow terminal leaves out first, in this
// order: what can be worked out from the others or matters least for
// choosing a rule. The rule's texts, confidence and holdout_p_adjusted (the
// verdict on new data) always stay.
const char* const kDropOrder[] = {"leverage", "conviction", "lift", "p_value",
                                  "d", "c", "b", "support", "a", "rule",
                                  "holdout_confidence", "p_adjusted", "productive_p"};

void text(Sink& out, const RuleSource& rows, unsigned groups, std::size_t wrapWidth,
          bool grouped, std::vector<std::string>* dropped) {
  const std::vector<const RuleColumn*> cols = readingColumns(groups);
  RuleRow row;
  auto cells = [&](std::size_t i) {
    prefetchAhead(rows, i, 0, rows.size());
    rows.fill(i, row, true);
    return readingValues(cols, row);
  };
  std::vector<std::string> header;
  std::size_t wrapped = cols.size();  // the antecedent's column, which wraps
  for (std::size_t k = 0; k < cols.size(); ++k) {
    header.push_back(cols[k]->name);
    if (std::string(cols[k]->name) == "antecedent") wrapped = k;
  }
  // Widths first, then the lines, so that the cells are never all held.
  std::vector<std::size_t> width(cols.size(), 0);
  std::vector<std::size_t> values(cols.size(), 0);  // the widest value, without the header
  std::size_t widest = 0;  // the widest item of the wrapped column
  for (std::size_t r = 0; r <= rows.size(); ++r) {
    if ((r & 255) == 0) status::progress(static_cast<long long>(r));
    std::vector<std::string> line = r == 0 ? header : cells(r - 1);
    for (std::size_t k = 0; k < cols.size(); ++k) {
      std::size_t w = displayWidth(line[k]);
      width[k] = std::max(width[k], w);
      if (r > 0) values[k] = std::max(values[k], w);
    }
    if (wrapWidth > 0 && wrapped < cols.size()) widest = std::max(widest, widestItem(line[wrapped]));
  }
  std::vector<bool> keep(cols.size(), true);
  auto totalWidth = [&](std::size_t antecedentWidth) {
    std::size_t total = 0, count = 0;
    for (std::size_t k = 0; k < cols.size(); ++k) {
      if (!keep[k]) continue;
      total += k == wrapped ? antecedentWidth : width[k];
      ++count;
    }
    return total + 2 * (count - 1);
  };
  const std::size_t narrowest =
      wrapped < cols.size() ? std::min(width[wrapped], std::max(widest, header[wrapped].size())) : 0;
  // On a terminal too narrow even with the antecedent at its widest item, a
  // header wider than its column's values goes on two lines, split at its
  // first underscore (holdout / confidence).
  std::vector<std::string> under(cols.size());
  if (wrapWidth > 0 && wrapped < cols.size() && totalWidth(narrowest) > wrapWidth) {
    for (std::size_t k = 0; k < cols.size(); ++k) {
      std::size_t cut = header[k].find('_');
      if (cut == std::string::npos || rows.size() == 0) continue;
      if (values[k] >= width[k]) continue;
      under[k] = header[k].substr(cut + 1);
      header[k].erase(cut);
      width[k] = std::max({values[k], header[k].size(), under[k].size()});
    }
  }
  // When that is not enough, the least important columns go, in kDropOrder.
  if (wrapWidth > 0 && wrapped < cols.size()) {
    for (const char* name : kDropOrder) {
      if (totalWidth(narrowest) <= wrapWidth) break;
      for (std::size_t k = 0; k < cols.size(); ++k)
        if (keep[k] && std::string(cols[k]->name) == name) {
          keep[k] = false;
          if (dropped != nullptr) dropped->push_back(name);
        }
    }
  }
  std::size_t total = totalWidth(wrapped < cols.size() ? width[wrapped] : 0);
  bool wrap = wrapWidth > 0 && wrapped < cols.size() && total > wrapWidth;
  if (wrap) {
    // The other columns keep their widths; the antecedent gets what is left,
    // but never less than its widest item.
    std::size_t others = total - width[wrapped];
    std::size_t left = wrapWidth > others ? wrapWidth - others : 0;
    width[wrapped] = std::min(width[wrapped], std::max(left, widest));
  }
  std::size_t indent = 0;  // where the wrapped column starts
  for (std::size_t k = 0; k < wrapped && k < cols.size(); ++k)
    if (keep[k]) indent += width[k] + 2;
  std::string succedent;  // of the group being written
  for (std::size_t r = 0; r <= rows.size(); ++r) {
    if ((r & 255) == 0) status::progress(static_cast<long long>(rows.size() + r));
    std::vector<std::string> line = r == 0 ? header : cells(r - 1);
    if (grouped && r > 0 && (r == 1 || row.succedent != succedent)) {
      succedent = row.succedent;
      out.put((r > 1 ? "\n" : "") + succedentHeading(row) + "\n");
    }
    std::vector<std::string> more;
    if (wrap && r > 0) {
      more = wrapItems(line[wrapped], width[wrapped]);
      line[wrapped] = more.front();
      more.erase(more.begin());
    }
    std::string text;
    bool first = true;
    for (std::size_t k = 0; k < cols.size(); ++k) {
      if (!keep[k]) continue;
      if (!first) text += "  ";
      first = false;
      std::size_t w = displayWidth(line[k]);
      std::string pad(width[k] > w ? width[k] - w : 0, ' ');
      text += rightAligned(*cols[k]) ? pad + line[k] : line[k] + pad;
    }
    while (!text.empty() && text.back() == ' ') text.pop_back();
    text += '\n';
    out.put(text);
    bool twoLines = false;
    for (std::size_t k = 0; k < cols.size(); ++k) twoLines = twoLines || (keep[k] && !under[k].empty());
    if (r == 0 && twoLines) {
      std::string second;
      bool first = true;
      for (std::size_t k = 0; k < cols.size(); ++k) {
        if (!keep[k]) continue;
        if (!first) second += "  ";
        first = false;
        std::string pad(width[k] > under[k].size() ? width[k] - under[k].size() : 0, ' ');
        second += rightAligned(*cols[k]) ? pad + under[k] : under[k] + pad;
      }
      while (!second.empty() && second.back() == ' ') second.pop_back();
      out.put(second + "\n");
    }
    for (const std::string& rest : more) {
      out.put(std::string(indent, ' '));
      out.put(rest);
      out.put('\n');
    }
  }
}

// Escapes characters that markdown would take as markup; an unescaped | would also end the cell
// and shift the rest of the row.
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

void markdown(Sink& out, const RuleSource& rows, unsigned groups) {
  const std::vector<const RuleColumn*> cols = readingColumns(groups);
  std::string head = "|", rule = "|";
  for (const RuleColumn* c : cols) {
    head += std::string(" ") + c->name + " |";
    rule += rightAligned(*c) ? " ---: |" : " :--- |";
  }
  out.put(head + "\n" + rule + "\n");
  rowsInOrder(out, rows, [&](std::size_t, const RuleRow& row, std::string& line) {
    line += '|';
    for (const std::string& v : readingValues(cols, row)) line += " " + markdownCell(v) + " |";
    line += '\n';
  });
}

}  // namespace

void writeTable(std::FILE* stream, const RuleSource& rows, Format format,
                const std::string& title, unsigned groups, std::size_t wrapWidth,
                double heldLevel, bool grouped, std::vector<std::string>* dropped) {
  Sink out(stream);
  // The text table makes every row twice (widths, then lines).
  const long long passes = format == Format::kText ? 2 : 1;
  status::step("Zapis tabulky", status::Unit::kNone, static_cast<long long>(rows.size()) * passes);
  switch (format) {
    case Format::kText:
      text(out, rows, groups, wrapWidth, grouped, dropped);
      break;
    case Format::kCsv:
      delimited(out, rows, ',', groups);
      break;
    case Format::kTsv:
      delimited(out, rows, '\t', groups);
      break;
    case Format::kJson:
      json(out, rows, groups);
      break;
    case Format::kMarkdown:
      markdown(out, rows, groups);
      break;
    case Format::kHtml:
      writeHtmlPage(rows, title, groups, out, heldLevel, grouped);
      break;
  }
}
