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

std::size_t holdoutRows(const std::string& text, std::size_t rows) {
  // The number as written is digits × 10^exponent; its product with rows
  // is formed digit by digit, exactly, and then rounded (0.7 × 45 is 31.5,
  // not the 31.499999999999996 of doubles).
  std::string digits;
  long exponent = 0;
  bool afterPoint = false;
  std::size_t i = 0;
  if (i < text.size() && text[i] == '+') ++i;
  for (; i < text.size() && text[i] != 'e' && text[i] != 'E'; ++i) {
    if (text[i] == '.') {
      afterPoint = true;
    } else {
      digits += text[i];
      if (afterPoint) --exponent;
    }
  }
  if (i < text.size()) exponent += std::strtol(text.c_str() + i + 1, nullptr, 10);
  // product = digits × rows, most significant digit first.
  std::vector<int> product(digits.size() + 21, 0);
  unsigned __int128 carry = 0;
  for (std::size_t j = digits.size(), at = product.size(); at-- > 0;) {
    unsigned __int128 d = j > 0 ? static_cast<unsigned>(digits[--j] - '0') : 0;
    carry += d * rows;
    product[at] = static_cast<int>(carry % 10);
    carry /= 10;
  }
  // The digits before the decimal point of product × 10^exponent (the
  // fraction is below 1, so they fit), and the first one after it.
  long whole = static_cast<long>(product.size()) + exponent;
  unsigned long long result = 0;
  for (long j = 0; j < whole && j < static_cast<long>(product.size()); ++j)
    result = result * 10 + static_cast<unsigned>(product[j]);
  for (long j = static_cast<long>(product.size()); j < whole; ++j) result *= 10;
  if (whole >= 0 && whole < static_cast<long>(product.size()) && product[whole] >= 5) ++result;
  return static_cast<std::size_t>(result);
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
