// JsonText: strings and numbers as JSON text, for whatever a companion
// writes as JSON (a table of rules, the data inside a page).
//
// A string always comes out as valid JSON, whatever bytes it holds: '"' and
// '\' are escaped, every control character (U+0000-U+001F, U+007F) becomes
// \u00XX, and a byte that is not part of well-formed UTF-8 is read as
// Latin-1 (\u00XX). For a string inside an HTML <script> element, '<', '>',
// '&', U+2028 and U+2029 are escaped too, so that nothing in it can end the
// element or open a comment. A number is the shortest text that reads back
// to the same double; JSON has no NaN (null) and no infinity (null, or
// 1e999, the number every JSON reader turns into one). Stateless.
#ifndef VIDLO_TOOLS_JSONTEXT_H
#define VIDLO_TOOLS_JSONTEXT_H

#include <string>
#include <string_view>

enum class JsonPlace { kDocument, kScript };
enum class JsonInfinity { kNull, kOverflow };

// Appends s as a quoted JSON string.
void appendJsonString(std::string& out, std::string_view s,
                      JsonPlace place = JsonPlace::kDocument);

// Appends v as a JSON number (or null).
void appendJsonNumber(std::string& out, double v, JsonInfinity infinity);

#endif  // VIDLO_TOOLS_JSONTEXT_H
