// SafeText: names and levels as the companions write them, so that no byte
// of a table's own text can act on the terminal that shows it, or break
// the format it is written in.
//
// Control characters (U+0000-U+001F, U+007F and U+0080-U+009F) become the
// visible escape \xHH (ESC is "\x1b", the C1 CSI "\x9b"). With
// escapeInvalid, so does every byte that is not part of well-formed UTF-8
// (Latin-1 "\xc8esk\xe9"): the result is then valid UTF-8 that every
// format (text, csv, json, the page) carries unchanged. A backslash stays
// as it is. With oneLine, TAB, CR and LF become blanks instead, so that
// the text fits in one line or one TAB-separated field. Stateless; one pass,
// runs of plain bytes copied whole.
#ifndef VIDLO_TOOLS_SAFETEXT_H
#define VIDLO_TOOLS_SAFETEXT_H

#include <string>
#include <string_view>

std::string visibleText(std::string_view s, bool escapeInvalid, bool oneLine = false);

// A name, level or title as one line of a file, or one TAB-separated field:
// TAB, CR and LF become blanks, other control characters escapes; other
// bytes (stray ones too) stay.
inline std::string oneLine(std::string_view s) { return visibleText(s, false, true); }

// The length of the well-formed UTF-8 sequence that starts at s[i] (a lead
// byte of 0x80 or above), or 0 when the bytes there are not one.
// REQUIRES: i < s.size().
std::size_t utf8SequenceLength(std::string_view s, std::size_t i);

// Appends prefix and the two lower-case hex digits of the byte value
// ("\\x" 0x1b gives "\x1b").
void appendHexByte(std::string& out, const char* prefix, unsigned value);

#endif  // VIDLO_TOOLS_SAFETEXT_H
