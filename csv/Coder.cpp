/*
 * Turns the cells of one text column into small ids in order of first appearance, then into int
 * codes with a codebook of labels. add and addMany collect the cells, one of finish, finishByValue
 * or finishBins sorts or bins the distinct levels, and code, codebookLine and relabel work on the
 * outcome. A column starts compact, inside the object plus at most one malloc block, and makeFull
 * moves it to a Full with vectors and hash tables once it no longer fits. In both forms id 0 is
 * the missing cell, empty or "?". Finishing a full column drops its level texts, so questions
 * about levels and numbers come before that.
 */
#include "Coder.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>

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
  // A function-local static is initialised once even if several threads arrive together. The seed
  // has to stay the same from then on, because a lookup finds a slot only with the seed that
  // placed it.
  static const std::uint64_t seed = seededHash("vidlo-csv level table");
  return seed;
}

// Each step can be undone (a shift folded in, an odd multiplier), so two different inputs never
// give the same result. The shifts bring the high bits down to the low ones, which are the bits
// the tables' masks keep.
inline std::uint64_t mix(std::uint64_t x) {
  x ^= x >> 32;
  x *= 0xD6E8FEB86659FD93ULL;
  x ^= x >> 32;
  x *= 0xD6E8FEB86659FD93ULL;
  x ^= x >> 32;
  return x;
}

// The zero padding gives equal short texts equal words, and len tells a text from the same text
// followed by zero bytes. Up to 16 bytes, equal keys therefore mean equal values; beyond that they
// only suggest it, and the finders compare the text too.
inline Coder::Key keyOf(std::string_view s) {
  Coder::Key k;
  k.len = static_cast<std::uint32_t>(s.size());
  if (s.size() <= 16) {
    char buf[16] = {};
    // An empty view may hold a null pointer, which memcpy must not be given even for zero bytes.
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
  // In little-endian order the first byte of the text is the lowest of the word, so keeping the
  // low 8 * n bits keeps the first n bytes. The result must equal that of keyOf bit for bit, since
  // both look in the same table.
  std::size_t n = s.size();
  if (n > 16) return keyOf(s);
  Coder::Key k;
  k.len = static_cast<std::uint32_t>(n);
  std::memcpy(&k.a, s.data(), 8);
  std::memcpy(&k.b, s.data() + 8, 8);
  // With n = 3 the mask is 0xFFFFFF and b is cleared; with n = 11 a stays whole and b keeps its
  // low 24 bits. n = 8 must not come in here, as a shift by 64 is undefined; the second branch
  // then clears b with a shift by 0.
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

// b and the length are mixed before a is added, so swapping the two words changes the hash.
// Callers cut the result with size - 1, which is why every table size is a power of two.
inline std::uint64_t hashOf(const Coder::Key& k, std::uint64_t seed) {
  return mix((k.a ^ seed) + mix(k.b ^ (seed >> 7) ^ k.len));
}

bool isDigit(char ch) { return ch >= '0' && ch <= '9'; }

}  // namespace

// Orders texts so that runs of digits compare as numbers of any length: "a9" comes before "a10".
// Only identical texts tie, which gives the sorts one fixed outcome.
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
      // Without leading zeros the longer run is the larger number, 10 over 9, so no run has to be
      // converted and none can overflow. Runs of equal length compare digit by digit.
      if (xl != yl) return xl < yl;
      int c = std::memcmp(x.data() + is, y.data() + js, xl);
      if (c != 0) return c < 0;
      i = ie;
      j = je;
      continue;
    }
    // Plain char may be signed; as unsigned, bytes above 127 sort after ASCII on every platform.
    unsigned char a = static_cast<unsigned char>(x[i]);
    unsigned char b = static_cast<unsigned char>(y[j]);
    if (a != b) return a < b;
    ++i;
    ++j;
  }
  // When one text runs out first it is the smaller. When both end together they differ at most in
  // leading zeros, and the plain comparison decides: "a07" before "a7".
  if ((i < x.size()) != (j < y.size())) return j < y.size();
  return x < y;
}

// Accepts just the one usual spelling of an int, so two different levels can never parse to the
// same number. value is left untouched on failure.
bool parsePlainInt(std::string_view s, long long& value) {
  std::size_t i = 0;
  bool negative = false;
  if (i < s.size() && s[i] == '-') {
    negative = true;
    ++i;
  }
  std::size_t digits = s.size() - i;
  // Ten digits are enough for 2147483647, and even 9999999999 fits a long long, so the loop below
  // cannot overflow.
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

// The empty level takes id 0, the missing cell. Real values start at id 1, and an id is the
// position of its text in levels.
Coder::Full::Full(char mark) : denseMark(mark) { levels.push(std::string_view()); }

// Makes room for n more bytes of level text, at least doubling so that many small additions stay
// cheap. Offsets are 32 bits wide, hence the limit on the total. The bytes move to a new block, so
// pointers into the old one end here.
void Coder::Levels::makeRoom(std::size_t n) {
  if (n > UINT32_MAX - used) throw std::bad_alloc();
  std::size_t bigger = std::max<std::size_t>({2 * room, used + n, 16});
  std::unique_ptr<char[]> grown(new char[bigger]);
  if (used != 0) std::memcpy(grown.get(), bytes.get(), used);
  bytes.swap(grown);
  room = bigger;
}

// Moves the level ends into 16-bit entries. assign converts without a check, so the caller must
// know that they fit; makeFull calls this while there is only the empty level.
void Coder::Levels::narrowEnds() {
  if (narrow()) return;
  shortEnds.assign(ends.begin(), ends.end());  // level 0 at least
  std::vector<std::uint32_t>().swap(ends);
}

// Goes back to 32-bit ends. Swapping with an empty vector gives the old memory back, which clear()
// would not.
void Coder::Levels::widenEnds() {
  if (!narrow()) return;
  ends.assign(shortEnds.begin(), shortEnds.end());
  std::vector<std::uint16_t>().swap(shortEnds);
}

Coder::Coder(char decimal) : fewText_(), fewEnds_(), fewIds_(), decimal_(decimal) {}

// The assignment begins with clear(), which reads mode_ and heap_, so both need valid initial
// values before this body runs.
Coder::Coder(Coder&& other) noexcept { *this = std::move(other); }

Coder& Coder::operator=(Coder&& other) noexcept {
  if (this == &other) return *this;
  // Has to come before mode_ is overwritten, as the old mode says how the old heap_ is freed.
  clear();
  heap_ = other.heap_;
  std::memcpy(fewText_, other.fewText_, sizeof fewText_);
  std::memcpy(fewEnds_, other.fewEnds_, sizeof fewEnds_);
  std::memcpy(fewIds_, other.fewIds_, sizeof fewIds_);
  fewRows_ = other.fewRows_;
  fewLevels_ = other.fewLevels_;
  fewMissing_ = other.fewMissing_;
  mode_ = other.mode_;
  decimal_ = other.decimal_;
  fewRanks_ = other.fewRanks_;
  other.heap_ = nullptr;  // left an empty compact column
  other.mode_ = kOpen;
  other.fewRows_ = other.fewLevels_ = other.fewMissing_ = 0;
  return *this;
}

// heap_ is a Full made with new in mode kFull and a malloc block, or null, otherwise; mixing the
// two ways of freeing would be undefined. mode_ is not changed, so callers set heap_ and mode_
// anew right after.
void Coder::clear() {
  if (mode_ == kFull)
    delete static_cast<Full*>(heap_);
  else
    std::free(heap_);
  heap_ = nullptr;
}

// A very wide table holds a million coders: the compact form is laid out to
// keep one at 40 bytes where a pointer takes 8.
static_assert(sizeof(void*) != 8 || sizeof(Coder) == 40, "a coder of a compact column is 40 bytes");

// Returns the Full of the column, building it from the compact form if needed. Ids, missing count
// and, once finished, codes and codebook carry over unchanged. With tall the column gets wide ids
// and slots at once; otherwise an open column starts with byte ids and the small table.
Coder::Full& Coder::makeFull(bool tall) {
  if (Full* f = full()) return *f;
  // Owned here until the compact block is cleared at the end, so an allocation that throws on the
  // way leaves the column as it was.
  std::unique_ptr<Full> made(new Full(decimal_));
  Full& f = *made;
  f.missingCount = fewMissing_;
  f.byteIds = !tall && mode_ == kOpen;
  if (f.byteIds) {
    f.smallIds.reserve(fewRows_);
    for (std::size_t r = 0; r < fewRows_; ++r) f.smallIds.push_back(static_cast<std::uint8_t>(fewId(r)));
  } else {
    f.ids.reserve(fewRows_);
    for (std::size_t r = 0; r < fewRows_; ++r) f.ids.push_back(fewId(r));
  }
  if (mode_ == kOpen) {
    // Room for twice the levels so far from the start: a column that left
    // the compact form by the length of its values often has but a few
    // more, and growing the tables step by step would leave the steps as
    // holes among a wide table's coders.
    std::size_t expected = 2 * (fewLevels_ + 1u);
    if (!tall) f.levels.narrowEnds();  // the level 0 only, so far
    f.levels.reserve(expected + 1);
    if (fewTextBytes() != 0) f.levels.makeRoom(2 * fewTextBytes());
    // The size is a power of two of at least twice the expected levels. Five levels so far give
    // expected = 12 and 32 slots, so the early additions cause no growth.
    std::size_t slots = 2;
    while (slots < 2 * expected) slots *= 2;
    if (tall)
      f.slots.resize(slots);
    else
      f.small.resize(slots);  // byteIds too
    // The levels in id order are found anew, so each keeps its id.
    for (std::uint32_t id = 1; id <= fewLevels_; ++id) f.find(fewLevel(id), true);
  } else {
    // Finished: what a full column keeps after its finish call.
    f.codeOfId.resize(fewLevels_ + 1u);
    for (std::uint32_t id = 0; id <= fewLevels_; ++id) f.codeOfId[id] = fewCodeOf(id);
    // mode_ is still the compact one here, so codebook() reads the compact fields and not the Full
    // being built.
    f.codebook = codebook();
    f.integer = mode_ == kIntegers;
    f.levels.drop();
  }
  clear();
  heap_ = made.release();
  mode_ = kFull;
  return f;
}

// Levels lie end to end without separators, and fewEnds_[id - 1] is where level id stops. "ab" and
// "c" have the ends 2 and 3, so level 2 begins at 2 and is one byte long. Id 0 has no entry and
// must not be asked for.
std::string_view Coder::fewLevel(std::uint32_t id) const {
  std::size_t begin = id > 1 ? fewEnds_[id - 2] : 0;
  return std::string_view(fewTextData() + begin, fewEnds_[id - 1] - begin);
}

// After finishBins fewEnds_ describes the bin labels instead, counted from 0. Their text follows
// the ids in the heap block even when it is short, never in fewText_.
std::string_view Coder::fewLabel(std::size_t i) const {
  std::size_t begin = i > 0 ? fewEnds_[i - 1] : 0;
  const char* text = static_cast<const char*>(heap_) + idBytes(fewRows_);
  return std::string_view(text + begin, fewEnds_[i] - begin);
}

// A plain walk over the few levels. 0 means not found; missing cells are never stored as levels,
// so looking for one gives 0 as well.
std::uint32_t Coder::fewFind(std::string_view value) const {
  std::size_t begin = 0;
  const char* text = fewTextData();
  for (std::uint32_t id = 1; id <= fewLevels_; ++id) {
    std::size_t end = fewEnds_[id - 1];
    if (end - begin == value.size() && std::memcmp(text + begin, value.data(), value.size()) == 0)
      return id;
    begin = end;
  }
  return 0;
}

// Two ids share a byte: row 4 is the low half of byte 2 and row 5 the high half. An even row
// overwrites the whole byte, so rows must be set in ascending order. fewRows_ must already count
// the row, because it decides whether the ids are in the object or in the block.
void Coder::setFewId(std::size_t r, std::uint32_t id) {
  std::uint8_t* bytes = idBytes(fewRows_) != 0 ? static_cast<std::uint8_t*>(heap_) : fewIds_;
  std::uint8_t& pair = bytes[r >> 1];
  if (r & 1)
    pair = static_cast<std::uint8_t>((pair & 15u) | (id << 4));
  else
    pair = static_cast<std::uint8_t>(id);  // the odd row after it sets the high half
}

// Resizes the heap block to hold the ids for the given rows, then textInBlock bytes of level text;
// a part that fits in the object takes no room. The old layout is derived from fewRows_ and the
// level ends, so call this before changing them. If realloc fails, the old block is still in
// place.
void Coder::fewLayout(std::size_t rows, std::size_t textInBlock) {
  const std::size_t oldIds = idBytes(fewRows_), newIds = idBytes(rows);
  const std::size_t oldText = mode_ == kOpen && fewTextBytes() > kFewBytes ? fewTextBytes() : 0;
  const std::size_t size = newIds + textInBlock;
  if (size == oldIds + oldText) return;
  if (size == 0) {
    std::free(heap_);
    heap_ = nullptr;
    return;
  }
  void* grown = std::realloc(heap_, size);
  if (grown == nullptr) throw std::bad_alloc();
  heap_ = grown;
  std::uint8_t* block = static_cast<std::uint8_t*>(grown);
  // The levels' bytes follow the ids, which only ever take more room.
  if (oldText != 0 && newIds != oldIds) std::memmove(block + newIds, block + oldIds, oldText);
  // Until now the ids were in the object. From this row count on they are read from the block, so
  // the first ones must be copied there.
  if (oldIds == 0 && newIds != 0) std::memcpy(block, fewIds_, sizeof fewIds_);
  // Likewise for the level text on first outgrowing fewText_. Only the levels so far are copied;
  // fewAdd appends the new one.
  if (mode_ == kOpen && oldText == 0 && textInBlock != 0) std::memcpy(block + newIds, fewText_, fewTextBytes());
}

// Returns false when the rows, levels or text bytes run out. These checks all come before the
// first change, so the caller can convert the column and add the same cell again.
bool Coder::fewAdd(std::string_view value) {
  if (fewRows_ == kFewRows) return false;
  std::uint32_t id = 0;
  const bool missing = value.empty() || value == "?";
  if (!missing) id = fewFind(value);
  const std::size_t used = fewTextBytes();
  std::size_t text = used;
  if (!missing && id == 0) {
    if (fewLevels_ == kFewLevels || value.size() > kFewText - used) return false;
    text += value.size();
  }
  // The block holds the ids beyond the first rows and the levels' bytes
  // beyond what the object holds.
  const std::size_t rows = fewRows_ + 1u;
  // Has to run while fewRows_ and fewEnds_ still describe the old block. If it throws, no count
  // has changed yet.
  fewLayout(rows, text > kFewBytes ? text : 0);
  if (missing) {
    ++fewMissing_;
  } else if (id == 0) {
    char* at = text > kFewBytes ? static_cast<char*>(heap_) + idBytes(rows) : fewText_;
    std::memcpy(at + used, value.data(), value.size());
    fewEnds_[fewLevels_++] = static_cast<std::uint8_t>(text);
    id = fewLevels_;
  }
  fewRows_ = static_cast<std::uint8_t>(rows);
  setFewId(rows - 1, id);
  return true;
}

// order[j] is the id with rank j, and each id has four bits at 4 * (id - 1). The order 2, 3, 1
// gives id 1 rank 2, id 2 rank 0 and id 3 rank 1, stored as 0x102.
void Coder::setRanks(const std::uint32_t* order, std::size_t n) {
  fewRanks_ = 0;
  for (std::size_t j = 0; j < n; ++j) fewRanks_ |= static_cast<std::uint32_t>(j) << (4 * (order[j] - 1));
}

long long Coder::fewLowest() const {
  long long lo = LLONG_MAX, v = 0;
  for (std::uint32_t id = 1; id <= fewLevels_; ++id)
    if (parsePlainInt(fewLevel(id), v)) lo = std::min(lo, v);
  return lo;
}

// In kIntegers a level is its own code and a missing cell gets one less than the lowest: levels 5
// and 3 keep 5 and 3, missing is 2. In the other modes codes count from 1 and missing is 0.
int Coder::fewCodeOf(std::uint32_t id) const {
  // Ranked and binned: the rank is the code less one.
  if (mode_ == kIntegers) {
    long long v = 0;
    if (id == 0) return static_cast<int>(fewLowest() - 1);
    parsePlainInt(fewLevel(id), v);
    return static_cast<int>(v);
  }
  return id == 0 ? 0 : static_cast<int>(fewRank(id)) + 1;
}

// Doubles the table and places every slot again, since the longer mask changes where they start.
// The key is kept in the slot, so no level text is read, and ids do not change.
void Coder::Full::grow() {
  std::vector<Slot> bigger(slots.size() * 2);
  std::size_t mask = bigger.size() - 1;
  for (const Slot& slot : slots) {
    if (slot.id == 0) continue;
    Key key{slot.a, slot.b, slot.len};
    std::size_t k = hashOf(key, processSeed()) & mask;
    while (bigger[k].id != 0) k = (k + 1) & mask;
    bigger[k] = slot;
  }
  slots.swap(bigger);
}

void Coder::reserve(std::size_t rows) {
  // A hint of no more rows than the compact form holds keeps the column
  // compact (a wide table's first row tells little of its length anyway).
  if (!full() && rows <= kFewRows) return;
  Full& f = makeFull();
  // A finished column has dropped its levels, so it has nothing to hash and gets no table back,
  // just wider ids.
  if (rows > kFewRows && f.slots.empty() && !f.levels.empty()) f.useSlots();
  if (rows > kFewRows) f.widenIds();
  if (f.byteIds) {
    if (rows > f.smallIds.capacity()) f.smallIds.reserve(rows);
  } else if (rows > f.ids.capacity()) {
    f.ids.reserve(rows);
  }
}

// Sets up a table indexed by the digits of a number, which spares such values the hashing. Levels
// already hashed are not moved into it, so call this before adding cells, or a repeated value
// would get a second id. The cap of 2^24 entries keeps the table within 64 MB.
void Coder::useDenseTable(std::size_t limit) {
  Full& f = makeFull();
  if (f.slots.empty()) f.useSlots();
  f.dense.reset(new DenseTable);
  f.dense->limit = std::min<std::size_t>(limit, std::size_t(1) << 24);
}

// Gives the digits of a plain number without its mark as an index, or -1 for a value that has to
// be hashed. At scale 2, "1.25" is 125 while "12.5" has scale 1 and gives -1; without the fixed
// scale the two would share an entry. Different texts must never get the same index, hence the
// strict spelling.
inline long Coder::Full::denseIndex(std::string_view value) {
  std::size_t n = value.size();
  if (!dense || n == 0 || n > 9) return -1;  // nine bytes: the digits fit in 32 bits
  const char* p = value.data();
  // "07" would share index 7 with "7", so a leading zero passes only alone or right before the
  // mark, as in "0.5".
  if (p[0] == '0' && n > 1 && p[1] != denseMark) return -1;  // 007
  std::uint32_t m = 0;
  std::size_t i = 0;
  for (; i < n && isDigit(p[i]); ++i) m = m * 10 + static_cast<std::uint32_t>(p[i] - '0');
  // No digit before the mark: a sign, a letter or ".5", which would otherwise share an index with
  // "0.5".
  if (i == 0) return -1;
  int scale = 0;
  if (i < n) {
    if (p[i] != denseMark) return -1;
    std::size_t first = ++i;
    for (; i < n && isDigit(p[i]); ++i) m = m * 10 + static_cast<std::uint32_t>(p[i] - '0');
    if (i != n || i == first) return -1;
    scale = static_cast<int>(n - first);
  }
  if (m >= dense->limit) return -1;
  // The first value that fits fixes the scale, so that no value that would
  // fit later can have been hashed before.
  if (dense->scale < 0) dense->scale = scale;
  return scale == dense->scale ? static_cast<long>(m) : -1;
}

// m comes from denseIndex and is below the limit, so capping the new size still leaves room for
// it. An entry of 0 means not seen yet. New ids are taken from levels.size(), as in the hash
// tables, so all of them number the levels in one sequence.
std::uint32_t Coder::Full::denseFind(std::string_view value, std::size_t m) {
  std::vector<std::uint32_t>& table = dense->ids;
  if (m >= table.size()) table.resize(std::min(dense->limit, std::max<std::size_t>(m + 1, 2 * table.size())), 0);
  std::uint32_t& id = table[m];
  if (id == 0) {
    id = static_cast<std::uint32_t>(levels.size());
    levels.push(value);
  }
  return id;
}

// Looks in the dense table when the value has an index there, else in the slots or, while there
// are none, in the small table. 0 means not found. Callers that insert sort out missing cells
// first, as those would otherwise become levels.
std::uint32_t Coder::Full::find(std::string_view value, bool insert) {
  if (!value.empty() && value != "?") {
    long m = denseIndex(value);
    if (m >= 0) {
      if (insert) return denseFind(value, static_cast<std::size_t>(m));
      std::size_t at = static_cast<std::size_t>(m);
      return at < dense->ids.size() ? dense->ids[at] : 0;
    }
  }
  if (slots.empty()) return findSmall(value, insert);
  Key key = keyOf(value);
  if (!insert) {
    // The search can stop at the first empty slot because slots are never removed one by one, and
    // with the table at most half full there is always one to stop at.
    std::size_t mask = slots.size() - 1;
    for (std::size_t k = hashOf(key, processSeed()) & mask; slots[k].id != 0; k = (k + 1) & mask) {
      const Slot& slot = slots[k];
      if (slot.a == key.a && slot.b == key.b && slot.len == key.len &&
          (key.len <= 16 || levels[slot.id] == value))
        return slot.id;
    }
    return 0;
  }
  return findAt(value, key, hashOf(key, processSeed()) & (slots.size() - 1));
}

// k must be the start slot for the present table size. The last value found is tried first, so a
// run of equal cells costs one key comparison each.
std::uint32_t Coder::Full::findAt(std::string_view value, const Key& key, std::size_t k) {
  if (lastId != 0 && key.a == last.a && key.b == last.b && key.len == last.len &&
      (key.len <= 16 || levels[lastId] == value))
    return lastId;
  std::size_t mask = slots.size() - 1;
  for (; slots[k].id != 0; k = (k + 1) & mask) {
    const Slot& slot = slots[k];
    if (slot.a == key.a && slot.b == key.b && slot.len == key.len &&
        (key.len <= 16 || levels[slot.id] == value)) {
      last = slot;
      return lastId = slot.id;
    }
  }
  std::uint32_t id = static_cast<std::uint32_t>(levels.size());
  levels.push(value);
  // Must be stored before grow(), which moves the slots and makes k meaningless. With 16 slots the
  // ninth value triggers it, as 18 > 16.
  slots[k] = Slot{key.a, key.b, key.len, id};
  last = slots[k];
  lastId = id;
  if (++hashed * 2 > slots.size()) grow();  // keep the table half empty
  return id;
}

// The small table holds one-byte ids and no keys, so each probe compares the text in levels, and
// growing works the keys out again.
std::uint32_t Coder::Full::findSmall(std::string_view value, bool insert) {
  std::size_t mask = small.size() - 1;
  std::size_t k = hashOf(keyOf(value), processSeed()) & mask;
  for (; small[k] != 0; k = (k + 1) & mask)
    if (levels[small[k]] == value) return small[k];
  if (!insert) return 0;
  std::uint32_t id = static_cast<std::uint32_t>(levels.size());
  levels.push(value);
  // Id 256 no longer fits a byte. The value is already in levels, and useSlots places each level
  // from id 1 on, so nothing is left to insert.
  if (id > 255) {
    useSlots();
    return id;
  }
  small[k] = static_cast<std::uint8_t>(id);
  if (++hashed * 2 > small.size()) {
    // Twice the room, every id placed anew.
    std::vector<std::uint8_t> bigger(small.size() * 2, 0);
    mask = bigger.size() - 1;
    for (std::uint8_t held : small) {
      if (held == 0) continue;
      std::size_t at = hashOf(keyOf(levels[held]), processSeed()) & mask;
      while (bigger[at] != 0) at = (at + 1) & mask;
      bigger[at] = held;
    }
    small.swap(bigger);
  }
  return id;
}

// Replaces the small table by full slots, built from levels so that every id stays as it was. The
// size is at least twice the level count, which leaves room before the next growth.
void Coder::Full::useSlots() {
  std::size_t n = 2;
  while (n < 2 * levels.size()) n *= 2;
  std::vector<std::uint8_t>().swap(small);
  slots.assign(n, Slot());
  hashed = 0;
  const std::size_t mask = n - 1;
  for (std::uint32_t id = 1; id < levels.size(); ++id) {
    Key key = keyOf(levels[id]);
    std::size_t k = hashOf(key, processSeed()) & mask;
    while (slots[k].id != 0) k = (k + 1) & mask;
    slots[k] = Slot{key.a, key.b, key.len, id};
    ++hashed;
  }
  // Forgets the last value found, so that findAt starts from the new table alone.
  lastId = 0;
  // addMany writes straight into ids as soon as there are slots, so byte ids must not remain
  // beside them.
  widenIds();
}

void Coder::Full::widenIds() {
  if (!byteIds) return;
  ids.assign(smallIds.begin(), smallIds.end());
  std::vector<std::uint8_t>().swap(smallIds);
  byteIds = false;
}

// Keeps one-byte ids as long as the row count and the id allow it, then switches to wide ones. The
// row is added after the switch, so the order of rows holds.
void Coder::Full::pushId(std::uint32_t id) {
  if (!byteIds) {
    ids.push_back(id);
    return;
  }
  // Past kFewRows rows the ids go into a vector of their own (see cellIds).
  if (smallIds.size() < kFewRows && id <= 255) {
    smallIds.push_back(static_cast<std::uint8_t>(id));
    return;
  }
  widenIds();
  ids.push_back(id);
}

void Coder::setDecimal(char decimal) {
  if (decimal == decimal_) return;
  decimal_ = decimal;
  if (full()) full()->numbers.reset();  // read with the other mark
}

// Counts id 0 too, so loops over the real values run from 1 to below this number.
std::size_t Coder::levelCount() const { return full() ? full()->levels.size() : fewLevels_ + 1u; }

std::string_view Coder::level(std::uint32_t id) const {
  return full() ? std::string_view(full()->levels[id]) : fewLevel(id);
}

std::size_t Coder::distinctValues() const {
  if (!full()) return fewLevels_;
  if (!full()->levels.empty()) return full()->levels.size() - 1;
  // codeOfId has an entry for every id, the missing one included, hence the one less.
  return full()->codeOfId.empty() ? 0 : full()->codeOfId.size() - 1;
}

// Finds the first value that reads as a number with a point and the first with a comma, as ids; 0
// means none. The text must contain the mark, since a whole number tells nothing about it.
Coder::Marks Coder::marks() const {
  Marks m;
  double v;
  bool fraction;
  // Ids ascend, so the search for a mark ends at its first number.
  const std::size_t n = levelCount();
  for (std::size_t id = 1; id < n && (m.firstPoint == 0 || m.firstComma == 0); ++id) {
    std::string_view text = level(static_cast<std::uint32_t>(id));
    if (m.firstPoint == 0 && text.find('.') != std::string_view::npos && parseNumber(text, v, fraction, '.'))
      m.firstPoint = static_cast<std::uint32_t>(id);
    if (m.firstComma == 0 && text.find(',') != std::string_view::npos && parseNumber(text, v, fraction, ','))
      m.firstComma = static_cast<std::uint32_t>(id);
  }
  return m;
}

std::size_t Coder::firstRowOf(std::uint32_t id) const {
  const std::size_t n = rows();
  for (std::size_t r = 0; r < n; ++r)
    if (idOfRow(r) == id) return r;
  return n;
}

std::vector<std::size_t> Coder::cellsPerId() const {
  std::vector<std::size_t> cells(levelCount(), 0);
  if (full() && !full()->byteIds) {
    for (std::uint32_t id : full()->ids) ++cells[id];
  } else {
    const std::size_t n = rows();
    for (std::size_t r = 0; r < n; ++r) ++cells[idOfRow(r)];
  }
  return cells;
}

// Counts cells, not distinct values. The mark is the one passed in; decimal_ and the cached
// numbers are not used.
std::size_t Coder::numberCells(char decimal) const {
  std::vector<std::size_t> cells = cellsPerId();
  std::size_t n = 0;
  double v;
  bool fraction;
  for (std::size_t id = 1; id < cells.size(); ++id)
    if (cells[id] != 0 && parseNumber(level(static_cast<std::uint32_t>(id)), v, fraction, decimal)) n += cells[id];
  return n;
}

// A full column must not be finished yet, as release empties the tables searched here.
bool Coder::hasValue(std::string_view value) const {
  return full() ? full()->find(value, false) != 0 : fewFind(value) != 0;
}

// Has the same effect as add on each cell in turn, where cell i is values[i * stride].
// readableEnd, if not null, is the end of the memory that may be read around the values. Ids are
// handed out in the second pass only, in row order, so they still follow first appearance.
void Coder::addMany(const std::string_view* values, std::size_t n, std::size_t stride,
                    const char* readableEnd) {
  // A compact column takes its cells one by one until one does not fit.
  std::size_t first = 0;
  for (; first < n && !full(); ++first) add(values[first * stride]);
  if (first == n) return;
  values += first * stride;
  n -= first;
  Full& f = *full();
  if (f.slots.empty()) {
    // A short column (see Full::small): cell by cell.
    for (std::size_t i = 0; i < n; ++i) add(values[i * stride]);
    return;
  }
  // Keys and slots are worked out for a group of cells first and their
  // slots fetched ahead, so that the cache misses of a large table overlap
  // instead of following one another.
  const std::size_t kGroup = 32;
  Key keys[kGroup];
  std::size_t at[kGroup];
  long dense[kGroup];
  const std::uint64_t seed = processSeed();
  // Room for all new rows is made once, so the out pointers below stay valid while levels and
  // slots grow.
  std::size_t base = f.ids.size();
  f.ids.resize(base + n);
  for (std::size_t start = 0; start < n; start += kGroup) {
    std::size_t count = std::min(kGroup, n - start);
    std::uint32_t* out = f.ids.data() + base + start;
    std::size_t mask = f.slots.size() - 1;
    for (std::size_t i = 0; i < count; ++i) {
      std::string_view v = values[(start + i) * stride];
      dense[i] = f.denseIndex(v);
      if (dense[i] >= 0) {
        if (static_cast<std::size_t>(dense[i]) < f.dense->ids.size())
          __builtin_prefetch(&f.dense->ids[dense[i]]);
        continue;
      }
      // Reading 16 bytes at once is allowed only if that many remain before readableEnd. The last
      // values of the buffer take the copying way and get the same key.
      bool whole = readableEnd != nullptr && readableEnd - v.data() >= 16;
      keys[i] = whole ? keyOfWords(v) : keyOf(v);
      at[i] = hashOf(keys[i], seed) & mask;
      __builtin_prefetch(&f.slots[at[i]]);
    }
    for (std::size_t i = 0; i < count; ++i) {
      std::string_view v = values[(start + i) * stride];
      if (v.empty() || v == "?") {
        ++f.missingCount;
        out[i] = 0;
        continue;
      }
      if (dense[i] >= 0) {
        out[i] = f.denseFind(v, static_cast<std::size_t>(dense[i]));
        continue;
      }
      // A value added within this group may have grown the table.
      if (f.slots.size() - 1 != mask) {
        out[i] = f.find(v, true);
        continue;
      }
      // While the size is unchanged the start slot still holds, and probing from it also meets
      // values added earlier in this group.
      out[i] = f.findAt(v, keys[i], at[i]);
    }
  }
}

// The cell that makes fewAdd refuse is not lost: the column is converted and the same cell goes on
// below.
void Coder::add(std::string_view value) {
  if (!full()) {
    if (fewAdd(value)) return;
    makeFull(false);
  }
  Full& f = *full();
  if (value.empty() || value == "?") {
    ++f.missingCount;
    f.pushId(0);
    return;
  }
  f.pushId(f.find(value, true));
}

// If every value is a plain integer and the range fits, the values are their own codes: 3, 10, 5
// stay so, with 2 for missing. Otherwise codes count from 1 in natural order: "b", "a10", "a9"
// become 3, 2, 1, with 0 for missing.
void Coder::finish() {
  const std::size_t n = levelCount();  // ids 1..n-1 are the distinct values
  const bool missing = missingCount() != 0;
  std::vector<long long> numbers(n, 0);
  bool allInts = n > 1;
  long long lo = LLONG_MAX, hi = LLONG_MIN;
  // Stops at the first value that is no plain integer. lo and hi are incomplete then, but are used
  // only if all parsed.
  for (std::size_t id = 1; id < n && allInts; ++id) {
    allInts = parsePlainInt(level(static_cast<std::uint32_t>(id)), numbers[id]);
    lo = std::min(lo, numbers[id]);
    hi = std::max(hi, numbers[id]);
  }
  if (allInts) {
    long long missingCode = lo - 1;
    // The lowest code in use. With missing cells and a value of -2147483648 it would fall below an
    // int, so such a column is ranked instead.
    long long bottom = missing ? missingCode : lo;
    // The data reader needs the code and the number of categories in an int.
    allInts = bottom >= INT_MIN && hi - bottom + 1 <= INT_MAX;
  }

  std::vector<std::uint32_t> order;
  order.reserve(n - 1);
  for (std::uint32_t id = 1; id < n; ++id) order.push_back(id);
  if (allInts)
    std::sort(order.begin(), order.end(),
              [&](std::uint32_t a, std::uint32_t b) { return numbers[a] < numbers[b]; });
  else if (full()) {
    // The views are worked out once, not at every comparison.
    std::vector<std::string_view> text(n);
    for (std::size_t id = 1; id < n; ++id) text[id] = full()->levels[id];
    std::sort(order.begin(), order.end(),
              [&](std::uint32_t a, std::uint32_t b) { return naturalLess(text[a], text[b]); });
  }
  else
    std::sort(order.begin(), order.end(),
              [&](std::uint32_t a, std::uint32_t b) { return naturalLess(fewLevel(a), fewLevel(b)); });
  if (!full()) {
    // The texts stay where they are and no codebook is built. Ranks are stored for integers as
    // well, because codebookLine lists the levels by them.
    mode_ = allInts ? kIntegers : kRanked;
    setRanks(order.data(), order.size());
    return;
  }
  Full& f = *full();
  f.codeOfId.assign(n, 0);
  f.codebook.clear();
  f.integer = allInts;
  if (allInts) {
    int missingCode = static_cast<int>(lo - 1);
    f.codeOfId[0] = missingCode;
    if (missing) f.codebook.emplace_back(missingCode, "?");
    for (std::uint32_t id : order) {
      f.codeOfId[id] = static_cast<int>(numbers[id]);
      f.codebook.emplace_back(f.codeOfId[id], f.levels[id]);
    }
  } else {
    if (missing) f.codebook.emplace_back(0, "?");
    int code = 0;
    for (std::uint32_t id : order) {
      f.codeOfId[id] = ++code;
      f.codebook.emplace_back(code, f.levels[id]);
    }
  }
  // Comes last, as the codebook is filled from the level texts that this drops.
  release();
}

// numberOf has one entry per id; a level that is no number gets 0.0 and is listed in nonNumbers.
// The result is either scratch or the column's own cache, so the reference must not outlive
// scratch, a change of the decimal mark, forgetFewNumbers or a finish call.
const Coder::NumberCache& Coder::readNumbers(NumberCache& scratch) const {
  // The summary, the header check and the binning each ask about the
  // numbers of a column; reading a level once keeps that to one parse.
  NumberCache* cache = &scratch;
  // A short column (no slots) reads its levels anew: a wide table of them
  // would otherwise hold a cache for every column at once.
  if (full() && !full()->slots.empty()) {
    if (!full()->numbers) full()->numbers.reset(new NumberCache);
    cache = full()->numbers.get();
  }
  if (cache->numberOf.empty()) cache->numberOf.push_back(0.0);  // the missing id
  const std::size_t n = levelCount();
  // Starts after the levels already read, so a cache made before more cells came in is only
  // extended.
  for (std::size_t id = cache->numberOf.size(); id < n; ++id) {
    double v = 0.0;
    bool fraction = false;
    if (!parseNumber(level(static_cast<std::uint32_t>(id)), v, fraction, decimal_)) {
      v = 0.0;
      cache->nonNumbers.push_back(static_cast<std::uint32_t>(id));
    } else if (fraction) {
      ++cache->fractions;
    }
    cache->numberOf.push_back(v);
  }
  return *cache;
}

// Up to seven values besides the missing id are cheap to parse again. Callers must have copied
// what they need, since references into the cache end here.
void Coder::forgetFewNumbers() const {
  if (full() && full()->levels.size() <= 8) full()->numbers.reset();
}

bool Coder::allNumbers() const {
  NumberCache scratch;
  bool all = readNumbers(scratch).nonNumbers.empty() && levelCount() > 1;
  forgetFewNumbers();
  return all;
}

bool Coder::allIntegers() const {
  long long v;
  const std::size_t n = levelCount();
  for (std::size_t id = 1; id < n; ++id)
    if (!parsePlainInt(level(static_cast<std::uint32_t>(id)), v)) return false;
  return n > 1;
}

// A fraction counts only if every value is a number. fractions is read before allNumbers runs,
// because that call may drop the cache.
bool Coder::anyFraction() const {
  NumberCache scratch;
  bool any = readNumbers(scratch).fractions > 0 && allNumbers();
  forgetFewNumbers();
  return any;
}

const std::vector<double>& Coder::numbers(NumberCache& scratch) const {
  return readNumbers(scratch).numberOf;
}

// Gives each number with its count of cells, in ascending order: three cells of 1.5 and two of
// 1.50 become one entry of 5. A value that is no number would count as 0.0, so check allNumbers
// first.
std::vector<std::pair<double, std::size_t>> Coder::valueCounts() const {
  std::vector<std::size_t> cells = cellsPerId();
  NumberCache scratch;
  const std::vector<double>& values = numbers(scratch);
  std::vector<std::pair<double, std::size_t>> counts;
  for (std::size_t id = 1; id < cells.size(); ++id) counts.emplace_back(values[id], cells[id]);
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

// The count of whole numbers from the lowest value to the highest, 5 for 3 to 7, or 0 without
// values. Parsing is not checked, so the result means something only if allIntegers holds.
long long Coder::span() const {
  long long lo = LLONG_MAX, hi = LLONG_MIN, v = 0;
  const std::size_t n = levelCount();
  for (std::size_t id = 1; id < n; ++id) {
    parsePlainInt(level(static_cast<std::uint32_t>(id)), v);
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  }
  return n > 1 ? hi - lo + 1 : 0;
}

// Also true for a column without any values, unlike allNumbers, which needs at least one.
bool Coder::noNumbers() const {
  NumberCache scratch;
  bool none = readNumbers(scratch).nonNumbers.size() == distinctValues();
  forgetFewNumbers();
  return none;
}

std::string Coder::firstNonNumber() const {
  NumberCache scratch;
  const NumberCache& cache = readNumbers(scratch);  // ids follow first appearance
  std::string first = cache.nonNumbers.empty() ? std::string() : std::string(level(cache.nonNumbers.front()));
  forgetFewNumbers();
  return first;
}

// A finished full column has no levels left, so its ids are counted by codeOfId.
std::size_t Coder::idCount() const { return full() ? full()->codeOfId.size() : fewLevels_ + 1u; }

// Needs a finished column. Codes 2, 5 and 9 in use become classes 0, 1 and 2, and values in one
// bin share a class. Missing cells form no class: entry 0 is only a filler. An id without cells
// gets no class of its own either, so use the result for ids that occur in rows.
std::vector<std::uint32_t> Coder::classOfIds(std::size_t& classes) const {
  // The codes that occur, in ascending order, are the classes 0, 1, ...
  const std::size_t n = idCount();
  std::vector<char> seen(n, 0);
  if (full() && !full()->byteIds) {
    for (std::uint32_t id : full()->ids) seen[id] = 1;
  } else {
    const std::size_t rowCount = rows();
    for (std::size_t r = 0; r < rowCount; ++r) seen[idOfRow(r)] = 1;
  }
  std::vector<int> codes;
  for (std::uint32_t id = 1; id < n; ++id)
    if (seen[id]) codes.push_back(codeOfId(id));
  std::sort(codes.begin(), codes.end());
  codes.erase(std::unique(codes.begin(), codes.end()), codes.end());
  std::vector<std::uint32_t> classOf(n, 0);
  for (std::uint32_t id = 1; id < n; ++id)
    classOf[id] = static_cast<std::uint32_t>(std::lower_bound(codes.begin(), codes.end(), codeOfId(id)) -
                                             codes.begin());
  classes = codes.size();
  return classOf;
}

std::size_t Coder::classCount() const {
  std::size_t classes = 0;
  classOfIds(classes);
  return classes;
}

// Pairs each number of this column with the class of the target in the same row, leaving out rows
// where either is missing. A full column must still have its levels here, while the target must
// already have its codes.
std::vector<std::pair<double, std::uint32_t>> Coder::pairsWith(const Coder& target,
                                                               std::size_t& classes) const {
  NumberCache scratch;
  const std::vector<double>& values = numbers(scratch);
  const std::vector<std::uint32_t> classOf = target.classOfIds(classes);
  std::vector<std::pair<double, std::uint32_t>> pairs;
  const std::size_t n = std::min(rows(), target.rows());
  pairs.reserve(rows());
  for (std::size_t r = 0; r < n; ++r) {
    std::uint32_t id = idOfRow(r), other = target.idOfRow(r);
    if (id != 0 && other != 0) pairs.emplace_back(values[id], classOf[other]);
  }
  return pairs;
}

// Codes count from 1 in order of the numbers, even for integers: 10, 2, 5 become 3, 1, 2. If some
// value is no number, all compare as 0.0 and natural order alone decides.
void Coder::finishByValue() {
  const std::size_t n = levelCount();
  bool byNumber = allNumbers();
  NumberCache scratch;
  std::vector<double> values = byNumber ? numbers(scratch) : std::vector<double>(n, 0.0);  // a copy: see release
  std::vector<std::uint32_t> order;
  for (std::uint32_t id = 1; id < n; ++id) order.push_back(id);
  // 1.5 and 1.50 tie as numbers; natural order keeps the order total.
  std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
    if (values[a] != values[b]) return values[a] < values[b];
    return naturalLess(level(a), level(b));
  });
  if (!full()) {
    mode_ = kRanked;
    setRanks(order.data(), order.size());
    return;
  }
  Full& f = *full();
  f.codeOfId.assign(n, 0);
  f.codebook.clear();
  if (f.missingCount != 0) f.codebook.emplace_back(0, "?");
  int code = 0;
  for (std::uint32_t id : order) {
    f.codeOfId[id] = ++code;
    f.codebook.emplace_back(code, f.levels[id]);
  }
  f.integer = false;
  release();
}

// Gives every value the code of its bin and makes the codebook from the bin labels. The labels are
// worked out from the distinct numbers, sorted and without repeats. The column stays compact if
// labels and codes fit, and becomes full otherwise.
void Coder::finishBins(const std::vector<double>& edges, const std::vector<std::string>& edgeTexts) {
  NumberCache scratch;
  const std::vector<double>& values = numbers(scratch);  // valid until release() below
  std::vector<double> distinct;
  distinct.reserve(values.size());
  for (std::size_t id = 1; id < values.size(); ++id) distinct.push_back(values[id]);
  std::sort(distinct.begin(), distinct.end());
  distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
  std::vector<std::string> labels = binLabels(distinct, edges, edgeTexts);
  if (!full()) {
    // A compact column keeps its bins when their labels fit where its
    // levels were: the code of each level in place of its rank, the labels
    // after the ids.
    std::size_t bytes = 0;
    for (const std::string& label : labels) bytes += label.size();
    bool fits = labels.size() <= kFewLevels && bytes <= kFewText;
    std::uint32_t codes = 0;
    for (std::uint32_t id = 1; id <= fewLevels_ && fits; ++id) {
      // Bins count from 1 and are stored less one in four bits, so a level with id 3 in bin 2 adds
      // 1 << 8. A code without a label ends the loop, and codes is not used then.
      int code = binOf(edges, values[id]);
      fits = code >= 1 && static_cast<std::size_t>(code) <= labels.size();
      codes |= static_cast<std::uint32_t>(code - 1) << (4 * (id - 1));
    }
    if (fits) {
      const std::size_t ids = idBytes(fewRows_);
      if (ids + bytes == 0) {
        std::free(heap_);
        heap_ = nullptr;
      } else {
        // This overwrites the level texts, which is possible because numbers, codes and labels
        // were all worked out before. realloc keeps the ids at the front.
        void* block = std::realloc(heap_, ids + bytes);
        if (block == nullptr) throw std::bad_alloc();
        heap_ = block;
      }
      std::size_t end = 0;
      for (std::size_t i = 0; i < labels.size(); ++i) {
        if (!labels[i].empty()) std::memcpy(static_cast<char*>(heap_) + ids + end, labels[i].data(), labels[i].size());
        end += labels[i].size();
        fewEnds_[i] = static_cast<std::uint8_t>(end);
      }
      // The labels are in the block, so fewText_ is free and its first byte keeps their number for
      // codebookSize.
      fewText_[0] = static_cast<char>(labels.size());
      fewRanks_ = codes;
      mode_ = kBinned;
      return;
    }
  }
  // The numbers of a compact column are in scratch and those of a full one in its cache, so values
  // stays valid through this call.
  Full& f = makeFull();
  f.codeOfId.assign(values.size(), 0);
  for (std::size_t id = 1; id < values.size(); ++id) f.codeOfId[id] = binOf(edges, values[id]);
  f.codebook.clear();
  if (f.missingCount != 0) f.codebook.emplace_back(0, "?");
  int code = 0;
  for (std::string& label : labels) f.codebook.emplace_back(++code, std::move(label));
  f.integer = false;
  release();
}

void Coder::release() {
  // The hash table is no longer needed; the levels live on in the codebook.
  Full& f = *full();
  std::vector<Slot>().swap(f.slots);
  std::vector<std::uint8_t>().swap(f.small);
  f.levels.drop();  // distinctValues() now counts codeOfId
  f.numbers.reset();
  f.dense.reset();
  f.lastId = 0;
}

// Goes from the row to its id and from the id to its code, so equal cells share a code without
// storing it per row.
int Coder::code(std::size_t row) const {
  return full() ? full()->codeOfId[full()->idOf(row)] : fewCodeOf(fewId(row));
}

std::size_t Coder::codebookSize() const {
  if (full()) return full()->codebook.size();
  std::size_t lines = mode_ == kBinned ? static_cast<std::size_t>(fewText_[0]) : fewLevels_;
  return lines + (fewMissing_ != 0 ? 1u : 0u);
}

// Lines run in ascending order of code, the missing one first if there are missing cells. The view
// points into the column and ends with the next change to it. i must be below codebookSize().
std::pair<int, std::string_view> Coder::codebookLine(std::size_t i) const {
  if (full()) return {full()->codebook[i].first, full()->codebook[i].second};
  if (fewMissing_ != 0) {
    if (i == 0) return {fewCodeOf(0), "?"};
    --i;
  }
  if (mode_ == kBinned) return {static_cast<int>(i) + 1, fewLabel(i)};
  // The ranks are 0 to fewLevels_ - 1, each given to one id, so the search ends for any valid i.
  std::uint32_t id = 1;
  while (fewRank(id) != i) ++id;
  return {fewCodeOf(id), fewLevel(id)};
}

// Copies the texts, which lets makeFull keep the lines after it has freed the compact block they
// came from.
std::vector<std::pair<int, std::string>> Coder::codebook() const {
  std::vector<std::pair<int, std::string>> lines;
  const std::size_t n = codebookSize();
  lines.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    std::pair<int, std::string_view> line = codebookLine(i);
    lines.emplace_back(line.first, std::string(line.second));
  }
  return lines;
}

// Replaces label texts and leaves codes alone. The column becomes full first, as new labels may
// have any length. Lookup is by the present label, a label not in the map stays, and the missing
// line is skipped so that it remains "?".
void Coder::relabel(const std::unordered_map<std::string, std::string>& labels) {
  Full& f = makeFull();
  for (std::size_t i = f.missingCount != 0 ? 1 : 0; i < f.codebook.size(); ++i) {
    auto it = labels.find(f.codebook[i].second);
    if (it != labels.end()) f.codebook[i].second = it->second;
  }
}
