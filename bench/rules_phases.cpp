// Times the phases of vidlo-rules on one report: reading and splitting the
// rule blocks, the measures, the Fisher test, the adjustment, the sort, and
// writing csv to /dev/null.
//   vidlo_rules_phases REPORT [DESC]
//   vidlo_rules_phases --random RULES ROWS   (the Fisher test alone on random
//                                             tables of ROWS rows)
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "Descriptions.h"
#include "FisherExact.h"
#include "Measures.h"
#include "PValueAdjust.h"
#include "ReportReader.h"
#include "RuleSelection.h"
#include "TableWriter.h"
#include "InputFile.h"

namespace {

// Moves t to now as it reads it, so consecutive calls time adjacent phases with no gap: whatever
// runs between two calls counts towards the later one.
double since(std::chrono::steady_clock::time_point& t) {
  auto now = std::chrono::steady_clock::now();
  double s = std::chrono::duration<double>(now - t).count();
  t = now;
  return s;
}

}  // namespace

// Random four-fold tables as a search would report them: an antecedent cell
// of 1 to 20 % of the rows, a succedent cell of 5 to 60 %, and a near its
// expected value or above it.
int randomTables(long count, long n) {
  // The fixed start state makes each run draw the same tables, so the checksums of two runs can be
  // compared. The step is splitmix64, and dividing by 2^64 turns its output into a fraction
  // between 0 and 1.
  uint64_t state = 12345;
  auto next = [&state]() {
    state += 0x9E3779B97F4A7C15ull;
    uint64_t z = state;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return (z ^ (z >> 31)) / 18446744073709551616.0;
  };
  std::vector<int64_t> cells;
  for (long i = 0; i < count; ++i) {
    int64_t r = 1 + static_cast<int64_t>(n * (0.01 + 0.19 * next()));
    int64_t k = 1 + static_cast<int64_t>(n * (0.05 + 0.55 * next()));
    if (r > n) r = n;
    if (k > n) k = n;
    double expected = static_cast<double>(r) * k / n;
    // With r and k fixed, a cannot exceed the smaller of them, and below r + k - n the last cell
    // would be negative. For n = 100, r = 20, k = 60 the expected value is 12 and the limits are 0
    // and 20; a = 12 then gives the cells 12, 8, 48, 32.
    int64_t hi = r < k ? r : k, lo = r + k - n > 0 ? r + k - n : 0;
    int64_t a = static_cast<int64_t>(expected * (0.9 + 0.6 * next()));
    if (a > hi) a = hi;
    if (a < lo) a = lo;
    cells.insert(cells.end(), {a, r - a, k - a, n - r - k + a});
  }
  // The clock starts after the tables are drawn, so the figure covers the test alone, including
  // the construction of FisherExact.
  auto t = std::chrono::steady_clock::now();
  FisherExact fisher;
  // Summing and printing the results keeps the calls from being dropped as unused work.
  double sum = 0;
  for (std::size_t i = 0; i < cells.size(); i += 4)
    sum += fisher.logUpperTail(cells[i], cells[i + 1], cells[i + 2], cells[i + 3]);
  double s = since(t);
  std::printf("random tables %ld of %ld rows: fisher %.3f s (%.0f rules/s, checksum %g)\n", count,
              n, s, count / s, sum);
  return 0;
}

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--random")
    return randomTables(std::atol(argv[2]), std::atol(argv[3]));
  if (argc < 2) {
    std::fprintf(stderr, "usage: vidlo_rules_phases REPORT [DESC]\n");
    return 2;
  }
  std::string error;
  InputFile report, descFile;
  Descriptions descriptions;
  if (!report.load(argv[1], error) ||
      (argc > 2 && (!descFile.load(argv[2], error) || !descriptions.parse(descFile.text, error)))) {
    std::fputs(error.c_str(), stderr);
    return 1;
  }
  // Both files are loaded before the clock starts, so read+split leaves out the load calls.
  auto t = std::chrono::steady_clock::now();
  RuleLineSplitter splitter(argc > 2 ? &descriptions : nullptr);
  ReportReader reader(splitter, argc > 2);
  std::vector<ReportRule> rules;
  if (!reader.read(report.text, rules, error)) {
    std::fputs(error.c_str(), stderr);
    return 1;
  }
  double tRead = since(t);
  std::vector<RuleRow> rows(rules.size());
  for (std::size_t i = 0; i < rules.size(); ++i) {
    rows[i].rule = rules[i].rule;
    rows[i].a = rules[i].a;
    rows[i].b = rules[i].b;
    rows[i].c = rules[i].c;
    rows[i].d = rules[i].d;
    // Each row gets the same one-letter texts, so the csv figure does not include the cost of
    // writing long rule texts.
    rows[i].antecedent = "x";
    rows[i].succedent = "y";
    computeMeasures(rows[i]);
  }
  double tMeasures = since(t);
  std::vector<double> logP(rows.size());
  {
    FisherExact fisher;
    for (std::size_t i = 0; i < rows.size(); ++i)
      logP[i] = fisher.logUpperTail(rows[i].a, rows[i].b, rows[i].c, rows[i].d);
  }
  double tFisher = since(t);
  std::vector<double> adjusted = adjustLogP(logP, Adjustment::kHolm);
  // Copying the values into the rows counts towards the adjust figure.
  for (std::size_t i = 0; i < rows.size(); ++i) rows[i].log10_p_value = logP[i];
  double tAdjust = since(t);
  RuleItemKeys keys;
  std::vector<std::size_t> order = selectRules(rows, keys, Selection());
  double tSort = since(t);
  // Writing to /dev/null leaves the cost of formatting without that of a disk. The file is closed
  // before the clock is read, so the last buffered output is timed too.
  std::FILE* devnull = std::fopen("/dev/null", "w");
  writeTable(devnull, rows, Format::kCsv, "bench");
  std::fclose(devnull);
  double tWrite = since(t);
  double n = static_cast<double>(rows.size());
  std::printf("rules %zu  (checksum %g %zu)\n", rows.size(), static_cast<double>(adjusted.size()), order.size());
  std::printf("read+split %.3f s\nmeasures %.3f s\nfisher %.3f s (%.0f rules/s)\n", tRead,
              tMeasures, tFisher, n / tFisher);
  std::printf("adjust %.3f s\nsort %.3f s\ncsv %.3f s\n", tAdjust, tSort, tWrite);
  return 0;
}
