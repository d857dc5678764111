/*
 * Turns doubles into rounded text; small p values are built from their log10, so they never pass
 * through a double that would underflow.
 */
#include "NumberFormat.h"

#include <cmath>
#include <cstdio>

#include "NumberText.h"

namespace {

const char* nonFinite(double v) {
  if (std::isnan(v)) return "nan";
  if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
  return nullptr;
}

}  // namespace

std::string roundedNumber(double v, int decimals) {
  if (const char* s = nonFinite(v)) return s;
  char buf[512];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  std::string out = buf;
  // Drops the sign of a rounded zero: -0.004 with two decimals gives "0.00".
  if (out[0] == '-' && out.find_first_not_of("-0.") == std::string::npos) out.erase(0, 1);
  return out;
}

std::string roundedP(double log10p) {
  if (log10p >= 0) return "1";
  if (log10p >= -3) return roundedNumber(std::pow(10.0, log10p), 4);
  double exponent = std::floor(log10p);
  // For log10p = -3.2 the exponent is -4 and the mantissa 10^0.8, giving "6.31e-04".
  double mantissa = std::pow(10.0, log10p - exponent);
  // Rounding to three digits may carry into the exponent (9.996 -> 10.0).
  if (std::round(mantissa * 100) >= 1000) {
    mantissa /= 10;
    exponent += 1;
  }
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.2fe%03d", mantissa, static_cast<int>(exponent));
  return buf;
}
