/*
 * Formats a double with std::to_chars, spelling NaN and the infinities itself so their text is
 * fixed.
 */
#include "NumberText.h"

#include <charconv>
#include <cmath>

std::string shortestDouble(double v) {
  if (std::isnan(v)) return "nan";
  if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
  char buf[64];
  std::to_chars_result r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}
