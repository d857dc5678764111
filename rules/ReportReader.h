// ReportReader: reads a vidlo report written with -t into its rules: the
// items of both sides and the four cells of each rule block.
//
// Text before the first line starting with "Jestlize " (the column listing
// and the questions when vidlo wrote to standard output) is skipped; from
// there on every line must belong to a rule block:
//   "Jestlize " items, "Se spolehlivosti C% a podporou S%", "\ta b", "\tc d",
// blocks separated by one empty line. The cells must give the printed
// percentages and add up to the same number of rows in every block, and the
// last cell must be followed by its line end: vidlo ends every line it
// writes, so a report stopped at any byte is either refused as cut (naming
// the line) or read as exactly the whole blocks it holds. Cells are read
// without overflow however many digits they have. Borrows the splitter;
// owns the rules it returns.
#ifndef VIDLO_RULES_REPORTREADER_H
#define VIDLO_RULES_REPORTREADER_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "RuleLineSplitter.h"

struct ReportRule {
  int64_t rule = 0;  // 1-based place in the report
  long line = 0;     // line of its "Jestlize " line
  std::vector<RuleItem> ante, sukc;
  int64_t a = 0, b = 0, c = 0, d = 0;
};

class ReportReader {
 public:
  // withDescriptions: the splitter knows the run's descriptions (only changes
  // the wording of a message).
  ReportReader(RuleLineSplitter& splitter, bool withDescriptions)
      : splitter_(splitter), withDescriptions_(withDescriptions) {}

  // Reads every rule of text into rules; on the first fault returns false
  // with the message (naming the line) in error.
  bool read(const std::string& text, std::vector<ReportRule>& rules, std::string& error) const;

  // The same, handing each rule to take as soon as it is read (take may
  // move from it), so that the caller need not hold them all in this form.
  // When take returns false, reading stops and read returns false with
  // error left as take set it.
  bool read(const std::string& text, const std::function<bool(ReportRule&)>& take,
            std::string& error) const;

 private:
  RuleLineSplitter& splitter_;
  bool withDescriptions_;
};

#endif  // VIDLO_RULES_REPORTREADER_H
