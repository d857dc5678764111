// Fuzz target: vidlo-csv's reader of statistics files (SPSS .sav, .zsav
// and .por, Stata .dta, SAS .sas7bdat and .xpt) through ReadStat.
//
// The first byte chooses what the command line would: bits 0-2 the format
// tried when the bytes carry no signature of their own (the library then
// judges them as that format), bit 3 --keep-declared, bits 4-5 the
// --encoding given (none, windows-1252, UTF-8, an unknown name). The rest
// is the file. Afterwards:
//  - a failure has one line of message, ending in its line end, with every
//    control byte escaped, and names the file;
//  - a success has one coder per column, every coder holding the table's
//    rows, and every name, label and value label is UTF-8.
#include <cstdint>
#include <new>
#include <string>

#include "FuzzSupport.h"
#include "SafeText.h"
#include "StatFile.h"
#include "TextEncoding.h"

namespace {

const StatFormat kFormats[] = {StatFormat::kSav, StatFormat::kZsav,     StatFormat::kPor,
                               StatFormat::kDta, StatFormat::kSas7bdat, StatFormat::kXport,
                               StatFormat::kSav, StatFormat::kDta};
const char* const kEncodings[] = {"", "windows-1252", "UTF-8", "no-such-encoding"};

bool utf8(const std::string& s) { return firstInvalidUtf8(s.data(), s.size()) == s.size(); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  StatFormat format = detectStatFormat(bytes);
  if (format == StatFormat::kNone) format = kFormats[data[0] & 7];
  const bool keepDeclared = (data[0] & 8) != 0;
  const std::string encoding = kEncodings[(data[0] >> 4) & 3];
  const std::string path = "in\x01.sav";  // shown escaped in every message
  StatTable table;
  std::string message;
  bool ok;
  try {
    ok = readStatFile(bytes, format, path, encoding, keepDeclared, table, message);
  } catch (const std::bad_alloc&) {
    return 0;  // the program's "Nelze alokovat dostatek pameti"
  }
  if (!ok) {
    FUZZ_CHECK(!message.empty() && message.back() == '\n');
    for (std::size_t i = 0; i + 1 < message.size(); ++i) {
      unsigned char c = static_cast<unsigned char>(message[i]);
      FUZZ_CHECK(c >= 0x20 && c != 0x7f);
    }
    FUZZ_CHECK(message.find(visibleText(path, true, true)) != std::string::npos ||
               message.find("(parametr --encoding)") != std::string::npos);
    return 0;
  }
  FUZZ_CHECK(message.empty() && table.format == format);
  FUZZ_CHECK(table.columns.size() == table.coders.size());
  for (const Coder& coder : table.coders) FUZZ_CHECK(coder.rows() == table.rows);
  for (const StatColumn& column : table.columns) {
    FUZZ_CHECK(utf8(column.name) && utf8(column.label));
    FUZZ_CHECK(column.systemMissing + column.declared <= table.rows);
    for (const auto& label : column.valueLabels) FUZZ_CHECK(utf8(label.first) && utf8(label.second));
  }
  return 0;
}
