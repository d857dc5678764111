#include "PValueAdjust.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "Parallel.h"

bool parseAdjustment(const std::string& text, Adjustment& out) {
  if (text == "none")
    out = Adjustment::kNone;
  else if (text == "bonferroni")
    out = Adjustment::kBonferroni;
  else if (text == "holm")
    out = Adjustment::kHolm;
  else if (text == "bh")
    out = Adjustment::kBh;
  else
    return false;
  return true;
}

std::vector<double> adjustLogP(const std::vector<double>& logP, Adjustment method) {
  const std::size_t m = logP.size();
  std::vector<double> out(logP);
  if (method == Adjustment::kNone || m == 0) return out;
  if (method == Adjustment::kBonferroni) {
    double logM = std::log(static_cast<double>(m));
    for (double& v : out) v = std::min(0.0, v + logM);
    return out;
  }
  // Ranks by ascending p; ties keep input order, which does not change the
  // result of either procedure.
  // The sort moves each p with its index, so that it never looks a value up
  // in the scattered input.
  std::vector<std::pair<double, std::size_t>> ranked(m);
  for (std::size_t i = 0; i < m; ++i) ranked[i] = {logP[i], i};
  parallel::stableSort(ranked, [](const std::pair<double, std::size_t>& x,
                                  const std::pair<double, std::size_t>& y) {
    return x.first < y.first;
  });
  std::vector<std::size_t> order(m);
  for (std::size_t i = 0; i < m; ++i) order[i] = ranked[i].second;
  std::vector<std::pair<double, std::size_t>>().swap(ranked);
  if (method == Adjustment::kHolm) {
    // p_(i) (m - i + 1), made non-decreasing from the smallest p up.
    double running = -INFINITY;
    for (std::size_t i = 0; i < m; ++i) {
      double v = std::min(0.0, logP[order[i]] + std::log(static_cast<double>(m - i)));
      running = std::max(running, v);
      out[order[i]] = running;
    }
  } else {
    // p_(i) m / i, made non-increasing from the largest p down.
    double running = 0;
    double logM = std::log(static_cast<double>(m));
    for (std::size_t i = m; i-- > 0;) {
      double v = std::min(0.0, logP[order[i]] + logM - std::log(static_cast<double>(i + 1)));
      running = std::min(running, v);
      out[order[i]] = running;
    }
  }
  return out;
}
