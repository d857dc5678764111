#include "ReportWriter.h"

#include <cerrno>
#include <cstdint>

#include <unistd.h>

#include "Exit.h"


char ReportWriter::buffer_[ReportWriter::kSize];
char* ReportWriter::pos_ = ReportWriter::buffer_;
char* ReportWriter::fill_ = ReportWriter::buffer_ + ReportWriter::kFirstFill;
FILE* ReportWriter::out_ = nullptr;
unsigned long long ReportWriter::written_ = 0;

const ReportWriter::DigitQuads ReportWriter::kDigitQuads;

void ReportWriter::attach(FILE* out) {
  onExitFlush(flush);  // every end of the program writes what is buffered
  if (out_ != nullptr) flushOrFail();
  out_ = out;
  pos_ = buffer_;
  fill_ = buffer_ + kFirstFill;
  written_ = 0;
}

void ReportWriter::detach() {
  flushOrFail();
  out_ = nullptr;
}

bool ReportWriter::flush() {
  if (out_ == nullptr) {
    pos_ = buffer_;
    return true;
  }
  std::size_t len = static_cast<std::size_t>(pos_ - buffer_);
  if (len == 0) return true;
  // What the stream still holds was written before our bytes.
  bool ok = std::fflush(out_) == 0 && !std::ferror(out_);
  int fd = ok ? fileno(out_) : -1;
  if (ok && fd < 0) {
    // A stream without a descriptor (in memory): through the stream.
    ok = std::fwrite(buffer_, 1, len, out_) == len && std::fflush(out_) == 0;
    if (ok) written_ += len;
    len = 0;
  }
  const char* p = buffer_;
  while (ok && len > 0) {
    ssize_t n = ::write(fd, p, len);
    if (n < 0) {
      // The interrupt key only sets a flag; the write goes on.
      if (errno == EINTR) continue;
      ok = false;
      break;
    }
    p += n;
    len -= static_cast<std::size_t>(n);
    written_ += static_cast<unsigned long long>(n);
  }
  pos_ = buffer_;
  if (!ok) out_ = nullptr;  // nothing more can be saved; do not try again
  return ok;
}

void ReportWriter::flushOrFail() {
  if (!flush()) failWrite();
}

void ReportWriter::makeRoom() {
  flushOrFail();
  std::size_t fill = static_cast<std::size_t>(fill_ - buffer_);
  fill_ = buffer_ + (fill < kSize / 2 ? 2 * fill : kSize);
}

void ReportWriter::putLong(const char* s, std::size_t n) {
  while (n > 0) {
    std::size_t piece = n < kMaxPiece ? n : kMaxPiece;
    put(s, piece);
    s += piece;
    n -= piece;
  }
}

namespace {

char* formatUnsigned(char* p, unsigned long long u) {
  if (u < 100000000) return ReportWriter::formatCount(p, static_cast<int>(u));
  char digits[24];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + u % 10);
    u /= 10;
  } while (u != 0);
  while (n > 0) *p++ = digits[--n];
  return p;
}

}  // namespace

char* ReportWriter::formatInt(char* p, long long v) {
  unsigned long long u = static_cast<unsigned long long>(v);
  if (v < 0) {
    *p++ = '-';
    u = 0ULL - u;
  }
  return formatUnsigned(p, u);
}

char* ReportWriter::formatPercent(char* p, float measure) {
  // The measure is a float, so the value times 10000 is exact in double
  // precision, and rounding it to an integer (ties to even, as adding and
  // taking away 2^52 does in the default rounding) gives the two decimals
  // printf would.
  double scaled = static_cast<double>(measure) * 10000.0;
  bool negative = scaled < 0;
  if (negative) scaled = -scaled;
  const double kShift = 4503599627370496.0;  // 2^52
  double rounded = scaled < kShift ? (scaled + kShift) - kShift : scaled;
  long long v = static_cast<long long>(rounded);
  if (negative && v != 0) *p++ = '-';
  p = formatUnsigned(p, static_cast<unsigned long long>(v / 100));
  *p = '.';
  p[1] = static_cast<char>('0' + v % 100 / 10);
  p[2] = static_cast<char>('0' + v % 10);
  return p + 3;
}
