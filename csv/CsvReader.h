// CsvReader: splits CSV text (RFC 4180: quoted fields may hold separators,
// doubled quotes and line breaks; records end with CRLF or LF) into records
// of fields.
//
// Borrows the text, which the caller owns and which must outlive the reader.
// The reader rewrites quoted fields in place (a doubled quote becomes one
// quote, which only ever shortens a field), so the text must be writable and
// its contents are not kept. The field views of one record point into the
// text and stay valid as long as the text does.
//
// A UTF-8 byte-order mark at the start of the text is skipped. Lines are
// counted from 1; a line break inside a quoted field starts a new line.
#ifndef VIDLO_CSV_CSVREADER_H
#define VIDLO_CSV_CSVREADER_H

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// The number of fields of each of the first records (at most maxRecords)
// of text split at separator, quotes honoured, the text left as it is.
// Stops early at a quoting error; a record cut off by the end of the text
// at a quote that is never closed is not counted.
std::vector<std::size_t> fieldsPerRecord(const char* text, std::size_t size, char separator,
                                         std::size_t maxRecords);

class CsvReader {
 public:
  CsvReader(char* text, std::size_t size, char separator);

  // True when the text holds nothing but (at most) a byte-order mark.
  bool empty() const { return pos_ == size_; }

  // Reads the next record into fields (replacing their contents). Returns
  // false at the end of the text, or on malformed input, which then leaves
  // failed() true and error() holding the complete message.
  bool nextRecord(std::vector<std::string_view>& fields);
  // nextRecord that appends the fields to those already in fields; on
  // false, some of the record's fields may have been appended.
  bool appendRecord(std::vector<std::string_view>& fields);

  bool failed() const { return failed_; }
  const std::string& error() const { return error_; }

  // The line on which the record last returned by nextRecord began.
  long recordLine() const { return recordLine_; }

  // The offset in the text at which the next record would begin.
  std::size_t offset() const { return pos_; }

  // The line on which the next record would begin.
  long currentLine() const { return line_; }

 private:
  // Reads one quoted field starting at the opening quote; false on error.
  bool readQuoted(std::string_view& field);
  void fail(long line, const char* what);

  char* text_;
  std::size_t size_;
  std::size_t pos_;
  char sep_;
  long line_;
  long recordLine_;
  bool failed_;
  std::string error_;
};

#endif
