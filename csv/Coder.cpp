#include "Coder.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "Binning.h"
#include "SeededHash.h"

namespace {

// The slot of a value in the level table is placed by a hash keyed per
// process (see SeededHash.h), so that levels chosen to collide cannot make
// each lookup walk the whole table; the codes never depend on it (they
// follow the sorted levels). Values of up to 16 bytes are their own key and
// are placed by a keyed mix of those bytes, cheaper than hashing the text
// for every cell; longer ones are keyed by their SipHash.
std::uint64_t processSeed() {
  static const std::uint64_t seed = seededHash("vidlo-csv level table");
  return seed;
}

inline std::uint64_t mix(std::uint64_t x) {
  x ^= x >> 32;
  x *= 0xD6E8FEB86659FD93ULL;
  x ^= x >> 32;
  x *= 0xD6E8FEB86659FD93ULL;
  x ^= x >> 32;
  return x;
}

inline Coder::Key keyOf(std::string_view s) {
  Coder::Key k;
  k.len = static_cast<std::uint32_t>(s.size());
  if (s.size() <= 16) {
    char buf[16] = {};
    if (!s.empty()) std::memcpy(buf, s.data(), s.size());
    std::memcpy(&k.a, buf, 8);
    std::memcpy(&k.b, buf + 8, 8);
  } else {
    k.a = seededHash(s);
  }
  return k;
}

// keyOf for a value whose 16 bytes from its start may all be read: the
// bytes past its end are masked off instead of copied around.
inline Coder::Key keyOfWords(std::string_view s) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  std::size_t n = s.size();
  if (n > 16) return keyOf(s);
  Coder::Key k;
  k.len = static_cast<std::uint32_t>(n);
  std::memcpy(&k.a, s.data(), 8);
  std::memcpy(&k.b, s.data() + 8, 8);
  if (n < 8) {
    k.a &= (std::uint64_t(1) << (8 * n)) - 1;  // n == 0 clears it
    k.b = 0;
  } else if (n < 16) {
    k.b &= (std::uint64_t(1) << (8 * (n - 8))) - 1;
  }
  return k;
#else
  return keyOf(s);
#endif
}

inline std::uint64_t hashOf(const Coder::Key& k, std::uint64_t seed) {
  return mix((k.a ^ seed) + mix(k.b ^ (seed >> 7) ^ k.len));
}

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

Coder::Coder(char decimal)
    : levels_(1), slots_(2), seed_(processSeed()), missing_(false), missingCount_(0),
      integer_(false), lastId_(0), decimal_(decimal), denseMark_(decimal) {}

void Coder::grow() {
  std::vector<Slot> bigger(slots_.size() * 2);
  std::size_t mask = bigger.size() - 1;
  for (const Slot& slot : slots_) {
    if (slot.id == 0) continue;
    Key key{slot.a, slot.b, slot.len};
    std::size_t k = hashOf(key, seed_) & mask;
    while (bigger[k].id != 0) k = (k + 1) & mask;
    bigger[k] = slot;
  }
  slots_.swap(bigger);
}

void Coder::reserve(std::size_t rows) {
  if (rows > ids_.capacity()) ids_.reserve(rows);
}

void Coder::useDenseTable(std::size_t limit) {
  dense_.reset(new DenseTable);
  dense_->limit = std::min<std::size_t>(limit, std::size_t(1) << 24);
}

inline long Coder::denseIndex(std::string_view value) {
  std::size_t n = value.size();
  if (!dense_ || n == 0 || n > 9) return -1;  // nine bytes: the digits fit in 32 bits
  const char* p = value.data();
  if (p[0] == '0' && n > 1 && p[1] != denseMark_) return -1;  // 007
  std::uint32_t m = 0;
  std::size_t i = 0;
  for (; i < n && isDigit(p[i]); ++i) m = m * 10 + static_cast<std::uint32_t>(p[i] - '0');
  if (i == 0) return -1;
  int scale = 0;
  if (i < n) {
    if (p[i] != denseMark_) return -1;
    std::size_t first = ++i;
    for (; i < n && isDigit(p[i]); ++i) m = m * 10 + static_cast<std::uint32_t>(p[i] - '0');
    if (i != n || i == first) return -1;
    scale = static_cast<int>(n - first);
  }
  if (m >= dense_->limit) return -1;
  // The first value that fits fixes the scale, so that no value that would
  // fit later can have been hashed before.
  if (dense_->scale < 0) dense_->scale = scale;
  return scale == dense_->scale ? static_cast<long>(m) : -1;
}

std::uint32_t Coder::denseFind(std::string_view value, std::size_t m) {
  std::vector<std::uint32_t>& ids = dense_->ids;
  if (m >= ids.size()) ids.resize(std::min(dense_->limit, std::max<std::size_t>(m + 1, 2 * ids.size())), 0);
  std::uint32_t& id = ids[m];
  if (id == 0) {
    id = static_cast<std::uint32_t>(levels_.size());
    levels_.emplace_back(value);
  }
  return id;
}

std::uint32_t Coder::find(std::string_view value, bool insert) {
  if (!value.empty() && value != "?") {
    long m = denseIndex(value);
    if (m >= 0) {
      if (insert) return denseFind(value, static_cast<std::size_t>(m));
      std::size_t at = static_cast<std::size_t>(m);
      return at < dense_->ids.size() ? dense_->ids[at] : 0;
    }
  }
  Key key = keyOf(value);
  if (!insert) {
    std::size_t mask = slots_.size() - 1;
    for (std::size_t k = hashOf(key, seed_) & mask; slots_[k].id != 0; k = (k + 1) & mask) {
      const Slot& slot = slots_[k];
      if (slot.a == key.a && slot.b == key.b && slot.len == key.len &&
          (key.len <= 16 || levels_[slot.id] == value))
        return slot.id;
    }
    return 0;
  }
  return findAt(value, key, hashOf(key, seed_) & (slots_.size() - 1));
}

std::uint32_t Coder::findAt(std::string_view value, const Key& key, std::size_t k) {
  if (lastId_ != 0 && key.a == last_.a && key.b == last_.b && key.len == last_.len &&
      (key.len <= 16 || levels_[lastId_] == value))
    return lastId_;
  std::size_t mask = slots_.size() - 1;
  for (; slots_[k].id != 0; k = (k + 1) & mask) {
    const Slot& slot = slots_[k];
    if (slot.a == key.a && slot.b == key.b && slot.len == key.len &&
        (key.len <= 16 || levels_[slot.id] == value)) {
      last_ = slot;
      return lastId_ = slot.id;
    }
  }
  std::uint32_t id = static_cast<std::uint32_t>(levels_.size());
  levels_.emplace_back(value);
  slots_[k] = Slot{key.a, key.b, key.len, id};
  last_ = slots_[k];
  lastId_ = id;
  if (++hashed_ * 2 > slots_.size()) grow();  // keep the table half empty
  return id;
}

void Coder::setDecimal(char decimal) {
  if (decimal == decimal_) return;
  decimal_ = decimal;
  numbers_.reset();  // read with the other mark
}

Coder::Marks Coder::marks() const {
  Marks m;
  double v;
  bool fraction;
  // Ids ascend, so the search for a mark ends at its first number.
  for (std::size_t id = 1; id < levels_.size() && (m.firstPoint == 0 || m.firstComma == 0); ++id) {
    const std::string& level = levels_[id];
    if (m.firstPoint == 0 && level.find('.') != std::string::npos && parseNumber(level, v, fraction, '.'))
      m.firstPoint = static_cast<std::uint32_t>(id);
    if (m.firstComma == 0 && level.find(',') != std::string::npos && parseNumber(level, v, fraction, ','))
      m.firstComma = static_cast<std::uint32_t>(id);
  }
  return m;
}

std::size_t Coder::firstRowOf(std::uint32_t id) const {
  for (std::size_t r = 0; r < ids_.size(); ++r)
    if (ids_[r] == id) return r;
  return ids_.size();
}

std::size_t Coder::numberCells(char decimal) const {
  std::vector<std::size_t> cells(levels_.size(), 0);
  for (std::uint32_t id : ids_) ++cells[id];
  std::size_t n = 0;
  double v;
  bool fraction;
  for (std::size_t id = 1; id < levels_.size(); ++id)
    if (cells[id] != 0 && parseNumber(levels_[id], v, fraction, decimal)) n += cells[id];
  return n;
}

bool Coder::hasValue(std::string_view value) const {
  return const_cast<Coder*>(this)->find(value, false) != 0;
}

void Coder::addMany(const std::string_view* values, std::size_t n, std::size_t stride,
                    const char* readableEnd) {
  // Keys and slots are worked out for a group of cells first and their
  // slots fetched ahead, so that the cache misses of a large table overlap
  // instead of following one another.
  const std::size_t kGroup = 32;
  Key keys[kGroup];
  std::size_t at[kGroup];
  long dense[kGroup];
  std::size_t base = ids_.size();
  ids_.resize(base + n);
  for (std::size_t start = 0; start < n; start += kGroup) {
    std::size_t count = std::min(kGroup, n - start);
    std::uint32_t* out = ids_.data() + base + start;
    std::size_t mask = slots_.size() - 1;
    for (std::size_t i = 0; i < count; ++i) {
      std::string_view v = values[(start + i) * stride];
      dense[i] = denseIndex(v);
      if (dense[i] >= 0) {
        if (static_cast<std::size_t>(dense[i]) < dense_->ids.size())
          __builtin_prefetch(&dense_->ids[dense[i]]);
        continue;
      }
      bool whole = readableEnd != nullptr && readableEnd - v.data() >= 16;
      keys[i] = whole ? keyOfWords(v) : keyOf(v);
      at[i] = hashOf(keys[i], seed_) & mask;
      __builtin_prefetch(&slots_[at[i]]);
    }
    for (std::size_t i = 0; i < count; ++i) {
      std::string_view v = values[(start + i) * stride];
      if (v.empty() || v == "?") {
        missing_ = true;
        ++missingCount_;
        out[i] = 0;
        continue;
      }
      if (dense[i] >= 0) {
        out[i] = denseFind(v, static_cast<std::size_t>(dense[i]));
        continue;
      }
      // A value added within this group may have grown the table.
      if (slots_.size() - 1 != mask) {
        out[i] = find(v, true);
        continue;
      }
      out[i] = findAt(v, keys[i], at[i]);
    }
  }
}

void Coder::add(std::string_view value) {
  if (value.empty() || value == "?") {
    missing_ = true;
    ++missingCount_;
    ids_.push_back(0);
    return;
  }
  ids_.push_back(find(value, true));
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

const Coder::NumberCache& Coder::readNumbers() const {
  // The summary, the header check and the binning each ask about the
  // numbers of a column; reading a level once keeps that to one parse.
  if (!numbers_) numbers_.reset(new NumberCache);
  NumberCache& cache = *numbers_;
  if (cache.numberOf.empty()) cache.numberOf.push_back(0.0);  // the missing id
  for (std::size_t id = cache.numberOf.size(); id < levels_.size(); ++id) {
    double v = 0.0;
    bool fraction = false;
    if (!parseNumber(levels_[id], v, fraction, decimal_)) {
      v = 0.0;
      cache.nonNumbers.push_back(static_cast<std::uint32_t>(id));
    } else if (fraction) {
      ++cache.fractions;
    }
    cache.numberOf.push_back(v);
  }
  return cache;
}

void Coder::forgetFewNumbers() const {
  if (levels_.size() <= 8) numbers_.reset();
}

bool Coder::allNumbers() const {
  bool all = readNumbers().nonNumbers.empty() && levels_.size() > 1;
  forgetFewNumbers();
  return all;
}

bool Coder::allIntegers() const {
  long long v;
  for (std::size_t id = 1; id < levels_.size(); ++id)
    if (!parsePlainInt(levels_[id], v)) return false;
  return levels_.size() > 1;
}

bool Coder::anyFraction() const {
  bool any = readNumbers().fractions > 0 && allNumbers();
  forgetFewNumbers();
  return any;
}

const std::vector<double>& Coder::numbers() const {
  return readNumbers().numberOf;
}

std::vector<std::pair<double, std::size_t>> Coder::valueCounts() const {
  std::vector<std::size_t> cells(levels_.size(), 0);
  for (std::uint32_t id : ids_) ++cells[id];
  const std::vector<double>& values = numbers();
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

long long Coder::span() const {
  long long lo = LLONG_MAX, hi = LLONG_MIN, v = 0;
  for (std::size_t id = 1; id < levels_.size(); ++id) {
    parsePlainInt(levels_[id], v);
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  }
  return levels_.size() > 1 ? hi - lo + 1 : 0;
}

bool Coder::noNumbers() const {
  bool none = readNumbers().nonNumbers.size() == distinctValues();
  forgetFewNumbers();
  return none;
}

std::string Coder::firstNonNumber() const {
  const NumberCache& cache = readNumbers();  // ids follow first appearance
  std::string first = cache.nonNumbers.empty() ? std::string() : levels_[cache.nonNumbers.front()];
  forgetFewNumbers();
  return first;
}

std::vector<std::uint32_t> Coder::classOfIds(std::size_t& classes) const {
  // The codes that occur, in ascending order, are the classes 0, 1, ...
  std::vector<char> seen(codeOfId_.size(), 0);
  for (std::uint32_t id : ids_) seen[id] = 1;
  std::vector<int> codes;
  for (std::size_t id = 1; id < codeOfId_.size(); ++id)
    if (seen[id]) codes.push_back(codeOfId_[id]);
  std::sort(codes.begin(), codes.end());
  codes.erase(std::unique(codes.begin(), codes.end()), codes.end());
  std::vector<std::uint32_t> classOf(codeOfId_.size(), 0);
  for (std::size_t id = 1; id < codeOfId_.size(); ++id)
    classOf[id] = static_cast<std::uint32_t>(std::lower_bound(codes.begin(), codes.end(), codeOfId_[id]) -
                                             codes.begin());
  classes = codes.size();
  return classOf;
}

std::size_t Coder::classCount() const {
  std::size_t classes = 0;
  classOfIds(classes);
  return classes;
}

std::vector<std::pair<double, std::uint32_t>> Coder::pairsWith(const Coder& target,
                                                               std::size_t& classes) const {
  const std::vector<double>& values = numbers();
  const std::vector<std::uint32_t> classOf = target.classOfIds(classes);
  std::vector<std::pair<double, std::uint32_t>> pairs;
  pairs.reserve(ids_.size());
  for (std::size_t r = 0; r < ids_.size() && r < target.ids_.size(); ++r)
    if (ids_[r] != 0 && target.ids_[r] != 0) pairs.emplace_back(values[ids_[r]], classOf[target.ids_[r]]);
  return pairs;
}

void Coder::finishByValue() {
  std::size_t n = levels_.size();
  bool byNumber = allNumbers();
  std::vector<double> values = byNumber ? numbers() : std::vector<double>(n, 0.0);  // a copy: see release
  std::vector<std::uint32_t> order;
  for (std::uint32_t id = 1; id < n; ++id) order.push_back(id);
  // 1.5 and 1.50 tie as numbers; natural order keeps the order total.
  std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
    if (values[a] != values[b]) return values[a] < values[b];
    return naturalLess(levels_[a], levels_[b]);
  });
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

void Coder::finishBins(const std::vector<double>& edges, const std::vector<std::string>& edgeTexts) {
  const std::vector<double>& values = numbers();  // valid until release() below
  std::vector<double> distinct;
  distinct.reserve(values.size());
  for (std::size_t id = 1; id < values.size(); ++id) distinct.push_back(values[id]);
  std::sort(distinct.begin(), distinct.end());
  distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
  codeOfId_.assign(values.size(), 0);
  for (std::size_t id = 1; id < values.size(); ++id) codeOfId_[id] = binOf(edges, values[id]);
  codebook_.clear();
  if (missing_) codebook_.emplace_back(0, "?");
  int code = 0;
  for (std::string& label : binLabels(distinct, edges, edgeTexts)) codebook_.emplace_back(++code, std::move(label));
  integer_ = false;
  release();
}

void Coder::release() {
  // The hash table is no longer needed; the levels live on in the codebook.
  std::vector<Slot>().swap(slots_);
  std::vector<std::string>().swap(levels_);  // distinctValues() now counts codeOfId_
  numbers_.reset();
  dense_.reset();
  lastId_ = 0;
}

void Coder::relabel(const std::unordered_map<std::string, std::string>& labels) {
  for (std::size_t i = missingCount_ != 0 ? 1 : 0; i < codebook_.size(); ++i) {
    auto it = labels.find(codebook_[i].second);
    if (it != labels.end()) codebook_[i].second = it->second;
  }
}
