#include "PValueAdjust.h"

#include <algorithm>
#include <cmath>
#include <functional>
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
  // Each rank's own term on the threads (in place of its p), the running
  // bound over the ranks in order on one, and each result to its rule on
  // the threads again: the values of a plain loop over the ranks.
  const std::size_t kBlock = 1 << 16;
  const std::size_t blocks = (m + kBlock - 1) / kBlock;
  auto eachRank = [&](const std::function<void(std::size_t)>& step) {
    parallel::parallelFor(blocks, [&](std::size_t k) {
      for (std::size_t i = k * kBlock; i < std::min(m, (k + 1) * kBlock); ++i) step(i);
    });
  };
  if (method == Adjustment::kHolm) {
    // p_(i) (m - i + 1), made non-decreasing from the smallest p up.
    eachRank([&](std::size_t i) {
      ranked[i].first = std::min(0.0, ranked[i].first + std::log(static_cast<double>(m - i)));
    });
    double running = -INFINITY;
    for (std::size_t i = 0; i < m; ++i) {
      running = std::max(running, ranked[i].first);
      ranked[i].first = running;
    }
  } else {
    // p_(i) m / i, made non-increasing from the largest p down.
    double logM = std::log(static_cast<double>(m));
    eachRank([&](std::size_t i) {
      ranked[i].first =
          std::min(0.0, ranked[i].first + logM - std::log(static_cast<double>(i + 1)));
    });
    double running = 0;
    for (std::size_t i = m; i-- > 0;) {
      running = std::min(running, ranked[i].first);
      ranked[i].first = running;
    }
  }
  eachRank([&](std::size_t i) { out[ranked[i].second] = ranked[i].first; });
  return out;
}
