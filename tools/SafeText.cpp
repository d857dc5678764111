/*
 * Decides what may be shown as it stands: utf8SequenceLength judges the bytes from 0x80 up, and
 * visibleText copies, blanks or escapes accordingly.
 */
#include "SafeText.h"

std::size_t utf8SequenceLength(std::string_view s, std::size_t i) {
  unsigned char ch = static_cast<unsigned char>(s[i]);
  // C0 and C1 could only start overlong forms and F5 upwards would pass U+10FFFF, so they count as
  // no lead byte.
  std::size_t len = ch >= 0xC2 && ch < 0xE0 ? 2 : ch >= 0xE0 && ch < 0xF0 ? 3
                  : ch >= 0xF0 && ch < 0xF5 ? 4 : 0;
  if (len == 0 || i + len > s.size()) return 0;
  for (std::size_t k = 1; k < len; ++k)
    if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return 0;
  unsigned char c1 = static_cast<unsigned char>(s[i + 1]);
  // E0 followed by less than A0 is overlong; ED followed by A0 or more is a surrogate, U+D800 to
  // U+DFFF.
  if (len == 3 && ((ch == 0xE0 && c1 < 0xA0) || (ch == 0xED && c1 >= 0xA0))) return 0;
  if (len == 4 && ((ch == 0xF0 && c1 < 0x90) || (ch == 0xF4 && c1 >= 0x90))) return 0;
  return len;
}

void appendHexByte(std::string& out, const char* prefix, unsigned value) {
  static const char kHex[] = "0123456789abcdef";
  out += prefix;
  out += kHex[(value >> 4) & 15];
  out += kHex[value & 15];
}

namespace {

void appendEscape(std::string& out, unsigned value) { appendHexByte(out, "\\x", value); }

}  // namespace

std::string visibleText(std::string_view s, bool escapeInvalid, bool oneLine) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    // Bytes from 0x80 end the run whether char is signed (negative, below 0x20) or unsigned (not
    // below 0x7F).
    std::size_t plain = i;
    while (plain < s.size() && s[plain] >= 0x20 && s[plain] < 0x7F) ++plain;
    if (plain > i) {
      out.append(s.data() + i, plain - i);
      i = plain;
      if (i == s.size()) break;
    }
    unsigned char ch = static_cast<unsigned char>(s[i]);
    if (oneLine && (ch == '\t' || ch == '\n' || ch == '\r')) {
      out += ' ';
    } else if (ch < 0x20 || ch == 0x7F) {
      appendEscape(out, ch);
    } else if (ch < 0x80) {
      out += static_cast<char>(ch);
    } else if (std::size_t len = utf8SequenceLength(s, i)) {
      unsigned char c1 = static_cast<unsigned char>(s[i + 1]);
      // C2 9B, for instance, is U+009B: the second byte equals the code point, so it is escaped
      // directly as \x9b.
      if (ch == 0xC2 && c1 < 0xA0)
        appendEscape(out, c1);  // U+0080..U+009F
      else
        out.append(s.data() + i, len);
      i += len - 1;
    } else if (escapeInvalid) {
      appendEscape(out, ch);
    } else {
      out += static_cast<char>(ch);
    }
  }
  return out;
}
