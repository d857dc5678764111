#include "TextEncoding.h"

#include <iconv.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

std::size_t firstInvalidUtf8(const char* text, std::size_t size) {
  const unsigned char* s = reinterpret_cast<const unsigned char*>(text);
  std::size_t i = 0;
  while (i < size) {
    // Runs of ASCII are the common case: eight bytes at a time.
    while (i + 8 <= size) {
      std::uint64_t word;
      std::memcpy(&word, s + i, 8);
      if (word & 0x8080808080808080ULL) break;
      i += 8;
    }
    if (i >= size) break;
    unsigned char c = s[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    std::size_t len;
    unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
    if (c >= 0xC2 && c <= 0xDF) {
      len = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
      len = 3;
      if (c == 0xE0) lo = 0xA0;        // overlong
      if (c == 0xED) hi = 0x9F;        // surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
      len = 4;
      if (c == 0xF0) lo = 0x90;        // overlong
      if (c == 0xF4) hi = 0x8F;        // above U+10FFFF
    } else {
      return i;
    }
    if (i + len > size) return i;
    if (s[i + 1] < lo || s[i + 1] > hi) return i;
    for (std::size_t k = 2; k < len; ++k)
      if (s[i + k] < 0x80 || s[i + k] > 0xBF) return i;
    i += len;
  }
  return size;
}

long lineOfOffset(const char* text, std::size_t offset) {
  long line = 1;
  for (const char* p = text; (p = static_cast<const char*>(std::memchr(p, '\n', text + offset - p))) != nullptr; ++p)
    ++line;
  return line;
}

bool convertToUtf8(const std::string& encoding, std::unique_ptr<char[]>& text, std::size_t& size,
                   std::string& message) {
  iconv_t cd = iconv_open("UTF-8", encoding.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    message = "Nezname kodovani " + encoding + " (parametr --encoding)\n";
    return false;
  }
  // Most single-byte encodings need at most three bytes a character, and
  // text is mostly ASCII; the buffer grows when that guess is short.
  std::size_t capacity = size + size / 2 + 64;
  std::unique_ptr<char[]> out(new char[capacity]);
  char* in = text.get();
  std::size_t inLeft = size;
  char* to = out.get();
  std::size_t toLeft = capacity;
  bool ok = true;
  while (inLeft > 0) {
    if (iconv(cd, &in, &inLeft, &to, &toLeft) != static_cast<std::size_t>(-1)) continue;
    if (errno == E2BIG) {
      std::size_t used = capacity - toLeft;
      std::size_t bigger = capacity * 2;
      std::unique_ptr<char[]> grown(new char[bigger]);
      std::memcpy(grown.get(), out.get(), used);
      out.swap(grown);
      capacity = bigger;
      to = out.get() + used;
      toLeft = capacity - used;
      continue;
    }
    // EILSEQ: not a character of the encoding; EINVAL: cut off at the end.
    std::size_t offset = static_cast<std::size_t>(in - text.get());
    char buf[256];
    std::snprintf(buf, sizeof buf,
                  "Chyba v souboru CSV na radku %ld: bajt %zu (pocitano od 0) neni znak kodovani %s\n",
                  lineOfOffset(text.get(), offset), offset, encoding.c_str());
    message = buf;
    ok = false;
    break;
  }
  if (ok) {
    // Return to the initial shift state (stateful encodings end with bytes).
    while (iconv(cd, nullptr, nullptr, &to, &toLeft) == static_cast<std::size_t>(-1) && errno == E2BIG) {
      std::size_t used = capacity - toLeft;
      std::unique_ptr<char[]> grown(new char[capacity * 2]);
      std::memcpy(grown.get(), out.get(), used);
      out.swap(grown);
      capacity *= 2;
      to = out.get() + used;
      toLeft = capacity - used;
    }
  }
  iconv_close(cd);
  if (!ok) return false;
  size = capacity - toLeft;
  text.swap(out);
  return true;
}
