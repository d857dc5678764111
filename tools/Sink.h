// Sink: a buffered writer of many small pieces (texts, characters, ints) to
// a stream. Ints are formatted by hand because a printf per cell dominates
// the run time on tall tables.
//
// Borrows the stream, which must stay open while the Sink lives; the
// destructor writes whatever is still buffered. Write errors are left in the
// stream's error flag for its owner to check.
#ifndef VIDLO_TOOLS_SINK_H
#define VIDLO_TOOLS_SINK_H

#include <cstdio>
#include <string>
#include <string_view>

class Sink {
 public:
  explicit Sink(std::FILE* out);
  ~Sink() { flush(); }
  Sink(const Sink&) = delete;
  Sink& operator=(const Sink&) = delete;

  void put(std::string_view s);
  void put(char ch);
  // Writes v in decimal, with a minus sign when negative.
  void put(long long v);
  void flush();

 private:
  static const std::size_t kChunk = 1 << 16;
  std::FILE* out_;
  std::string buf_;
};

#endif
