#include "Coder.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "Binning.h"
#include "SeededHash.h"

namespace {

// Keyed per process, so that levels chosen to collide cannot make each
// lookup walk the whole table.
std::uint64_t hashOf(std::string_view s) { return seededHash(s); }

bool isDigit(char ch) { return ch >= '0' && ch <= '9'; }

}  // namespace

bool naturalLess(std::string_view x, std::string_view y) {
  std::size_t i = 0, j = 0;
  while (i < x.size() && j < y.size()) {
    if (isDigit(x[i]) && isDigit(y[j])) {
      std::size_t ie = i, je = j;
      while (ie < x.size() && isDigit(x[ie])) ++ie;
      while (je < y.size() && isDigit(y[je])) ++je;
      std::size_t is = i, js = j;  // skip leading zeros, keep one digit
      while (is + 1 < ie && x[is] == '0') ++is;
      while (js + 1 < je && y[js] == '0') ++js;
      std::size_t xl = ie - is, yl = je - js;
      if (xl != yl) return xl < yl;
      int c = std::memcmp(x.data() + is, y.data() + js, xl);
      if (c != 0) return c < 0;
      i = ie;
      j = je;
      continue;
    }
    unsigned char a = static_cast<unsigned char>(x[i]);
    unsigned char b = static_cast<unsigned char>(y[j]);
    if (a != b) return a < b;
    ++i;
    ++j;
  }
  if ((i < x.size()) != (j < y.size())) return j < y.size();
  return x < y;
}

bool parsePlainInt(std::string_view s, long long& value) {
  std::size_t i = 0;
  bool negative = false;
  if (i < s.size() && s[i] == '-') {
    negative = true;
    ++i;
  }
  std::size_t digits = s.size() - i;
  if (digits == 0 || digits > 10) return false;
  if (s[i] == '0' && (digits > 1 || negative)) return false;  // 007, -0
  long long v = 0;
  for (; i < s.size(); ++i) {
    if (!isDigit(s[i])) return false;
    v = v * 10 + (s[i] - '0');
  }
  if (negative) v = -v;
  if (v < INT_MIN || v > INT_MAX) return false;
  value = v;
  return true;
}

Coder::Coder() : levels_(1), slots_(64, 0), hashes_(1, 0), missing_(false), missingCount_(0),
                 integer_(false), lastId_(0) {}

void Coder::grow() {
  std::vector<std::uint64_t> bigger(slots_.size() * 2, 0);
  std::size_t mask = bigger.size() - 1;
  for (std::uint32_t id = 1; id < levels_.size(); ++id) {
    std::size_t k = hashes_[id] & mask;
    while (bigger[k] != 0) k = (k + 1) & mask;
    bigger[k] = (hashes_[id] & 0xFFFFFFFF00000000ULL) | id;
  }
  slots_.swap(bigger);
}

std::uint32_t Coder::lookup(std::string_view value) {
  if (lastId_ != 0 && levels_[lastId_] == value) return lastId_;
  std::uint64_t h = hashOf(value);
  std::uint64_t tag = h & 0xFFFFFFFF00000000ULL;
  std::size_t mask = slots_.size() - 1;
  std::size_t k = h & mask;
  while (slots_[k] != 0) {
    std::uint32_t id = static_cast<std::uint32_t>(slots_[k]);
    if ((slots_[k] & 0xFFFFFFFF00000000ULL) == tag && levels_[id] == value) return lastId_ = id;
    k = (k + 1) & mask;
  }
  std::uint32_t id = static_cast<std::uint32_t>(levels_.size());
  levels_.emplace_back(value);
  hashes_.push_back(h);
  slots_[k] = tag | id;
  if (levels_.size() * 2 > slots_.size()) grow();  // keep the table half empty
  return lastId_ = id;
}

void Coder::add(std::string_view value) {
  if (value.empty() || value == "?") {
    missing_ = true;
    ++missingCount_;
    ids_.push_back(0);
    return;
  }
  ids_.push_back(lookup(value));
}

void Coder::finish() {
  std::size_t n = levels_.size();  // ids 1..n-1 are the distinct values
  codeOfId_.assign(n, 0);
  codebook_.clear();

  std::vector<long long> numbers(n, 0);
  bool allInts = n > 1;
  long long lo = LLONG_MAX, hi = LLONG_MIN;
  for (std::size_t id = 1; id < n && allInts; ++id) {
    allInts = parsePlainInt(levels_[id], numbers[id]);
    lo = std::min(lo, numbers[id]);
    hi = std::max(hi, numbers[id]);
  }
  if (allInts) {
    long long missingCode = lo - 1;
    long long bottom = missing_ ? missingCode : lo;
    // The data reader needs the code and the number of categories in an int.
    allInts = bottom >= INT_MIN && hi - bottom + 1 <= INT_MAX;
  }

  std::vector<std::uint32_t> order;
  order.reserve(n - 1);
  for (std::uint32_t id = 1; id < n; ++id) order.push_back(id);

  integer_ = allInts;
  if (integer_) {
    int missingCode = static_cast<int>(lo - 1);
    codeOfId_[0] = missingCode;
    if (missing_) codebook_.emplace_back(missingCode, "?");
    std::sort(order.begin(), order.end(),
              [&](std::uint32_t a, std::uint32_t b) { return numbers[a] < numbers[b]; });
    for (std::uint32_t id : order) {
      codeOfId_[id] = static_cast<int>(numbers[id]);
      codebook_.emplace_back(codeOfId_[id], levels_[id]);
    }
  } else {
    if (missing_) codebook_.emplace_back(0, "?");
    std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
      return naturalLess(levels_[a], levels_[b]);
    });
    int code = 0;
    for (std::uint32_t id : order) {
      codeOfId_[id] = ++code;
      codebook_.emplace_back(code, levels_[id]);
    }
  }
  release();
}

bool Coder::allNumbers() const {
  double v;
  bool fraction;
  for (std::size_t id = 1; id < levels_.size(); ++id)
    if (!parseNumber(levels_[id], v, fraction)) return false;
  return levels_.size() > 1;
}

bool Coder::allIntegers() const {
  long long v;
  for (std::size_t id = 1; id < levels_.size(); ++id)
    if (!parsePlainInt(levels_[id], v)) return false;
  return levels_.size() > 1;
}

bool Coder::anyFraction() const {
  // Every column is asked this; most hold no point at all.
  bool point = false;
  for (std::size_t id = 1; id < levels_.size() && !point; ++id)
    point = levels_[id].find('.') != std::string::npos;
  if (!point) return false;
  bool fraction = false;
  for (std::size_t id = 1; id < levels_.size(); ++id) {
    double v;
    bool f;
    if (!parseNumber(levels_[id], v, f)) return false;
    fraction = fraction || f;
  }
  return fraction;
}

std::vector<double> Coder::numbers() const {
  std::vector<double> values(levels_.size(), 0.0);
  for (std::size_t id = 1; id < levels_.size(); ++id) {
    bool fraction;
    parseNumber(levels_[id], values[id], fraction);
  }
  return values;
}

std::vector<std::pair<double, std::size_t>> Coder::valueCounts() const {
  std::vector<std::size_t> cells(levels_.size(), 0);
  for (std::uint32_t id : ids_) ++cells[id];
  std::vector<double> values = numbers();
  std::vector<std::pair<double, std::size_t>> counts;
  for (std::size_t id = 1; id < levels_.size(); ++id) counts.emplace_back(values[id], cells[id]);
  std::sort(counts.begin(), counts.end());
  // 1.5 and 1.50 are one number.
  std::vector<std::pair<double, std::size_t>> merged;
  for (const auto& c : counts) {
    if (!merged.empty() && merged.back().first == c.first)
      merged.back().second += c.second;
    else
      merged.push_back(c);
  }
  return merged;
}

void Coder::finishByValue() {
  std::size_t n = levels_.size();
  std::vector<long long> values(n, 0);
  for (std::size_t id = 1; id < n; ++id) parsePlainInt(levels_[id], values[id]);
  std::vector<std::uint32_t> order;
  for (std::uint32_t id = 1; id < n; ++id) order.push_back(id);
  std::sort(order.begin(), order.end(),
            [&](std::uint32_t a, std::uint32_t b) { return values[a] < values[b]; });
  codeOfId_.assign(n, 0);
  codebook_.clear();
  if (missing_) codebook_.emplace_back(0, "?");
  int code = 0;
  for (std::uint32_t id : order) {
    codeOfId_[id] = ++code;
    codebook_.emplace_back(code, levels_[id]);
  }
  integer_ = false;
  release();
}

void Coder::finishBins(const std::vector<double>& edges) {
  std::vector<double> values = numbers();
  double lo = values[1], hi = values[1];
  for (std::size_t id = 1; id < values.size(); ++id) {
    lo = std::min(lo, values[id]);
    hi = std::max(hi, values[id]);
  }
  codeOfId_.assign(values.size(), 0);
  for (std::size_t id = 1; id < values.size(); ++id) codeOfId_[id] = binOf(edges, values[id]);
  codebook_.clear();
  if (missing_) codebook_.emplace_back(0, "?");
  int code = 0;
  for (std::string& label : binLabels(lo, hi, edges)) codebook_.emplace_back(++code, std::move(label));
  integer_ = false;
  release();
}

void Coder::release() {
  // The hash table is no longer needed; the levels live on in the codebook.
  std::vector<std::uint64_t>().swap(slots_);
  std::vector<std::uint64_t>().swap(hashes_);
  std::vector<std::string>(1).swap(levels_);
  lastId_ = 0;
}
