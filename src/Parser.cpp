#include "Parser.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <sys/mman.h>
#include <unistd.h>

#include "Exit.h"
#include "Files.h"
#include "Memory.h"


namespace {

const char* const kMsgDataError = "Chyba ve vstupnim souboru s daty\n";

// Bytes of the title line kept (with its zero byte).
const std::size_t kTitleRoom = 256;

[[noreturn]] void dataError() { fatal(-1, "%s", kMsgDataError); }

// Reads the file through one large buffer and scans integers the way "%d"
// does, without the cost of fscanf per value.
class Scanner {
 public:
  explicit Scanner(FILE* fp) : fp_(fp) {
    buf_ = static_cast<char*>(allocMem(kSize));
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

  static const std::size_t kSize = 1 << 20;

  bool fill() {
    checkInterrupt();
    if (eof_) return false;
    // A read error ends the data like the end of the file does.
    long got = readInput(fileno(fp_), buf_, kSize);
    len_ = got > 0 ? static_cast<std::size_t>(got) : 0;
    pos_ = 0;
    if (len_ == 0) eof_ = true;
    return len_ > 0;
  }

  FILE* fp_;
  char* buf_ = nullptr;
  std::size_t pos_ = 0;
  std::size_t len_ = 0;
  bool eof_ = false;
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

}  // namespace

Parser::Parser(char* fileName)
    : fileName(fileName), data(nullptr), header(nullptr), rows(0), cols(0),
      parsed(0), maxKat(nullptr), minKat(nullptr), fp(nullptr), block(nullptr) {
  // A FIFO is opened without waiting for its writer: the first read waits
  // for the data instead, and the interrupt key ends that wait.
  int fd = openInput(this->fileName);
  if (fd >= 0 && (fp = fdopen(fd, "r")) == nullptr) close(fd);
  if (fp == nullptr) {
    fatal(-1, "Nelze otevrit vstupni soubor %s\n", this->fileName);
  }
}

void Parser::makeRows() {
  data = static_cast<int**>(allocMem(static_cast<std::size_t>(rows) * sizeof(int*)));
  if (data == nullptr) failLoadMemory();
  int* row = block;
  for (int i = 0; i < rows; ++i, row += cols) data[i] = row;
}

Parser::~Parser() {
  std::free(header);
  std::free(block);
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

  // Everything is allocated before the first value is read, so a file that
  // declares more than memory can hold fails here, at once.
  std::uint64_t r = static_cast<std::uint64_t>(rows);
  std::uint64_t c = static_cast<std::uint64_t>(cols);
  std::uint64_t cells = r * c;  // below 2^62
  std::uint64_t bytes = cells * sizeof(int) + 2 * c * sizeof(int);
  if (cells > SIZE_MAX / sizeof(int) || bytes > physicalMemory()) failLoadMemory();
  maxKat = static_cast<int*>(allocMem(c * sizeof(int)));
  if (maxKat == nullptr) failLoadMemory();
  minKat = static_cast<int*>(allocMem(c * sizeof(int)));
  if (minKat == nullptr) failLoadMemory();
  // One block for the whole matrix; its pages cost nothing until values are
  // stored, so a file that declares far more rows than it holds ends quickly
  // with the data error.
  block = static_cast<int*>(allocMem(cells * sizeof(int)));
  if (block == nullptr) failLoadMemory();
  preferHugePages(block, cells * sizeof(int));

  for (int j = 0; j < cols; ++j) {
    maxKat[j] = INT_MIN;
    minKat[j] = INT_MAX;
  }

  int* row = block;
  for (int i = 0; i < rows; ++i, row += cols) {
    for (int j = 0; j < cols; ++j) {
      int v;
      if (in.readInt(&v) != 1) dataError();
      row[j] = v;
      // Unconditional stores: the compiler can use conditional moves
      // instead of a branch per value.
      int high = maxKat[j], low = minKat[j];
      maxKat[j] = v > high ? v : high;
      minKat[j] = v < low ? v : low;
    }
  }

  // Normalisation: codes from 0; the number of categories spans the whole
  // range between the smallest and the largest value and must fit an int.
  bool shifted = false;
  for (int j = 0; j < cols; ++j) {
    long long range = static_cast<long long>(maxKat[j]) - minKat[j] + 1;
    if (range > INT_MAX) dataError();
    if (minKat[j] != 0) shifted = true;
  }
  if (shifted) {
    row = block;
    for (int i = 0; i < rows; ++i, row += cols) {
      checkInterrupt();  // the largest matrices take seconds
      for (int j = 0; j < cols; ++j) row[j] -= minKat[j];
    }
  }
  for (int j = 0; j < cols; ++j) maxKat[j] = maxKat[j] - minKat[j] + 1;

  std::fclose(fp);
  fp = nullptr;
  parsed = 1;
  return 1;
}
