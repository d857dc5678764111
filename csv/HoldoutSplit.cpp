#include "HoldoutSplit.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <random>

bool parseHoldoutFraction(const std::string& text, double& out) {
  if (text.empty() || text.find_first_not_of("0123456789.eE+-") != std::string::npos) return false;
  char* end = nullptr;
  errno = 0;
  double v = std::strtod(text.c_str(), &end);
  if (*end != '\0' || errno == ERANGE || !(v > 0 && v < 1)) return false;
  out = v;
  return true;
}

bool parseHoldoutSeed(const std::string& text, uint64_t& out) {
  if (text.empty() || text.size() > 20 || text.find_first_not_of("0123456789") != std::string::npos)
    return false;
  errno = 0;
  unsigned long long v = std::strtoull(text.c_str(), nullptr, 10);
  if (errno == ERANGE) return false;
  out = v;
  return true;
}

std::size_t holdoutRows(double fraction, std::size_t rows) {
  return static_cast<std::size_t>(std::llround(fraction * static_cast<double>(rows)));
}

std::vector<bool> chooseHoldoutRows(std::size_t rows, std::size_t chosen, uint64_t seed) {
  // Selection sampling (Knuth's algorithm S): row r is taken with
  // probability (still needed) / (rows left), which gives every subset of
  // the size the same chance. The draw compares integers, so no rounding of
  // a double can take one row too many or too few.
  std::mt19937_64 rng(seed);
  std::vector<bool> mask(rows, false);
  std::size_t need = chosen;
  for (std::size_t r = 0; r < rows && need > 0; ++r) {
    uint64_t left = rows - r;
    // A uniform draw from [0, left) without modulo bias.
    uint64_t limit = UINT64_MAX - UINT64_MAX % left;
    uint64_t x;
    do x = rng(); while (x >= limit);
    if (x % left < need) {
      mask[r] = true;
      --need;
    }
  }
  return mask;
}
