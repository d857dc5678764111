#include "TextLines.h"

#include <algorithm>
#include <cstring>

std::vector<std::string_view> splitLines(const std::string& text) {
  std::vector<std::string_view> lines;
  // Sized once: grown by doubling, the table would take up to twice its
  // room, and hold two copies while it moves (the peak of a large report).
  lines.reserve(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1);
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    std::size_t next = end == std::string::npos ? text.size() : end + 1;
    if (end == std::string::npos) end = text.size();
    std::size_t len = end - start;
    if (len > 0 && text[end - 1] == '\r') --len;
    lines.emplace_back(text.data() + start, len);
    start = next;
  }
  return lines;
}

void LineCursor::load() {
  if (rest_.empty()) {
    atEnd_ = true;
    line_ = std::string_view();
    return;
  }
  const void* found = std::memchr(rest_.data(), '\n', rest_.size());
  std::size_t end = found == nullptr ? rest_.size()
                                     : static_cast<std::size_t>(static_cast<const char*>(found) -
                                                                rest_.data());
  std::size_t len = end > 0 && rest_[end - 1] == '\r' ? end - 1 : end;
  line_ = rest_.substr(0, len);
  rest_.remove_prefix(found == nullptr ? end : end + 1);
}
