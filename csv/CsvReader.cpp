#include "CsvReader.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

// The first byte of [p, end) that is sep or a line feed, or end. Most
// fields are short, so eight bytes are tested at once: a byte of a word
// equals sep when the word xor sep-in-every-byte has a zero byte there, and
// the lowest flagged byte of that test is always a true one.
inline const char* findDelimiter(const char* p, const char* end, char sep) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  const std::uint64_t ones = 0x0101010101010101ULL, highs = 0x8080808080808080ULL;
  const std::uint64_t seps = ones * static_cast<unsigned char>(sep), lfs = ones * '\n';
  while (end - p >= 8) {
    std::uint64_t w;
    std::memcpy(&w, p, 8);
    std::uint64_t x = w ^ seps, y = w ^ lfs;
    std::uint64_t hit = (((x - ones) & ~x) | ((y - ones) & ~y)) & highs;
    if (hit != 0) return p + (__builtin_ctzll(hit) >> 3);
    p += 8;
  }
#endif
  while (p < end && *p != sep && *p != '\n') ++p;
  return p;
}

}  // namespace

CsvReader::CsvReader(char* text, std::size_t size, char separator)
    : text_(text), size_(size), pos_(0), sep_(separator), line_(1),
      recordLine_(1), failed_(false) {
  if (size_ >= 3 && static_cast<unsigned char>(text_[0]) == 0xEF &&
      static_cast<unsigned char>(text_[1]) == 0xBB &&
      static_cast<unsigned char>(text_[2]) == 0xBF)
    pos_ = 3;
}

void CsvReader::fail(long line, const char* what) {
  char buf[160];
  std::snprintf(buf, sizeof buf, "Chyba v souboru CSV na radku %ld: %s\n", line, what);
  error_ = buf;
  failed_ = true;
}

bool CsvReader::readQuoted(std::string_view& field) {
  long openLine = line_;
  std::size_t out = pos_;  // where the unescaped text goes; never ahead of pos_
  std::size_t start = out;
  ++pos_;                  // the opening quote
  for (;;) {
    if (pos_ >= size_) {
      fail(openLine, "neukoncene uvozovky");
      return false;
    }
    char ch = text_[pos_];
    if (ch == '"') {
      if (pos_ + 1 < size_ && text_[pos_ + 1] == '"') {
        text_[out++] = '"';
        pos_ += 2;
        continue;
      }
      ++pos_;  // the closing quote
      break;
    }
    if (ch == '\n') ++line_;
    text_[out++] = ch;
    ++pos_;
  }
  field = std::string_view(text_ + start, out - start);
  // Only a separator or the end of the record may follow a closing quote:
  // anything else means the quoting went wrong somewhere earlier.
  if (pos_ < size_) {
    char ch = text_[pos_];
    bool crlf = ch == '\r' && pos_ + 1 < size_ && text_[pos_ + 1] == '\n';
    if (ch != sep_ && ch != '\n' && !crlf) {
      fail(line_, "za uvozovkami smi byt jen oddelovac nebo konec radku");
      return false;
    }
  }
  return true;
}

bool CsvReader::nextRecord(std::vector<std::string_view>& fields) {
  fields.clear();
  return appendRecord(fields);
}

bool CsvReader::appendRecord(std::vector<std::string_view>& fields) {
  if (failed_ || pos_ >= size_) return false;
  recordLine_ = line_;
  // The position is kept in a local between fields: a member would be
  // reloaded after every field stored into the vector.
  const char* const end = text_ + size_;
  const char sep = sep_;
  const char* p = text_ + pos_;
  for (;;) {
    if (p < end && *p == '"') {
      std::string_view field;
      pos_ = static_cast<std::size_t>(p - text_);
      if (!readQuoted(field)) return false;
      p = text_ + pos_;
      fields.push_back(field);
    } else {
      // Unquoted field: runs to a separator or the end of the line. A quote
      // inside it is taken literally (as in 5'11").
      const char* q = findDelimiter(p, end, sep);
      const char* stop = q;
      if (q < end && *q == '\n' && q > p && q[-1] == '\r')
        --stop;  // CRLF: the carriage return belongs to the line end
      fields.emplace_back(p, static_cast<std::size_t>(stop - p));
      p = q;
    }
    if (p >= end) {  // last record without a line end
      pos_ = size_;
      return true;
    }
    char ch = *p;
    if (ch == sep) {
      ++p;
      continue;
    }
    if (ch == '\r') ++p;  // readQuoted has checked that LF follows
    ++p;                  // the LF
    ++line_;
    pos_ = static_cast<std::size_t>(p - text_);
    return true;
  }
}

std::vector<std::size_t> fieldsPerRecord(const char* text, std::size_t size, char separator,
                                         std::size_t maxRecords) {
  std::vector<std::size_t> counts;
  std::size_t pos = 0;
  if (size >= 3 && static_cast<unsigned char>(text[0]) == 0xEF &&
      static_cast<unsigned char>(text[1]) == 0xBB && static_cast<unsigned char>(text[2]) == 0xBF)
    pos = 3;
  std::size_t fields = 1;
  while (pos < size && counts.size() < maxRecords) {
    if (text[pos] == '"') {
      ++pos;
      for (;;) {
        if (pos >= size) return counts;  // never closed
        if (text[pos] == '"') {
          if (pos + 1 < size && text[pos + 1] == '"') {
            pos += 2;
            continue;
          }
          ++pos;
          break;
        }
        ++pos;
      }
      if (pos + 1 < size && text[pos] == '\r' && text[pos + 1] == '\n') ++pos;
      if (pos < size && text[pos] != separator && text[pos] != '\n') return counts;
    } else {
      while (pos < size && text[pos] != separator && text[pos] != '\n') ++pos;
    }
    if (pos >= size) {
      counts.push_back(fields);
      break;
    }
    if (text[pos] == separator) {
      ++fields;
      // A separator that ends the text ends its record with an empty field.
      if (pos + 1 == size) counts.push_back(fields);
    } else {
      counts.push_back(fields);
      fields = 1;
    }
    ++pos;
  }
  return counts;
}
