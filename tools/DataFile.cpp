/*
 * Writes a data file's two header lines, title then counts, to a Sink.
 */
#include "DataFile.h"

#include "SafeText.h"

void writeDataHeader(Sink& out, std::string_view title, long long rows, long long columns) {
  out.put(oneLine(title));
  out.put('\n');
  out.put(rows);
  out.put(' ');
  out.put(columns);
  out.put('\n');
}
