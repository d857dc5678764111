// StatFile: reads the data file of a statistics package (SPSS .sav, .zsav
// and .por, Stata .dta, SAS .sas7bdat and .xpt) through the ReadStat
// library into the coders of vidlo-csv, one Coder per column, so that the
// rest of the conversion treats it as it treats a CSV table.
//
// What the coders get, cell by cell in row order: a string column's text;
// a numeric column's number written as a plain decimal (the form the CSV
// path reads as a number, so -q, -w, -c, -m and -l work the same); an empty
// value for a missing one. System missing values (an empty string, SPSS's
// sysmis, Stata's and SAS's ".") are always missing; declared ones (SPSS
// user-missing values and ranges, Stata's .a to .z, SAS's .A to .Z and ._)
// are missing unless keepDeclared asks to keep them as categories: the
// number, or the tag written as ".a". The file's value labels come back by
// the text the coder got, so that a codebook level can be looked up.
//
// The format is told by the first bytes, never by the file's name. Built
// without the library (VIDLO_HAVE_READSTAT undefined), the formats are still
// recognised and reading them fails with a message that says so.
// Plain functions and value types; nothing is kept between calls.
#ifndef VIDLO_CSV_STATFILE_H
#define VIDLO_CSV_STATFILE_H

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "Coder.h"

enum class StatFormat { kNone, kSav, kZsav, kPor, kDta, kSas7bdat, kXport };

// The format whose signature the bytes begin with, or kNone (a CSV table).
StatFormat detectStatFormat(std::string_view bytes);

// How a format is named in messages and the summary: "SPSS .sav" and so on.
const char* statFormatName(StatFormat format);

// Whether this build reads the formats (was linked with ReadStat).
bool statFilesReadable();

// One column of a statistics file.
struct StatColumn {
  std::string name;
  std::string label;  // the variable label; empty when it has none
  bool text = false;  // a string column; otherwise numeric
  // Value label by the text the coder got for the value (a numeric value
  // as a plain decimal, a tagged missing value as ".a", a string itself).
  std::unordered_map<std::string, std::string> valueLabels;
  std::size_t systemMissing = 0;  // cells missing by nature
  std::size_t declared = 0;       // cells with a declared missing value
};

struct StatTable {
  StatFormat format = StatFormat::kNone;
  std::string encoding;  // the file's own encoding as the library tells it
  std::vector<StatColumn> columns;
  std::vector<Coder> coders;  // one per column, every cell added
  std::size_t rows = 0;
};

// Reads bytes (the whole file, of format) into table. encoding, when not
// empty, overrides the file's own encoding (--encoding); every text comes
// out as UTF-8. On failure returns false with message set to the complete
// line for standard error, naming path and the library's reason.
// REQUIRES: format != kNone.
bool readStatFile(const std::string& bytes, StatFormat format, const std::string& path,
                  const std::string& encoding, bool keepDeclared, StatTable& table,
                  std::string& message);

// The text a coder gets for the number v: the shortest plain decimal that
// reads back as v ("3", "-0.25", "0.1"); never an exponent, never "-0".
std::string plainDecimal(double v);

#endif
