#include "TextEncoding.h"

#include <iconv.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "SafeText.h"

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

bool convertToUtf8(const std::string& encoding, std::string& text, std::string& message) {
  // The name is the user's bytes: shown with its control bytes escaped.
  const std::string shown = visibleText(encoding, true);
  iconv_t cd = iconv_open("UTF-8", encoding.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    message = "Nezname kodovani " + shown + " (parametr --encoding)\n";
    return false;
  }
  // Most single-byte encodings need at most three bytes a character, and
  // text is mostly ASCII; the buffer grows when that guess is short.
  std::string out(text.size() + text.size() / 2 + 64, '\0');
  char* in = &text[0];
  std::size_t inLeft = text.size();
  std::size_t used = 0;
  bool ok = true;
  for (;;) {
    char* to = &out[used];
    std::size_t toLeft = out.size() - used;
    // With no input left, the call returns to the initial shift state
    // (stateful encodings end with bytes of their own).
    std::size_t rc = inLeft > 0 ? iconv(cd, &in, &inLeft, &to, &toLeft)
                                : iconv(cd, nullptr, nullptr, &to, &toLeft);
    used = out.size() - toLeft;
    if (rc != static_cast<std::size_t>(-1)) {
      if (inLeft == 0 && in == nullptr) break;
      if (inLeft == 0) in = nullptr;  // flush next
      continue;
    }
    if (errno == E2BIG) {
      out.resize(out.size() * 2);
      continue;
    }
    // EILSEQ: not a character of the encoding; EINVAL: cut off at the end.
    // The line is counted in the characters converted so far: in UTF-16 or
    // UTF-32 a byte 0x0A is often part of another character.
    std::size_t offset = in == nullptr ? text.size() : static_cast<std::size_t>(in - text.data());
    char buf[96];
    std::snprintf(buf, sizeof buf, "Chyba v souboru CSV na radku %ld: bajt %zu (pocitano od 0) ",
                  lineOfOffset(out.data(), used), offset);
    message = buf + ("neni znak kodovani " + shown + "\n");
    ok = false;
    break;
  }
  iconv_close(cd);
  if (!ok) return false;
  out.resize(used);
  text.swap(out);
  return true;
}
