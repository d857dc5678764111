// Fuzz target: vidlo-csv's reader with the coding and binning of every
// column.
//
// The first byte chooses the separator and how numeric columns are coded
// (by the rules, in equal-frequency bins (a dominant value in its own bin),
// equal-width bins, or supervised bins against the last column). The second
// chooses the decimal mark (bit 0: a comma), the encoding the text is
// converted from (bits 1-3: none, cp1250, latin2, latin1, UTF-16LE, UTF-16,
// UTF-32BE, or a name iconv does not know) and whether plain decimals are
// found through the dense table (bit 4). The rest is the CSV text, also
// scanned for its UTF-8 and its fields per record. A conversion that fails
// leaves the text as it was and says why in one line; one that succeeds
// gives UTF-8. Whatever the reader accepts is coded, and every code of every
// row must be a code of the column's codebook, whose codes are distinct and
// ascending, and every number of a binned column must lie in the interval
// its bin's label names; a field read as a number with either mark is the
// same number when it holds neither mark.
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "Binning.h"
#include "Coder.h"
#include "CsvReader.h"
#include "FuzzSupport.h"
#include "TextEncoding.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const char separators[] = {',', ';', '\t', '|'};
  char separator = separators[data[0] & 3];
  int method = (data[0] >> 2) & 3;
  int bins = 2 + ((data[0] >> 4) & 7);
  char decimal = data[1] & 1 ? ',' : '.';
  static const char* const encodings[] = {"", "cp1250", "latin2", "latin1", "UTF-16LE", "UTF-16",
                                          "UTF-32BE", "no-such-encoding"};
  const char* encoding = encodings[(data[1] >> 1) & 7];
  bool dense = data[1] & 16;
  std::string text(reinterpret_cast<const char*>(data) + 2, size - 2);
  if (*encoding != '\0') {
    std::string before = text, message;
    if (!convertToUtf8(encoding, text, message)) {
      FUZZ_CHECK(text == before);
      FUZZ_CHECK(!message.empty() && message.back() == '\n' &&
                 message.find('\n') == message.size() - 1);
      return 0;
    }
    FUZZ_CHECK(message.empty() || message.back() == '\n');
    FUZZ_CHECK(firstInvalidUtf8(text.data(), text.size()) == text.size());
  }
  std::size_t invalid = firstInvalidUtf8(text.data(), text.size());
  FUZZ_CHECK(invalid <= text.size());
  if (invalid < text.size()) FUZZ_CHECK(lineOfOffset(text.data(), invalid) >= 1);
  std::vector<std::size_t> counts = fieldsPerRecord(text.data(), text.size(), separator, 21);
  CsvReader reader(&text[0], text.size(), separator);
  std::vector<std::string_view> fields;
  if (reader.empty() || !reader.nextRecord(fields)) return 0;
  std::size_t cols = fields.size();
  FUZZ_CHECK(cols > 0);
  FUZZ_CHECK(!counts.empty() && counts[0] == cols);
  std::vector<Coder> coders;
  for (std::size_t k = 0; k < cols; ++k) {
    coders.emplace_back(decimal);
    if (dense) coders.back().useDenseTable(1 << 12);
  }
  std::size_t rows = 0;
  std::vector<std::string_view> block;  // odd columns go through addMany
  while (reader.nextRecord(fields)) {
    if (fields.size() != cols) return 0;
    for (std::size_t k = 0; k < cols; k += 2) coders[k].add(fields[k]);
    for (std::string_view field : fields) {
      double x, y;
      bool fx, fy;
      if (field.find_first_of(".,") == std::string_view::npos && parseNumber(field, x, fx, ',')) {
        FUZZ_CHECK(parseNumber(field, y, fy, '.'));
        FUZZ_CHECK(x == y && fx == fy);
      }
    }
    block.insert(block.end(), fields.begin(), fields.end());
    ++rows;
  }
  if (reader.failed() || rows == 0) return 0;
  for (std::size_t k = 1; k < cols; k += 2) coders[k].addMany(block.data() + k, rows, cols);
  // The last column is the target of the supervised bins, which separate
  // its classes as coded, so it is coded first.
  Coder& target = coders[cols - 1];
  if (cols > 1) target.finish();
  for (std::size_t k = 0; k < cols; ++k) {
    Coder& coder = coders[k];
    if (k + 1 == cols && cols > 1) {
      // coded above
    } else if (method == 0 || !coder.allNumbers()) {
      coder.finish();
    } else {
      auto counts = coder.valueCounts();
      std::size_t classes = 0;
      std::vector<double> edges =
          method == 1   ? balancedFrequencyEdges(counts, bins)
          : method == 2 ? equalWidthEdges(counts.front().first, counts.back().first, bins)
          : k + 1 < cols ? mdlEdges(coder.pairsWith(target, classes), classes)
                         : equalFrequencyEdges(counts, bins);
      for (std::size_t e = 0; e < edges.size(); ++e) {
        FUZZ_CHECK(edges[e] > counts.front().first && edges[e] <= counts.back().first);
        FUZZ_CHECK(e == 0 || edges[e] > edges[e - 1]);
      }
      coder.finishBins(edges);
      // Every number lies in the bin its label names, read back as a reader
      // of the codebook reads it: "<HI", "[LO,HI)", ">=LO", "[MIN,MAX]".
      const std::vector<std::pair<int, std::string>> book = coder.codebook();
      for (std::size_t r = 0; r < rows; ++r) {
        double v;
        bool fraction;
        if (!parseNumber(block[r * cols + k], v, fraction, decimal)) continue;
        const std::string* label = nullptr;
        for (const auto& entry : book)
          if (entry.first == coder.code(r)) label = &entry.second;
        FUZZ_CHECK(label != nullptr && !label->empty());
        const char* l = label->c_str();
        if (*l == '<') {
          FUZZ_CHECK(v < std::strtod(l + 1, nullptr));
        } else if (*l == '>') {
          FUZZ_CHECK(v >= std::strtod(l + 2, nullptr));
        } else {
          FUZZ_CHECK(*l == '[');
          char* end = nullptr;
          double lo = std::strtod(l + 1, &end);
          double hi = std::strtod(end + 1, &end);
          FUZZ_CHECK(v >= lo && (*end == ')' ? v < hi : v <= hi));
        }
      }
    }
    FUZZ_CHECK(coder.rows() == rows);
    std::set<int> codes;
    const std::vector<std::pair<int, std::string>> book = coder.codebook();
    for (std::size_t e = 0; e < book.size(); ++e) {
      FUZZ_CHECK(e == 0 || book[e].first > book[e - 1].first);
      codes.insert(book[e].first);
    }
    for (std::size_t r = 0; r < rows; ++r) FUZZ_CHECK(codes.count(coder.code(r)) == 1);
  }
  return 0;
}
