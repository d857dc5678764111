#include "Sink.h"

Sink::Sink(std::FILE* out) : out_(out) { buf_.reserve(kChunk + 64); }

void Sink::put(std::string_view s) {
  if (s.size() >= kChunk) {
    // A long piece goes out as it is, not through a copy in the buffer.
    flush();
    std::fwrite(s.data(), 1, s.size(), out_);
    return;
  }
  buf_.append(s.data(), s.size());
  if (buf_.size() >= kChunk) flush();
}

void Sink::put(char ch) {
  buf_.push_back(ch);
  if (buf_.size() >= kChunk) flush();
}

void Sink::put(long long v) {
  char tmp[24];
  int n = 0;
  // Negate in unsigned arithmetic so that the smallest value has no overflow.
  unsigned long long u = v < 0 ? 0ULL - static_cast<unsigned long long>(v)
                               : static_cast<unsigned long long>(v);
  do {
    tmp[n++] = static_cast<char>('0' + u % 10);
    u /= 10;
  } while (u != 0);
  if (v < 0) buf_.push_back('-');
  while (n > 0) buf_.push_back(tmp[--n]);
  if (buf_.size() >= kChunk) flush();
}

void Sink::flush() {
  if (!buf_.empty()) std::fwrite(buf_.data(), 1, buf_.size(), out_);
  buf_.clear();
}
