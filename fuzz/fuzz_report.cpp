// Fuzz target: vidlo-rules' report reader with the rule-line splitter,
// with and without column descriptions.
//
// An odd first byte gives descriptions: the bytes up to the first 0xFF are
// the description file, the rest the report; an even one reads the rest as
// a report alone. A report that is read must end its last block's lines
// and hold rule blocks whose cells are within 32 bits, add up to one total, and give each side at least one
// item naming a known name.
#include <climits>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "Descriptions.h"
#include "FuzzSupport.h"
#include "ReportReader.h"
#include "RuleLineSplitter.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  bool described = data[0] & 1;
  Descriptions descriptions;
  std::string report = rest, error;
  if (described) {
    std::size_t cut = rest.find('\xff');
    if (cut == std::string::npos) return 0;
    report = rest.substr(cut + 1);
    if (!descriptions.parse(rest.substr(0, cut), error)) return 0;
  }
  RuleLineSplitter splitter(described ? &descriptions : nullptr);
  ReportReader reader(splitter, described);
  std::vector<ReportRule> rules;
  if (!reader.read(report, rules, error)) {
    FUZZ_CHECK(error.rfind("Chyba v souboru s pravidly na radku ", 0) == 0);
    FUZZ_CHECK(!error.empty() && error.back() == '\n');
    return 0;
  }
  // Its last block's lines ended: what may follow the final line end is an
  // empty line without one (a lone carriage return of a CR LF file).
  std::size_t lastEnd = report.rfind('\n');
  FUZZ_CHECK(report.empty() || rules.empty() ||
             (lastEnd != std::string::npos && report.find_first_not_of('\r', lastEnd + 1) == std::string::npos &&
              report.size() - lastEnd <= 2));
  for (const ReportRule& rule : rules) {
    for (int64_t cell : {rule.a, rule.b, rule.c, rule.d}) FUZZ_CHECK(cell >= 0 && cell <= INT_MAX);
    int64_t n = rule.a + rule.b + rule.c + rule.d;
    FUZZ_CHECK(n == rules[0].a + rules[0].b + rules[0].c + rules[0].d);
    FUZZ_CHECK(!rule.ante.empty() && !rule.sukc.empty());
    for (const auto* side : {&rule.ante, &rule.sukc})
      for (const RuleItem& item : *side)
        FUZZ_CHECK(item.name >= 0 && static_cast<std::size_t>(item.name) < splitter.names().size());
  }
  // When bits 1 and 2 of the first byte are set, the blocks of an accepted
  // report are repeated until the text is large enough to be read in
  // pieces on the threads: the rules must be the same blocks again, in order.
  std::size_t first = report.rfind("Jestlize ", 0) == 0 ? 0 : report.find("\nJestlize ");
  if (first != std::string::npos && report[first] == '\n') ++first;  // the block's own line
  if ((data[0] & 6) != 6 || rules.empty() || report.find('\r') != std::string::npos ||
      report.size() < 2 || report.back() != '\n' || report[report.size() - 2] == '\n' ||
      first == std::string::npos)
    return 0;
  std::string body = "\n" + report.substr(first);
  std::string big = report;
  while (big.size() <= (std::size_t(4) << 20)) big += body;
  std::vector<ReportRule> again;
  bool bigRead = reader.read(big, again, error);
  if (!bigRead) std::fprintf(stderr, "%s", error.c_str());
  FUZZ_CHECK(bigRead);
  FUZZ_CHECK(again.size() % rules.size() == 0 && again.size() > rules.size());
  for (std::size_t i = 0; i < again.size(); ++i) {
    const ReportRule& x = again[i];
    const ReportRule& y = rules[i % rules.size()];
    FUZZ_CHECK(x.a == y.a && x.b == y.b && x.c == y.c && x.d == y.d);
    FUZZ_CHECK(x.ante.size() == y.ante.size() && x.sukc.size() == y.sukc.size());
    for (std::size_t k = 0; k < x.ante.size(); ++k)
      FUZZ_CHECK(x.ante[k].name == y.ante[k].name && x.ante[k].code == y.ante[k].code);
    for (std::size_t k = 0; k < x.sukc.size(); ++k)
      FUZZ_CHECK(x.sukc[k].name == y.sukc[k].name && x.sukc[k].code == y.sukc[k].code);
  }
  return 0;
}
