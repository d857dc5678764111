// Fuzz target: vidlo-csv's reader with the coding and binning of every
// column.
//
// The first byte chooses the separator and how numeric columns are coded
// (by the rules, in equal-frequency bins (a dominant value in its own bin),
// equal-width bins, or supervised bins against the last column); the rest
// is the CSV text, also scanned for its UTF-8 and its fields per record. Whatever the reader accepts is coded, and every code
// of every row must be a code of the column's codebook, whose codes are
// distinct and ascending.
#include <cstdint>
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
  if (size < 1) return 0;
  const char separators[] = {',', ';', '\t', '|'};
  char separator = separators[data[0] & 3];
  int method = (data[0] >> 2) & 3;
  int bins = 2 + ((data[0] >> 4) & 7);
  std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  FUZZ_CHECK(firstInvalidUtf8(text.data(), text.size()) <= text.size());
  std::vector<std::size_t> counts = fieldsPerRecord(text.data(), text.size(), separator, 21);
  CsvReader reader(&text[0], text.size(), separator);
  std::vector<std::string_view> fields;
  if (reader.empty() || !reader.nextRecord(fields)) return 0;
  std::size_t cols = fields.size();
  FUZZ_CHECK(cols > 0);
  FUZZ_CHECK(!counts.empty() && counts[0] == cols);
  std::vector<Coder> coders(cols);
  std::size_t rows = 0;
  std::vector<std::string_view> block;  // odd columns go through addMany
  while (reader.nextRecord(fields)) {
    if (fields.size() != cols) return 0;
    for (std::size_t k = 0; k < cols; k += 2) coders[k].add(fields[k]);
    block.insert(block.end(), fields.begin(), fields.end());
    ++rows;
  }
  if (reader.failed() || rows == 0) return 0;
  for (std::size_t k = 1; k < cols; k += 2) coders[k].addMany(block.data() + k, rows, cols);
  const Coder& target = coders[cols - 1];
  for (std::size_t k = 0; k < cols; ++k) {
    Coder& coder = coders[k];
    if (method == 0 || !coder.allNumbers()) {
      coder.finish();
    } else {
      auto counts = coder.valueCounts();
      std::vector<double> edges =
          method == 1   ? balancedFrequencyEdges(counts, bins)
          : method == 2 ? equalWidthEdges(counts.front().first, counts.back().first, bins)
          : k + 1 < cols ? mdlEdges(coder.pairsWith(target), target.distinctValues())
                         : equalFrequencyEdges(counts, bins);
      for (std::size_t e = 0; e < edges.size(); ++e) {
        FUZZ_CHECK(edges[e] > counts.front().first && edges[e] <= counts.back().first);
        FUZZ_CHECK(e == 0 || edges[e] > edges[e - 1]);
      }
      coder.finishBins(edges);
    }
    FUZZ_CHECK(coder.rows() == rows);
    std::set<int> codes;
    for (std::size_t e = 0; e < coder.codebook().size(); ++e) {
      FUZZ_CHECK(e == 0 || coder.codebook()[e].first > coder.codebook()[e - 1].first);
      codes.insert(coder.codebook()[e].first);
    }
    for (std::size_t r = 0; r < rows; ++r) FUZZ_CHECK(codes.count(coder.code(r)) == 1);
  }
  return 0;
}
