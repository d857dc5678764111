#include "Parser.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>

#include <sys/mman.h>
#include <unistd.h>

#if defined(__SSE2__) && defined(__x86_64__)
#include <emmintrin.h>
#endif

#include "Exit.h"
#include "Files.h"
#include "Memory.h"


namespace {

// White space as "%d" skips it: ' ' and '\t' .. '\r', one load a byte.
struct SpaceTable {
  bool is[256];
  SpaceTable() : is() {
    is[static_cast<unsigned char>(' ')] = true;
    for (int c = '\t'; c <= '\r'; ++c) is[c] = true;
  }
};
const SpaceTable kSpace;

const char* const kMsgDataError = "Chyba ve vstupnim souboru s daty\n";

// Bytes of the title line kept (with its zero byte).
const std::size_t kTitleRoom = 256;

[[noreturn]] void dataError() { fatal(-1, "%s", kMsgDataError); }

// Reads the file through one buffer and scans integers the way "%d"
// does, without the cost of fscanf per value.
class Scanner {
 public:
  explicit Scanner(FILE* fp) : fp_(fp) {
    buf_ = static_cast<char*>(allocMem(kSize + 1));  // one byte for a sentinel
    if (buf_ == nullptr) failLoadMemory();
  }
  ~Scanner() { std::free(buf_); }

  // Next byte of the file, or EOF.
  int get() {
    if (pos_ == len_ && !fill()) return EOF;
    return static_cast<unsigned char>(buf_[pos_++]);
  }

  // Reads up to and including the next newline: its first bytes (at most
  // room - 1) go to text, zero-terminated, and the length of the whole line
  // to *length. Ends the program once the line is longer than limit. False
  // when the file ends before the newline.
  bool readLine(char* text, std::size_t room, std::uint64_t limit, std::uint64_t* length) {
    std::uint64_t seen = 0;
    std::size_t kept = 0;
    for (;;) {
      if (pos_ == len_ && !fill()) {
        text[kept] = '\0';
        *length = seen;
        return false;
      }
      const char* start = buf_ + pos_;
      std::size_t avail = len_ - pos_;
      const void* end = std::memchr(start, '\n', avail);
      std::size_t part = end != nullptr ? static_cast<std::size_t>(static_cast<const char*>(end) - start) : avail;
      std::size_t take = std::min(part, room - 1 - kept);
      std::memcpy(text + kept, start, take);
      kept += take;
      seen += part;
      if (seen > limit) failLoadMemory();
      pos_ += part;
      if (end != nullptr) {
        ++pos_;
        text[kept] = '\0';
        *length = seen;
        return true;
      }
    }
  }

  // The unread bytes as a window [begin, end) in which every integer
  // that starts also ends: the window stops after the last white space
  // read so far (at the end of the file, at its end). The byte at end is
  // replaced by kSentinel, which neither white space nor a number
  // contains, until consumeTo() puts it back, so that a scan of either
  // stops there without a bound test. Reads more when the window is empty.
  // 1: a window; 2: no window, though bytes remain (one run without white
  // space fills the buffer: readInt reads it); 0: the file has ended.
  struct Window {
    int status;
    const unsigned char* begin;
    const unsigned char* end;
  };
  Window window() {
    for (;;) {
      std::size_t safe = len_;
      if (!eof_)
        while (safe > pos_ && !isSpace(static_cast<unsigned char>(buf_[safe - 1]))) --safe;
      if (safe > pos_) {
        sentinelAt_ = safe;
        covered_ = buf_[safe];
        buf_[safe] = kSentinel;
        return {1, reinterpret_cast<const unsigned char*>(buf_ + pos_),
                reinterpret_cast<const unsigned char*>(buf_ + safe)};
      }
      if (eof_) return {0, nullptr, nullptr};
      if (pos_ == 0 && len_ == kSize) return {2, nullptr, nullptr};
      if (!fill()) return {pos_ < len_ ? 2 : 0, nullptr, nullptr};
    }
  }
  // The bytes before p (inside the last window) are read.
  const unsigned char* here() const { return reinterpret_cast<const unsigned char*>(buf_ + pos_); }
  void consumeTo(const unsigned char* p) {
    pos_ = static_cast<std::size_t>(reinterpret_cast<const char*>(p) - buf_);
    if (sentinelAt_ != kNone) {
      buf_[sentinelAt_] = covered_;
      sentinelAt_ = kNone;
    }
  }
  static const unsigned char kSentinel = '!';

  static bool isSpace(unsigned char c) { return kSpace.is[c]; }

  // 1: *value holds the next integer. 0: none can be read here (end of file,
  // or a character that cannot begin one). -1: it lies outside int.
  inline int readInt(int* value) {
    // Most values are short and lie well inside the buffer: those are read
    // without a bound test per byte. Anything else takes the general path.
    while (pos_ < len_) {
      unsigned char c = static_cast<unsigned char>(buf_[pos_]);
      if (c != ' ' && (c < '\t' || c > '\r')) break;
      ++pos_;
    }
    if (len_ - pos_ >= 16) {
      const unsigned char* start = reinterpret_cast<const unsigned char*>(buf_ + pos_);
      const unsigned char* p = start;
      bool negative = *p == '-';
      if (*p == '-' || *p == '+') ++p;
      unsigned digit = static_cast<unsigned>(*p) - '0';
      if (digit <= 9) {
        std::uint64_t acc = digit;
        ++p;
        // Up to ten digits here; a longer run goes the general way.
        for (int k = 1; k < 10; ++k) {
          digit = static_cast<unsigned>(*p) - '0';
          if (digit > 9) break;
          acc = acc * 10 + digit;
          ++p;
        }
        if (static_cast<unsigned>(*p) - '0' > 9) {
          if (acc > (negative ? 2147483648ULL : 2147483647ULL)) return -1;
          *value = negative ? static_cast<int>(-static_cast<std::int64_t>(acc))
                            : static_cast<int>(acc);
          pos_ += static_cast<std::size_t>(p - start);
          return 1;
        }
      }
    }
    return readIntSlow(value);
  }

 private:
  // Kept out of line so that the common case above inlines into the loop.
  __attribute__((noinline)) int readIntSlow(int* value) {
    unsigned char c;
    for (;;) {
      if (pos_ == len_ && !fill()) return 0;
      c = static_cast<unsigned char>(buf_[pos_]);
      if (c != ' ' && (c < '\t' || c > '\r')) break;
      ++pos_;
    }
    bool negative = false;
    if (c == '+' || c == '-') {
      negative = c == '-';
      ++pos_;
      if (pos_ == len_ && !fill()) return 0;
      c = static_cast<unsigned char>(buf_[pos_]);
    }
    if (c < '0' || c > '9') return 0;
    std::uint64_t acc = 0;
    bool tooLarge = false;
    for (;;) {
      while (pos_ < len_) {
        unsigned digit = static_cast<unsigned char>(buf_[pos_]) - '0';
        if (digit > 9) goto done;
        ++pos_;
        acc = acc * 10 + digit;
        if (acc > 2147483648ULL) {
          tooLarge = true;
          acc = 2147483648ULL;  // keep scanning the run of digits
        }
      }
      if (!fill()) break;
    }
  done:
    if (tooLarge || (!negative && acc > 2147483647ULL)) return -1;
    *value = negative ? static_cast<int>(-static_cast<std::int64_t>(acc))
                      : static_cast<int>(acc);
    return 1;
  }

  // 64 KiB: the bytes are parsed while they are still in the cache the read
  // put them in, and the buffer comes from the heap and is reused once the
  // matrix is read, instead of a block of its own that a small file would
  // fault in page by page and give back.
  static const std::size_t kSize = 1 << 16;
  static const std::size_t kNone = ~std::size_t{0};

  // Keeps the unread bytes, moved to the front, and reads more behind
  // them; false when nothing more could be read.
  bool fill() {
    checkInterrupt();
    if (eof_) return false;
    std::size_t kept = len_ - pos_;
    if (kept > 0 && pos_ > 0) std::memmove(buf_, buf_ + pos_, kept);
    pos_ = 0;
    len_ = kept;
    if (kept == kSize) return false;
    // A read error ends the data like the end of the file does.
    long got = readInput(fileno(fp_), buf_ + kept, kSize - kept);
    if (got <= 0) {
      eof_ = true;
      return false;
    }
    len_ = kept + static_cast<std::size_t>(got);
    return true;
  }

  FILE* fp_;
  char* buf_ = nullptr;
  std::size_t pos_ = 0;
  std::size_t len_ = 0;
  bool eof_ = false;
  std::size_t sentinelAt_ = kNone;  // where kSentinel covers the byte covered_
  char covered_ = 0;
};

// Asks the system to back the whole 2 MiB pages inside a large block with
// huge pages: a big matrix then costs a few hundred page faults instead of
// tens of thousands. Only a hint; pages are still taken when first written.
void preferHugePages(void* block, std::size_t bytes) {
#ifdef MADV_HUGEPAGE
  const std::uintptr_t huge = std::uintptr_t{2} << 20;
  std::uintptr_t start = (reinterpret_cast<std::uintptr_t>(block) + huge - 1) & ~(huge - 1);
  std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(block) + bytes) & ~(huge - 1);
  if (end > start) madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
#else
  (void)block;
  (void)bytes;
#endif
}

// Whether a value read can be stored as a C as it is.
template <typename C>
bool fits(int v) {
  return v >= static_cast<int>(std::numeric_limits<C>::min()) &&
         v <= static_cast<int>(std::numeric_limits<C>::max());
}
template <>
bool fits<int>(int) {
  return true;
}

// Where reading the matrix stands: the next cell, its column, and the
// extremes of every column so far.
struct Cursor {
  std::size_t cell;
  int column;
  int cols;
  int* minKat;
  int* maxKat;
  void store(int v) {
    int high = maxKat[column], low = minKat[column];
    maxKat[column] = v > high ? v : high;
    minKat[column] = v < low ? v : low;
    ++cell;
    if (++column == cols) column = 0;
  }
};

// Eight one-digit values, each followed by one blank or one newline, in the
// sixteen bytes at p: their digits in the bytes of *digits (the first value
// in the lowest byte), or false when the bytes are anything else. The
// common body of a table of small categories, read eight values at a time
// with no branch per value: with SSE2 (every x86-64) in one register, else
// as two words of four values.
inline bool eightDigits(const unsigned char* p, std::uint64_t* digits) {
#if defined(__SSE2__) && defined(__x86_64__)
  __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  __m128i value = _mm_sub_epi8(bytes, _mm_set1_epi8('0'));
  __m128i isDigit = _mm_cmpeq_epi8(_mm_min_epu8(value, _mm_set1_epi8(9)), value);
  __m128i isSeparator = _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(' ')),
                                     _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\n')));
  // Digits at the even bytes, separators at the odd ones.
  int mask = _mm_movemask_epi8(_mm_or_si128(_mm_and_si128(isDigit, _mm_set1_epi16(0x00FF)),
                                            _mm_and_si128(isSeparator, _mm_set1_epi16(-256))));
  if (mask != 0xFFFF) return false;
  __m128i packed = _mm_packus_epi16(_mm_and_si128(value, _mm_set1_epi16(0x00FF)), _mm_setzero_si128());
  *digits = static_cast<std::uint64_t>(_mm_cvtsi128_si64(packed));
  return true;
#elif defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  const std::uint64_t kLanes = 0x00FF00FF00FF00FFULL;
  const std::uint64_t kBit8 = 0x0100010001000100ULL;
  std::uint64_t out = 0;
  for (int half = 0; half < 2; ++half) {
    std::uint64_t w;
    std::memcpy(&w, p + 8 * half, 8);
    std::uint64_t even = w & kLanes;        // the values' bytes, one a lane
    std::uint64_t odd = (w >> 8) & kLanes;  // the separators'
    // A lane of at most 255 gets bit 8 from these sums exactly when it is
    // at least '0' (0x30 + 0xD0), or above '9' (0x3A + 0xC6), or not 0.
    std::uint64_t atLeast0 = even + 0x00D000D000D000D0ULL;
    std::uint64_t above9 = even + 0x00C600C600C600C6ULL;
    if ((atLeast0 & ~above9 & kBit8) != kBit8) return false;
    std::uint64_t notBlank = (odd ^ 0x0020002000200020ULL) + kLanes;
    std::uint64_t notNewline = (odd ^ 0x000A000A000A000AULL) + kLanes;
    if ((notBlank & notNewline & kBit8) != 0) return false;
    std::uint64_t lanes = even - 0x0030003000300030ULL;
    std::uint64_t pairs = (lanes | lanes >> 8) & 0x0000FFFF0000FFFFULL;
    out |= ((pairs | pairs >> 16) & 0xFFFFFFFFULL) << (32 * half);
  }
  *digits = out;
  return true;
#else
  (void)p;
  (void)digits;
  return false;
#endif
}

// Stores the eight digits of eightDigits() at to.
template <typename C>
inline void storeEight(C* to, std::uint64_t digits) {
  for (int k = 0; k < 8; ++k) to[k] = static_cast<C>((digits >> (8 * k)) & 0xFF);
}
template <>
inline void storeEight<std::uint8_t>(std::uint8_t* to, std::uint64_t digits) {
  std::memcpy(to, &digits, 8);
}

// Where readDigitRuns() stopped: the next byte, cell and column.
struct RunEnd {
  const unsigned char* p;
  std::size_t cell;
  std::size_t column;
};

// Reads runs of one-digit values at p, eight at a time, into block from
// cell on (in column column), while they last, fit the cells left and lie
// in the window that ends at end. The extremes go to
// seen as readCells() keeps them, or to minKat and maxKat without it. Out of
// line, so that the loop of readCells() keeps its registers for the values
// it reads one at a time.
template <typename C>
__attribute__((noinline)) RunEnd readDigitRuns(const unsigned char* p, const unsigned char* end,
                                               C* block, std::size_t cells, std::size_t cols,
                                               unsigned char* seen, int* minKat, int* maxKat,
                                               std::size_t i, std::size_t j) {
  // The sixteen bytes of a group lie in the window (the last of them is
  // white space, so before its end). Every digit fits a C.
  std::uint64_t d;
  while (Scanner::isSpace(*p)) ++p;
  // Groups of eight that fit both the cells left and the window.
  std::size_t groups = std::min((cells - i) / 8, static_cast<std::size_t>(end - p) / 16);
  if (seen != nullptr) {
    // The values go to columns j .. j + 7, wrapping past the last one
    // only in some groups (never when cols is a multiple of 8).
    std::size_t at256 = j * 256, wrap = cols * 256;
    for (; groups > 0 && eightDigits(p, &d); --groups) {
      storeEight(block + i, d);
      if (wrap - at256 >= 8 * 256) {
        unsigned char* s = seen + at256;
        for (int k = 0; k < 8; ++k) s[256 * k + ((d >> (8 * k)) & 0xFF)] = 1;
        at256 += 8 * 256;
        if (at256 == wrap) at256 = 0;
      } else {
        for (int k = 0; k < 8; ++k) {
          seen[at256 + ((d >> (8 * k)) & 0xFF)] = 1;
          at256 += 256;
          if (at256 == wrap) at256 = 0;
        }
      }
      i += 8;
      p += 16;
    }
    j = at256 / 256;
  } else {
    for (; groups > 0 && eightDigits(p, &d); --groups) {
      storeEight(block + i, d);
      for (int k = 0; k < 8; ++k) {
        int v = static_cast<int>((d >> (8 * k)) & 0xFF);
        if (v > maxKat[j]) maxKat[j] = v;
        if (v < minKat[j]) minKat[j] = v;
        if (++j == cols) j = 0;
      }
      i += 8;
      p += 16;
    }
  }
  return RunEnd{p, i, j};
}

// Reads the cells from at.cell on into block while each value fits a C.
// True when every one of cells is read; false with *pending holding the
// value that did not fit (read, not stored). Ends the program with the data
// error when a value cannot be read.
// With seen (bytes only: seen[j * 256 + v] is set when column j holds v),
// the extremes are left to seenExtremes(); one store a value instead of two
// comparisons.
// With kRuns, runs of one-digit values are read eight at a time (see
// readDigitRuns), tried again after every kRetryAfter values read one at a
// time; without, every value is read alone, which costs tables of longer
// values nothing.
template <typename C, bool kRuns>
bool readCells(Scanner& in, C* block, std::size_t cells, Cursor& at, int* pending,
               unsigned char* seen = nullptr) {
  const unsigned char* p = in.here();
  const unsigned char* end = p;
  std::size_t i = at.cell;
  std::size_t j = static_cast<std::size_t>(at.column);
  int* minKat = at.minKat;
  int* maxKat = at.maxKat;
  std::size_t cols = static_cast<std::size_t>(at.cols);
  // While window is true, [p, end) lies in the scanner's window and end
  // holds its sentinel, which is neither white space nor a digit: every
  // scan below stops at it without a bound test. After a read the general
  // way, p is the scanner's position and the next value needs a window.
  bool window = false;
  // Values read one at a time before the next try of eight at once: a
  // table of longer values fails every try, and pays for one in so many.
  const int kRetryAfter = 32;
  int untilRetry = 0;
  while (i < cells) {
    int v;
    if (kRuns && window && --untilRetry < 0) {
      RunEnd r = readDigitRuns(p, end, block, cells, cols, seen, minKat, maxKat, i, j);
      p = r.p;
      i = r.cell;
      j = r.column;
      if (i == cells) break;
      untilRetry = kRetryAfter;
    }
    if (!window) {
      in.consumeTo(p);
      Scanner::Window w = in.window();
      if (w.status == 0) dataError();
      if (w.status == 1) {
        p = w.begin;
        end = w.end;
        window = true;
        continue;
      }
      // A run without white space as long as the buffer: the general way.
      if (in.readInt(&v) != 1) dataError();
      p = end = in.here();
    } else {
      while (Scanner::isSpace(*p)) ++p;
      unsigned first = static_cast<unsigned>(*p) - '0';
      unsigned digit = 0;
      if (first <= 9 && (digit = static_cast<unsigned>(p[1]) - '0') > 9) {
        // One digit, the most common value of all.
        v = static_cast<int>(first);
        ++p;
      } else if (first <= 9) {
        // Every integer that starts in the window ends in it; more than
        // ten digits (leading zeros, or a value too large) go the general
        // way.
        const unsigned char* q = p + 2;
        std::uint64_t acc = first * 10 + digit;
        while ((digit = static_cast<unsigned>(*q) - '0') <= 9 && q - p < 10) {
          acc = acc * 10 + digit;
          ++q;
        }
        if (digit > 9 && acc <= 2147483647ULL) {
          v = static_cast<int>(acc);
          p = q;
        } else {
          in.consumeTo(p);
          if (in.readInt(&v) != 1) dataError();
          p = end = in.here();
          window = false;
        }
      } else if (p == end) {
        // The window is read: the next one.
        window = false;
        continue;
      } else {
        // A sign, or a character that cannot begin a number: the general
        // way.
        in.consumeTo(p);
        if (in.readInt(&v) != 1) dataError();
        p = end = in.here();
        window = false;
      }
    }
    if (!fits<C>(v)) {
      in.consumeTo(p);
      at.cell = i;
      at.column = static_cast<int>(j);
      *pending = v;
      return false;
    }
    block[i] = static_cast<C>(v);
    if (seen != nullptr) {
      seen[j * 256 + static_cast<unsigned>(v)] = 1;
    } else {
      // After the first rows a value seldom moves its column's extremes:
      // two well predicted branches, and no store that the next row's load
      // of the same extreme would wait for.
      if (v > maxKat[j]) maxKat[j] = v;
      if (v < minKat[j]) minKat[j] = v;
    }
    ++i;
    if (++j == cols) j = 0;
  }
  in.consumeTo(p);
  at.cell = i;
  at.column = static_cast<int>(j);
  return true;
}

// readCells() with runs of one-digit values read eight at a time or not.
template <typename C>
bool readCellsAs(bool runs, Scanner& in, C* block, std::size_t cells, Cursor& at, int* pending,
                 unsigned char* seen = nullptr) {
  return runs ? readCells<C, true>(in, block, cells, at, pending, seen)
              : readCells<C, false>(in, block, cells, at, pending, seen);
}

// Whether the table reads as runs of one-digit values (a table of small
// categories): the first values of the next window, read eight at a time
// without storing them, give 16 groups. Reads nothing.
bool looksLikeDigitRuns(Scanner& in) {
  Scanner::Window w = in.window();
  if (w.status != 1) return false;
  const unsigned char* p = w.begin;
  while (Scanner::isSpace(*p)) ++p;
  int groups = 0;
  std::uint64_t d;
  while (groups < 16 && w.end - p >= 16 && eightDigits(p, &d)) {
    ++groups;
    p += 16;
  }
  in.consumeTo(w.begin);
  return groups == 16;
}

// Folds the byte values seen in each column into its extremes.
void seenExtremes(const unsigned char* seen, int cols, int* minKat, int* maxKat) {
  for (int j = 0; j < cols; ++j) {
    const unsigned char* s = seen + static_cast<std::size_t>(j) * 256;
    for (int v = 0; v < 256; ++v)
      if (s[v] != 0) {
        if (v < minKat[j]) minKat[j] = v;
        if (v > maxKat[j]) maxKat[j] = v;
      }
  }
}

// A block of count codes of type C (ends the program when memory lacks).
template <typename C>
C* newBlock(std::size_t count) {
  C* block = static_cast<C*>(allocMem(count * sizeof(C)));
  if (block == nullptr) failLoadMemory();
  preferHugePages(block, count * sizeof(C));
  return block;
}

// The first count codes of from, as To.
template <typename From, typename To>
To* widen(const From* from, std::size_t count, std::size_t cells) {
  To* to = newBlock<To>(cells);
  for (std::size_t i = 0; i < count; ++i) to[i] = from[i];
  return to;
}

// The codes (value less the column's smallest) of the chosen columns of
// count rows from row from, read from a block of Values.
template <typename Value>
void gather(const void* block, int cols, const int* low, int from, int count, const int* columns,
            int chosen, int* out) {
  const Value* row = static_cast<const Value*>(block) + static_cast<std::size_t>(from) * cols;
  for (int r = 0; r < count; ++r, row += cols, out += chosen)
    for (int k = 0; k < chosen; ++k) out[k] = static_cast<int>(row[columns[k]]) - low[columns[k]];
}

// The dense count of Parser::countCells over a block of Values. The
// interrupt flag is read once per 64K rows.
template <typename Value>
void countCellsOf(const void* block, int rows, int cols, const int* low, const int* columns,
                  int chosen, const int* radix, int* count) {
  const Value* row = static_cast<const Value*>(block);
  int first = columns[0];
  int firstLow = low[first];
  if (chosen == 2) {
    // One pair of columns, the common case of a tall table: no inner loop.
    int second = columns[1], secondLow = low[second], r = radix[1];
    int offset = firstLow * r + secondLow;
    for (int i = 0; i < rows; ++i, row += cols) {
      if ((i & 0xffff) == 0) checkInterrupt();
      ++count[static_cast<int>(row[first]) * r + static_cast<int>(row[second]) - offset];
    }
    return;
  }
  for (int i = 0; i < rows; ++i, row += cols) {
    if ((i & 0xffff) == 0) checkInterrupt();
    int key = static_cast<int>(row[first]) - firstLow;
    for (int k = 1; k < chosen; ++k) key = key * radix[k] + (static_cast<int>(row[columns[k]]) - low[columns[k]]);
    ++count[key];
  }
}

}  // namespace

void Parser::countCells(const int* columns, int chosen, const int* radix, int* count) {
  if (!parsed) parse();
  if (codeBytes == 1)
    countCellsOf<std::uint8_t>(block, rows, cols, minKat, columns, chosen, radix, count);
  else if (codeBytes == 2)
    countCellsOf<std::int16_t>(block, rows, cols, minKat, columns, chosen, radix, count);
  else
    countCellsOf<int>(block, rows, cols, minKat, columns, chosen, radix, count);
}

Parser::Parser(char* fileName)
    : fileName(fileName), data(nullptr), header(nullptr), rows(0), cols(0),
      parsed(0), maxKat(nullptr), minKat(nullptr), fp(nullptr), block(nullptr), codeBytes(4),
      wide(nullptr) {
  // A FIFO is opened without waiting for its writer: the first read waits
  // for the data instead, and the interrupt key ends that wait.
  int fd = openInput(this->fileName);
  if (fd >= 0 && (fp = fdopen(fd, "r")) == nullptr) close(fd);
  if (fp == nullptr) {
    fatal(-1, "Nelze otevrit vstupni soubor %s\n", this->fileName);
  }
}

void Parser::makeRows() {
  std::size_t cells = static_cast<std::size_t>(rows) * cols;
  wide = static_cast<int*>(allocMem(cells * sizeof(int)));
  if (wide == nullptr) failLoadMemory();
  int* columns = static_cast<int*>(allocMem(static_cast<std::size_t>(cols) * sizeof(int)));
  if (columns == nullptr) failLoadMemory();
  for (int j = 0; j < cols; ++j) columns[j] = j;
  gatherCodes(0, rows, columns, cols, wide);
  std::free(columns);
  int* ints = wide;
  data = static_cast<int**>(allocMem(static_cast<std::size_t>(rows) * sizeof(int*)));
  if (data == nullptr) failLoadMemory();
  int* row = ints;
  for (int i = 0; i < rows; ++i, row += cols) data[i] = row;
}

void Parser::gatherCodes(int from, int count, const int* columns, int chosen, int* out) {
  if (!parsed) parse();
  if (codeBytes == 1)
    gather<std::uint8_t>(block, cols, minKat, from, count, columns, chosen, out);
  else if (codeBytes == 2)
    gather<std::int16_t>(block, cols, minKat, from, count, columns, chosen, out);
  else
    gather<int>(block, cols, minKat, from, count, columns, chosen, out);
}

Parser::~Parser() {
  std::free(header);
  std::free(block);
  std::free(wide);
  std::free(data);
  std::free(maxKat);
  std::free(minKat);
  if (fp != nullptr) std::fclose(fp);
}

int Parser::parse() {
  Scanner in(fp);

  // The title line: every byte up to the first newline, which is required.
  // Nothing reads the title, so only its start is kept; the rest is counted,
  // and a title longer than any matrix could be (a file without newlines,
  // /dev/zero) is the lack of memory it would otherwise become.
  header = static_cast<char*>(allocMem(kTitleRoom));
  if (header == nullptr) failLoadMemory();
  std::uint64_t titleLength;
  if (!in.readLine(header, kTitleRoom, physicalMemory(), &titleLength)) dataError();

  // The counts; each must be a positive int, checked as it is read.
  if (in.readInt(&rows) != 1 || rows < 1) dataError();
  if (in.readInt(&cols) != 1 || cols < 1) dataError();

  // A file that declares more than memory can hold (as ints) fails here,
  // at once, before the first value is read.
  std::uint64_t r = static_cast<std::uint64_t>(rows);
  std::uint64_t c = static_cast<std::uint64_t>(cols);
  std::uint64_t cells = r * c;  // below 2^62
  std::uint64_t bytes = cells * sizeof(int) + 2 * c * sizeof(int);
  if (cells > SIZE_MAX / sizeof(int) || bytes > physicalMemory()) failLoadMemory();
  maxKat = static_cast<int*>(allocMem(c * sizeof(int)));
  if (maxKat == nullptr) failLoadMemory();
  minKat = static_cast<int*>(allocMem(c * sizeof(int)));
  if (minKat == nullptr) failLoadMemory();
  for (int j = 0; j < cols; ++j) {
    maxKat[j] = INT_MIN;
    minKat[j] = INT_MAX;
  }

  // One block for the whole matrix, of bytes at first; its pages cost
  // nothing until values are stored, so a file that declares far more rows
  // than it holds ends quickly with the data error. The first value that
  // does not fit widens what was read so far, once.
  std::size_t count = static_cast<std::size_t>(cells);
  Cursor at{0, 0, cols, minKat, maxKat};
  int pending = 0;
  codeBytes = 1;
  block = newBlock<std::uint8_t>(count);
  // Which byte values each column holds, for tables of up to kSeenColumns
  // columns (256 bytes a column).
  const int kSeenColumns = 4096;
  // Owned by a holder so that a data error ending the load in the middle
  // (fatal() unwinds in the fuzz and unit harnesses) does not leak it.
  std::unique_ptr<unsigned char, void (*)(void*)> seenHolder(nullptr, std::free);
  if (cols <= kSeenColumns) {
    seenHolder.reset(static_cast<unsigned char*>(allocZeroed(static_cast<std::size_t>(cols) * 256, 1)));
    if (seenHolder == nullptr) failLoadMemory();
  }
  unsigned char* seen = seenHolder.get();
  bool runs = looksLikeDigitRuns(in);
  bool done = readCellsAs(runs, in, static_cast<std::uint8_t*>(block), count, at, &pending, seen);
  if (seen != nullptr) {
    seenExtremes(seen, cols, minKat, maxKat);
    seenHolder.reset();
  }
  if (!done && fits<std::int16_t>(pending)) {
    std::int16_t* shorts = widen<std::uint8_t, std::int16_t>(static_cast<std::uint8_t*>(block), at.cell, count);
    std::free(block);
    block = shorts;
    codeBytes = 2;
    shorts[at.cell] = static_cast<std::int16_t>(pending);
    at.store(pending);
    done = readCellsAs(runs, in, shorts, count, at, &pending);
  }
  if (!done) {
    int* ints = codeBytes == 1
                    ? widen<std::uint8_t, int>(static_cast<std::uint8_t*>(block), at.cell, count)
                    : widen<std::int16_t, int>(static_cast<std::int16_t*>(block), at.cell, count);
    std::free(block);
    block = ints;
    codeBytes = 4;
    ints[at.cell] = pending;
    at.store(pending);
    readCellsAs(runs, in, ints, count, at, &pending);
  }

  // The codes are the values less their column's smallest (given out by
  // gatherCodes and getData; the block keeps the values as read). The
  // number of categories spans the whole range between the smallest and the
  // largest value and must fit an int.
  for (int j = 0; j < cols; ++j) {
    long long range = static_cast<long long>(maxKat[j]) - minKat[j] + 1;
    if (range > INT_MAX) dataError();
  }
  for (int j = 0; j < cols; ++j) maxKat[j] = maxKat[j] - minKat[j] + 1;

  std::fclose(fp);
  fp = nullptr;
  parsed = 1;
  return 1;
}
