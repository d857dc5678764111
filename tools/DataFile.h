// DataFile: the data file of vidlo, as vidlo-csv writes it and vidlo-rules
// reads it (--data, --holdout): a title line, then the number of rows and
// the number of columns, then rows x columns integers in the form of "%d",
// separated by any white space (vidlo-csv writes a blank between the values
// of a row and a line end after each). vidlo reads nothing after the last
// value; vidlo-rules (RowSets) wants a line end there and nothing but white
// space after it.
//
// The header's writer and reader and the reader of one value; the rows are
// written and read by their programs, which know their layout in memory.
// Nothing is owned; the Sink and the byte sources are borrowed.
#ifndef VIDLO_TOOLS_DATAFILE_H
#define VIDLO_TOOLS_DATAFILE_H

#include <climits>
#include <cstdint>
#include <string_view>

#include "Sink.h"

// The title line and the counts' line. The title is made one line (TAB
// and line ends become blanks, control characters escapes).
void writeDataHeader(Sink& out, std::string_view title, long long rows, long long columns);

// Bytes is a byte source with int next() and int peek(), both -1 at the end.

// Reads one value as "%d" does (white space, an optional sign, digits);
// false when none begins here or it leaves the 32-bit range.
template <class Bytes>
bool readDataValue(Bytes& in, int64_t& out) {
  int ch = in.next();
  while (ch == ' ' || (ch >= '\t' && ch <= '\r')) ch = in.next();
  bool negative = false;
  if (ch == '+' || ch == '-') {
    negative = ch == '-';
    ch = in.next();
  }
  if (ch < '0' || ch > '9') return false;
  int64_t v = 0;
  for (;;) {
    v = v * 10 + (ch - '0');
    if (v > static_cast<int64_t>(INT_MAX) + 1) return false;
    int nextCh = in.peek();
    if (nextCh < '0' || nextCh > '9') break;
    ch = in.next();
  }
  if (negative) v = -v;
  if (v > INT_MAX) return false;
  out = v;
  return true;
}

// Skips the title line and reads the counts; false when the title line does
// not end or a count is missing or below 1.
template <class Bytes>
bool readDataHeader(Bytes& in, int64_t& rows, int64_t& columns) {
  int ch;
  while ((ch = in.next()) >= 0 && ch != '\n') {
  }
  return ch >= 0 && readDataValue(in, rows) && readDataValue(in, columns) && rows >= 1 &&
         columns >= 1;
}

#endif  // VIDLO_TOOLS_DATAFILE_H
