// One rule of a report with every measure vidlo-rules shows for it.
//
// This is the record the reader and the measures fill in and every output
// format (text, csv, tsv, json, markdown, html) only reads. It owns its
// strings; nothing in it points elsewhere. Fields may be added; which of
// them are columns of the output, and in what order, RuleColumns says.
#ifndef VIDLO_RULES_RULEROW_H
#define VIDLO_RULES_RULEROW_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct RuleRow {
  int64_t rule = 0;          // 1-based place of the rule block in the report
  std::string antecedent;    // items "NAME=LEVEL" joined by " & "
  std::string succedent;
  bool missing = false;      // an item is on a missing value (codebook mark)
  bool redundant = false;    // a rule with a smaller antecedent does as well
  int64_t a = 0, b = 0, c = 0, d = 0;
  int64_t n = 0;             // a + b + c + d
  double antecedent_support = 0;  // (a+b)/n
  double succedent_support = 0;   // (a+c)/n
  double support = 0;             // a/n
  double confidence = 0;          // a/(a+b)
  double lift = 0;
  double leverage = 0;
  double conviction = 0;          // +inf when confidence is 1
  double odds_ratio = 0;          // ad/bc, +inf when bc = 0 < ad
  double p_value = 0;             // one-sided Fisher exact, P[X >= a]
  double p_adjusted = 0;
  double zhang = 0;
  double jaccard = 0;
  double certainty = 0;
  double kulczynski = 0;
  // log10 of p_value and p_adjusted, exact also where the p value itself is
  // below the smallest double and shows as 0 (NaN never occurs: p > 0).
  double log10_p_value = 0;
  double log10_p_adjusted = 0;
  // With a holdout data file: the table counted there and its figures
  // (confidence NaN when the antecedent holds in no holdout row; the
  // adjustment runs over exactly the rules evaluated there).
  int64_t holdout_a = 0, holdout_b = 0, holdout_c = 0, holdout_d = 0;
  double holdout_support = 0;
  double holdout_confidence = 0;
  double holdout_lift = 0;
  double holdout_p_value = 0;
  double holdout_p_adjusted = 0;
  // With the mining data file: the largest one-sided Fisher p value of the
  // rule against each generalisation: every proper subset of the
  // antecedent, the empty one (the succedent's base rate) included.
  double productive_p = 0;
  // log10 of holdout_p_adjusted and productive_p, for reading (as above).
  double log10_holdout_p_adjusted = 0;
  double log10_productive_p = 0;
};

// Rules as the selection and the output formats read them: a sequence that
// makes each rule's RuleRow when asked, so that a program may keep its rules
// in a compact form and compute the measures only where they are used.
// Callers reuse one RuleRow; fill sets every field, but the two texts only
// when withText (otherwise they may hold anything).
class RuleSource {
 public:
  virtual ~RuleSource() = default;
  virtual std::size_t size() const = 0;
  // REQUIRES: i < size().
  virtual void fill(std::size_t i, RuleRow& row, bool withText) const = 0;
  // A hint that rules [from, to) are filled soon: a source whose rules lie
  // scattered in memory may start loading them all at once. No effect on
  // any result. REQUIRES: from <= to <= size().
  virtual void prefetch(std::size_t /*from*/, std::size_t /*to*/) const {}
};

// For a loop that fills the rules [from, end) in turn: at rule i, asks the
// source for the batch after the one i is in, so that one batch is on its
// way while the one before is filled.
inline void prefetchAhead(const RuleSource& rows, std::size_t i, std::size_t from,
                          std::size_t end) {
  const std::size_t kBatch = 256;
  if ((i - from) % kBatch != 0) return;
  if (i == from) rows.prefetch(i, std::min(end, i + kBatch));
  if (i + kBatch < end) rows.prefetch(i + kBatch, std::min(end, i + 2 * kBatch));
}

// The rules of a vector, in its order (tests and tools that hold rows).
// Borrows the vector.
class RowVectorSource : public RuleSource {
 public:
  explicit RowVectorSource(const std::vector<RuleRow>& rows) : rows_(rows) {}
  std::size_t size() const override { return rows_.size(); }
  void fill(std::size_t i, RuleRow& row, bool) const override { row = rows_[i]; }

 private:
  const std::vector<RuleRow>& rows_;
};

#endif  // VIDLO_RULES_RULEROW_H
