/*
 * Appends strings and numbers to a caller's buffer as JSON text.
 */
#include "JsonText.h"

#include <charconv>
#include <cmath>

#include "SafeText.h"

namespace {

void appendUnicodeEscape(std::string& out, unsigned value) { appendHexByte(out, "\\u00", value); }

}  // namespace

void appendJsonString(std::string& out, std::string_view s, JsonPlace place) {
  const bool script = place == JsonPlace::kScript;
  out += '"';
  for (std::size_t i = 0; i < s.size(); ++i) {
    unsigned char ch = static_cast<unsigned char>(s[i]);
    if (ch == '"' || ch == '\\') {
      out += '\\';
      out += static_cast<char>(ch);
    } else if (ch < 0x20 || ch == 0x7F ||
               (script && (ch == '<' || ch == '>' || ch == '&'))) {
      appendUnicodeEscape(out, ch);
    } else if (ch < 0x80) {
      out += static_cast<char>(ch);
    } else if (std::size_t len = utf8SequenceLength(s, i)) {
      // U+2028 and U+2029 (E2 80 A8 and E2 80 A9) are legal in JSON strings, but older JavaScript
      // ends a line at them, so script text gets the escapes.
      if (script && len == 3 && ch == 0xE2 && s[i + 1] == '\x80' &&
          (s[i + 2] == '\xa8' || s[i + 2] == '\xa9')) {
        out += s[i + 2] == '\xa8' ? "\\u2028" : "\\u2029";
      } else {
        out.append(s.data() + i, len);
      }
      i += len - 1;
    } else {
      // A byte that starts no valid UTF-8 sequence is taken as the character of that number: 0xE9
      // becomes the escape for U+00E9.
      appendUnicodeEscape(out, ch);  // Latin-1
    }
  }
  out += '"';
}

void appendJsonNumber(std::string& out, double v, JsonInfinity infinity) {
  if (std::isnan(v) || (std::isinf(v) && infinity == JsonInfinity::kNull)) {
    out += "null";
  } else if (std::isinf(v)) {
    // JSON has no infinity; 1e999 is valid syntax beyond double's range.
    out += v > 0 ? "1e999" : "-1e999";
  } else {
    char buf[32];
    // Without a format, to_chars gives the shortest text that reads back as the same double, 24
    // characters at most.
    std::to_chars_result r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, static_cast<std::size_t>(r.ptr - buf));
  }
}
