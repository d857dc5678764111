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
#include <string_view>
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
  // Where a piece of the report lies: the lines before it, whether it is
  // the first (with the listing before the first block) and the last, and
  // the report's number of lines (-1: count them when needed).
  struct Place {
    long linesBefore = 0;
    bool first = true, last = true;
    long allLines = -1;
  };
  // Reads the blocks of piece, a run of whole blocks of text (all of it, or
  // one that starts a line "Jestlize " after an empty line and ends before
  // another), with splitter, as read does; the line numbers and the faults
  // are those of the whole report. A piece checks a + b + c + d of its
  // blocks against its own first; the caller checks that one against the
  // pieces before.
  bool readBlocks(const std::string& text, std::string_view piece, const Place& place,
                  RuleLineSplitter& splitter, const std::function<bool(ReportRule&)>& take,
                  std::string& error) const;
  // read on the threads: the report in pieces of whole blocks, each read
  // by a splitter of its own, the rules handed to take in order.
  bool readInPieces(const std::string& text, std::size_t firstRule,
                    const std::function<bool(ReportRule&)>& take, std::string& error) const;

  RuleLineSplitter& splitter_;
  bool withDescriptions_;
};

#endif  // VIDLO_RULES_REPORTREADER_H
