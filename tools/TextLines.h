// TextLines: the lines of a whole text, as both companions' readers of
// line-based files (reports, codebooks) take them: as a table, or one by one.
//
// Owns nothing: the views and the cursor point into the text, which must
// outlive them. Both give the same lines, in order.
#ifndef VIDLO_TOOLS_TEXTLINES_H
#define VIDLO_TOOLS_TEXTLINES_H

#include <string>
#include <string_view>
#include <vector>

// Splits text into lines at byte 10, dropping one carriage return before it;
// a final line without a line end counts, an empty text has no lines.
// The views point into text.
std::vector<std::string_view> splitLines(const std::string& text);

// The same lines one at a time, without a table of them (a large report's
// table of views took more memory than its records). Borrows the text.
class LineCursor {
 public:
  explicit LineCursor(std::string_view text) : rest_(text) { load(); }
  // No line is left.
  bool atEnd() const { return atEnd_; }
  // The line in hand, as splitLines gives it. REQUIRES: !atEnd().
  std::string_view line() const { return line_; }
  // How many lines came before the one in hand (at the end: all of them).
  long index() const { return index_; }
  // Goes on to the next line. REQUIRES: !atEnd().
  void advance() {
    ++index_;
    load();
  }

 private:
  void load();
  std::string_view rest_, line_;
  long index_ = 0;
  bool atEnd_ = false;
};

#endif  // VIDLO_TOOLS_TEXTLINES_H
