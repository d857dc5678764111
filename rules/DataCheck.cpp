/*
 * Checks a report's rules against data files and turns the counts into output columns. Both passes
 * load a file through readData, count the stored rules with a RuleCounter and keep their results
 * as natural logs indexed by rule number, which fill later converts for one row. The mining pass
 * has to come first when both are wanted, because the holdout pass compares code ranges with the
 * mining_ it leaves behind and then frees it. After a false return the figures may be missing or
 * half filled, so fill is meant for use only after success.
 */
#include "DataCheck.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "FisherExact.h"
#include "RuleCounter.h"
#include "StatusLine.h"

bool DataCheck::readData(const std::string& path, RowSets& data, const RowSets* mining) const {
  // The number of columns the report's table has, when anything says so;
  // the file is checked against it before its rows are read.
  int expected = 0;
  if (describedColumns_ > 0)
    expected = describedColumns_;
  else if (codebook_ != nullptr)
    expected = codebook_->lastColumn();
  else if (mining != nullptr)
    expected = mining->columns();
  int used = store_.lastDataColumn();
  std::string error;
  if (!data.read(path, store_.dataItems(), error, expected, used)) {
    std::fputs(error.c_str(), stderr);
    return false;
  }
  for (int column = 1; column <= data.columns(); ++column) {
    int64_t lo, hi;
    const char* from = "ciselniku";
    if (codebook_ != nullptr) {
      // A column for which the codebook gives no range is left unchecked; the remaining columns
      // are still compared.
      if (!codebook_->codeRange(column, lo, hi)) continue;
    } else if (mining != nullptr) {
      lo = mining->minValue(column);
      hi = mining->maxValue(column);
      from = "datech, ze kterych zprava vznikla";
    } else {
      // With neither a codebook nor mining data there is no range for any column, so the loop ends
      // at once.
      break;
    }
    // Picks the one code to report: the minimum if it is too low, else the maximum if it is too
    // high, else lo, which passes the test below. With a range of 1 to 3, data spanning 1 to 5
    // gives 5 and is refused, while data spanning 2 to 3 gives 1 and is accepted.
    int64_t bad = data.minValue(column) < lo ? data.minValue(column)
                  : data.maxValue(column) > hi ? data.maxValue(column)
                                               : lo;
    if (bad < lo || bad > hi) {
      std::fprintf(stderr,
                   "Soubor s daty %s: sloupec %d ma kod %lld mimo rozsah %lld az %lld v %s\n",
                   path.c_str(), column, static_cast<long long>(bad), static_cast<long long>(lo),
                   static_cast<long long>(hi), from);
      return false;
    }
  }
  return true;
}

bool DataCheck::onMiningData(const std::string& path) {
  status::step("Cteni dat", status::Unit::kRows, 0);
  mining_.reset(new RowSets);
  if (!readData(path, *mining_, nullptr)) return false;
  std::vector<int> ante, sukc;
  // Every generalisation of a rule is tested, 2^k - 1 for k antecedent
  // items: beyond the counter's bound the run is refused rather than
  // tested against some of them.
  for (std::size_t i = 0; i < store_.size(); ++i) {
    store_.dataItemsOf(i, ante, sukc);
    // Sorting brings repeated items together so that unique counts each once: items 7, 3, 7 give k
    // = 2, hence 3 generalisations. The reordered list is scratch, fetched again before counting.
    std::sort(ante.begin(), ante.end());
    std::size_t k = static_cast<std::size_t>(std::unique(ante.begin(), ante.end()) - ante.begin());
    if (k > RuleCounter::kMostGeneralisedItems) {
      std::fprintf(stderr,
                   "Pravidlo %lld (radek %ld) ma v antecedentu %zu polozek: productive_p "
                   "(--data) se pocita nejvyse pro %zu\n",
                   static_cast<long long>(store_.rule(i).rule), store_.line(i), k,
                   RuleCounter::kMostGeneralisedItems);
      return false;
    }
  }
  RuleCounter counter(*mining_);
  auto itemsOf = [this](std::size_t i, std::vector<int>& ante, std::vector<int>& sukc) {
    store_.dataItemsOf(i, ante, sukc);
  };
  counter.plan(store_.size(), itemsOf, true);
  FisherExact fisher;
  productiveLogP_.assign(store_.size(), 0);
  status::step("Kontrola na datech", status::Unit::kRules, static_cast<long long>(store_.size()));
  for (std::size_t i = 0; i < store_.size(); ++i) {
    if ((i & 255) == 0) status::progress(static_cast<long long>(i));
    const RuleStore::Rule& r = store_.rule(i);
    store_.dataItemsOf(i, ante, sukc);
    FourCells t = counter.table(ante, sukc);
    // All four cells must match exactly; the first rule that differs ends the run, before its
    // productive p is computed.
    if (t.a != r.a || t.b != r.b || t.c != r.c || t.d != r.d) {
      std::fprintf(stderr,
                   "Soubor s daty %s neodpovida zprave: pravidlo %lld (radek %ld) ma v datech "
                   "a b c d = %lld %lld %lld %lld, ve zprave %lld %lld %lld %lld\n",
                   path.c_str(), static_cast<long long>(r.rule), store_.line(i),
                   static_cast<long long>(t.a), static_cast<long long>(t.b),
                   static_cast<long long>(t.c), static_cast<long long>(t.d),
                   static_cast<long long>(r.a), static_cast<long long>(r.b),
                   static_cast<long long>(r.c), static_cast<long long>(r.d));
      return false;
    }
    productiveLogP_[i] = counter.productiveLogP(ante, sukc, t, fisher);
  }
  // Only its column ranges are needed from here on (for the holdout check).
  mining_->dropRows();
  return true;
}

bool DataCheck::onHoldout(const std::string& path, Adjustment adjust, bool haveMaxP, double maxP,
                          std::vector<std::size_t>& order) {
  status::step("Cteni kontrolnich dat", status::Unit::kRows, 0);
  RowSets holdout;
  if (!readData(path, holdout, mining_.get())) return false;
  // The ranges have served their purpose once readData returns, so the mining data is released
  // before counting.
  mining_.reset();
  holdoutRows_ = holdout.rows();
  holdout_.assign(store_.size(), HoldoutCells());
  RuleCounter counter(holdout);
  // The rules are counted in the report's order, where neighbours share
  // their antecedents; the sort of the selection would scatter them.
  std::vector<std::size_t> inReportOrder(order);
  std::sort(inReportOrder.begin(), inReportOrder.end());
  // Here k is a position in inReportOrder, not a rule number; the counting loop below asks for the
  // rules in the same sequence.
  auto itemsOf = [&](std::size_t k, std::vector<int>& ante, std::vector<int>& sukc) {
    store_.dataItemsOf(inReportOrder[k], ante, sukc);
  };
  counter.plan(inReportOrder.size(), itemsOf, false);
  std::vector<int> ante, sukc;
  FisherExact fisher;
  status::step("Kontrolni data", status::Unit::kRules, static_cast<long long>(inReportOrder.size()));
  for (std::size_t k = 0; k < inReportOrder.size(); ++k) {
    if ((k & 255) == 0) status::progress(static_cast<long long>(k));
    // Results are stored under the rule's own number, so they can be found again from order
    // whatever sequence they were counted in.
    HoldoutCells& h = holdout_[inReportOrder[k]];
    store_.dataItemsOf(inReportOrder[k], ante, sukc);
    FourCells t = counter.table(ante, sukc);
    h.a = static_cast<uint32_t>(t.a);
    h.b = static_cast<uint32_t>(t.b);
    h.c = static_cast<uint32_t>(t.c);
    h.d = static_cast<uint32_t>(t.d);
    h.logP = fisher.logUpperTail(t.a, t.b, t.c, t.d);
  }
  std::vector<double> logP(order.size());
  // Gathered in the sequence of order, so adjusted[k] belongs to order[k].
  for (std::size_t k = 0; k < order.size(); ++k) logP[k] = holdout_[order[k]].logP;
  std::vector<double> adjusted = adjustLogP(logP, adjust);
  std::vector<std::size_t> kept;
  for (std::size_t k = 0; k < order.size(); ++k) {
    holdout_[order[k]].logAdjusted = adjusted[k];
    // The adjustment already covers every selected rule, so dropping some here does not change the
    // others' values. Survivors keep their relative order.
    if (!haveMaxP || std::exp(adjusted[k]) <= maxP) kept.push_back(order[k]);
  }
  order.swap(kept);
  return true;
}

// Fields of a check that did not run are left as the caller set them.
void DataCheck::fill(std::size_t i, RuleRow& row) const {
  const double kLog10E = 0.434294481903251827651;
  if (!productiveLogP_.empty()) {
    row.productive_p = std::exp(productiveLogP_[i]);
    // Scaled from the natural log rather than taken from the p value, which underflows: a log of
    // -1000 gives p = 0 but still a log10 of about -434.29.
    row.log10_productive_p = productiveLogP_[i] * kLog10E;
  }
  if (!holdout_.empty()) {
    const HoldoutCells& h = holdout_[i];
    row.holdout_a = h.a;
    row.holdout_b = h.b;
    row.holdout_c = h.c;
    row.holdout_d = h.d;
    // The sums are made in double, so adding 32-bit cells cannot wrap. Cells 20, 5, 30, 45 give n
    // = 100, x = 25 and y = 50: support 0.2, confidence 0.8, lift 2000 / 1250 = 1.6.
    double n = static_cast<double>(holdoutRows_), a = h.a, x = a + h.b, y = a + h.c;
    row.holdout_support = a / n;
    // A rule whose antecedent matches no holdout row has no confidence, hence NaN; its lift is set
    // to 0, since a = 0 would otherwise lead to 0 / 0.
    row.holdout_confidence = x > 0 ? a / x : std::nan("");
    row.holdout_lift = h.a > 0 ? a * n / (x * y) : 0;
    row.holdout_p_value = std::exp(h.logP);
    row.holdout_p_adjusted = std::exp(h.logAdjusted);
    row.log10_holdout_p_adjusted = h.logAdjusted * kLog10E;
  }
}
