/*
 * Turns the text of one column option into a ColumnOption, or into a complete message line when
 * its form is wrong. The letter picks the path: l and x take the whole value as a name, m splits
 * it into name and target, and q, w and c split it into name and numbers. The result is reset
 * first and filled step by step, so it is meaningful only when parse returns true.
 */
#include "ColumnOption.h"

#include "Binning.h"
#include "SafeText.h"

namespace {

// A whole number of bins, saturated far above kMaxBins so that a long
// string of digits is out of range rather than wrapped around.
bool parseCount(const std::string& s, long long& value) {
  // An empty string and a lone minus both fail here. A negative count does parse, so -q -3 gets
  // the message about the range of bins rather than the one about a bad form.
  std::size_t i = s.size() > 0 && s[0] == '-' ? 1 : 0;
  if (i == s.size()) return false;
  long long v = 0;
  for (; i < s.size(); ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    // Once v reaches 1000000000 further digits are still checked but no longer added: 123456789012
    // ends as 1234567890.
    if (v < 1000000000) v = v * 10 + (s[i] - '0');
  }
  value = s[0] == '-' ? -v : v;
  return true;
}

}  // namespace

bool ColumnOption::parse(char letter, const std::string& value, ColumnOption& out,
                         std::string& message) {
  out = ColumnOption();
  out.letter = letter;
  const std::string bad = std::string("Neplatny parametr -") + letter + " " + visibleText(value, true) + "\n";
  if (letter == 'l' || letter == 'x') {
    out.method = letter == 'l' ? kByValue : kLeaveOut;
    out.name = value;
    if (value.empty()) message = bad;
    return !value.empty();
  }
  // A header name may hold '=', the count and the cut points never do.
  std::size_t eq = value.rfind('=');
  if (letter == 'm') {
    out.method = kSupervised;
    if (eq == std::string::npos) {
      out.allColumns = true;
      out.target = value;
    } else {
      out.name = value.substr(0, eq);
      out.target = value.substr(eq + 1);
    }
    if (out.target.empty() || eq == 0) {
      message = bad;
      return false;
    }
    return true;
  }
  long long k;
  // -q 4 covers every column, while -q a=b=4 gives the name a=b and the count 4. For -c a value
  // without = is always a bad form.
  if (eq == std::string::npos && letter != 'c' && parseCount(value, k)) {
    out.allColumns = true;  // -q K, -w K: every column binned by default
    out.name.clear();
  } else if (eq == std::string::npos || eq == 0) {
    message = bad;
    return false;
  }
  if (!out.allColumns) out.name = value.substr(0, eq);
  std::string rest = out.allColumns ? value : value.substr(eq + 1);
  if (letter == 'c') {
    out.method = kCutPoints;
    std::size_t start = 0;
    for (;;) {
      std::size_t comma = rest.find(',', start);
      std::string item = rest.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
      double v;
      bool fraction;
      if (!parseNumber(item, v, fraction)) {
        message = bad;
        return false;
      }
      // Equal neighbours fail too: 10,20,20 stops at the third item.
      if (!out.cuts.empty() && v <= out.cuts.back()) {
        message = "Sloupec " + visibleText(out.name, true) + ": hranice nejsou vzestupne\n";
        return false;
      }
      out.cuts.push_back(v);
      out.cutTexts.push_back(item);
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
    return true;
  }
  out.method = letter == 'q' ? kEqualFrequency : kEqualWidth;
  if (!parseCount(rest, k)) {
    message = bad;
    return false;
  }
  if (k < 2 || k > kMaxBins) {
    message = (out.allColumns ? std::string("Parametr -") + letter : "Sloupec " + visibleText(out.name, true)) +
              ": pocet intervalu musi byt 2 az " + std::to_string(kMaxBins) + "\n";
    return false;
  }
  out.bins = static_cast<int>(k);
  return true;
}
