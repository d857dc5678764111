// ReportWriter: the one buffer between the rule report and its file.
//
// The report is the program's only large output (tens of megabytes when
// every table is a rule), so it bypasses the stream's own small buffer:
// rule blocks are formatted straight into one buffer of kSize bytes, which
// goes to the file descriptor with write(2) when it fills (the first fill
// of a report at kFirstFill bytes, each next one at twice the last, up to
// kSize: a short report then touches few of the buffer's pages, each of
// which costs the process a page fault, while a long one is written in
// writes of kSize bytes, which the file's page cache takes at the least
// cost a byte), at the end of the
// search and on every end of the program (attach() registers flush() with
// Exit, whose fatal() and interrupt end run it, so no buffered byte is
// lost). A write interrupted by a signal is retried, a short write
// continued; a write that fails drops the buffer and ends the program with
// the write error (status -1).
//
// One report at a time: attach() names the stream (what the stream itself
// still buffers is flushed before the first byte of ours), detach() ends
// it. The buffer is static storage, so no allocation can fail here and a
// fatal end that skips destructors leaves nothing dangling. The count of
// bytes written is kept for the status line.
#ifndef VIDLO_REPORTWRITER_H
#define VIDLO_REPORTWRITER_H

#include <cstddef>
#include <cstdio>
#include <cstring>

class ReportWriter {
 public:
  static const std::size_t kSize = std::size_t{1} << 20;
  static const std::size_t kFirstFill = std::size_t{1} << 16;
  // Longest piece room() hands out.
  static const std::size_t kMaxPiece = 4096;

  // Starts the report on out (after flushing what an earlier one left). A
  // stream without a file descriptor (in memory) is written through stdio.
  static void attach(FILE* out);
  // Writes everything buffered and forgets the stream.
  static void detach();
  // The stream attached, or null.
  static FILE* stream() { return out_; }
  // Writes everything buffered; false (the buffer dropped, nothing more
  // written until the next attach) when the file refused it.
  static bool flush();
  // Flushes, and ends the program with the write error when that fails.
  static void flushOrFail();

  // A pointer to at least n <= kMaxPiece free bytes; advance() then says
  // how many were used.
  static char* room(std::size_t n) {
    if (static_cast<std::size_t>(fill_ - pos_) < n) makeRoom();
    return pos_;
  }
  static void advance(char* end) { pos_ = end; }
  static void put(const char* s, std::size_t n) {
    if (n <= kMaxPiece) {
      char* p = room(n);
      std::memcpy(p, s, n);
      pos_ = p + n;
    } else {
      putLong(s, n);
    }
  }
  static void put(const char* s) { put(s, std::strlen(s)); }

  // "%d" of v at p; returns the end. REQUIRES: 24 bytes of room at p.
  static char* formatInt(char* p, long long v);
  // "%d" of a count, inline: a rule block holds four of them, so this is
  // the report's most frequent piece of formatting. REQUIRES: v >= 0, 24
  // bytes of room at p.
  static char* formatCount(char* p, int v) {
    unsigned u = static_cast<unsigned>(v);
    if (u < 10000) return formatQuad(p, u);
    if (u < 100000) {
      // Five digits, the usual size of a table's larger cells: the first
      // one by itself, no lengths looked up.
      unsigned high = u / 10000;
      *p = static_cast<char>('0' + high);
      std::memcpy(p + 1, kDigitQuads.text + 4 * (u - 10000 * high), 4);
      return p + 5;
    }
    if (u < 100000000) {
      p = formatQuad(p, u / 10000);
      std::memcpy(p, kDigitQuads.text + 4 * (u % 10000), 4);
      return p + 4;
    }
    return formatInt(p, v);
  }
  // "%3.2f" of measure * 100 at p, byte for byte as printf does; returns
  // the end. REQUIRES: 12 bytes of room at p.
  static char* formatPercent(char* p, float measure);

  // Bytes handed to the file so far plus those buffered.
  static unsigned long long bytes() {
    return written_ + static_cast<unsigned long long>(pos_ - buffer_);
  }

 private:
  static char buffer_[kSize];
  static char* pos_;
  static char* fill_;  // where the buffer is written next (at most its end)
  static FILE* out_;
  static unsigned long long written_;

  // "0000" "0001" ... "9999": four digits at a time; lead holds the same
  // numbers without their leading zeros (left-aligned, four bytes each),
  // digits their lengths. Made by the compiler (the constructor is
  // constexpr and the table constant-initialised), so a run does not spend
  // its start-up on it.
  struct DigitQuads {
    char text[40000] = {};
    char lead[40000] = {};
    unsigned char digits[10000] = {};
    constexpr DigitQuads() {
      for (int i = 0; i < 10000; ++i) {
        const char quad[4] = {static_cast<char>('0' + i / 1000), static_cast<char>('0' + i / 100 % 10),
                              static_cast<char>('0' + i / 10 % 10), static_cast<char>('0' + i % 10)};
        int n = i < 10 ? 1 : i < 100 ? 2 : i < 1000 ? 3 : 4;
        for (int k = 0; k < 4; ++k) {
          text[4 * i + k] = quad[k];
          lead[4 * i + k] = k < n ? quad[4 - n + k] : '0';
        }
        digits[i] = static_cast<unsigned char>(n);
      }
    }
  };
  static const DigitQuads kDigitQuads;

  static void makeRoom();
  static void putLong(const char* s, std::size_t n);
  // u < 10000 without leading zeros at p; returns the end. REQUIRES: four
  // bytes of room.
  static char* formatQuad(char* p, unsigned u) {
    std::memcpy(p, kDigitQuads.lead + 4 * u, 4);
    return p + kDigitQuads.digits[u];
  }
};

#endif
