// TextLines: the lines of a whole text, as both companions' readers of
// line-based files (reports, codebooks) take them.
#ifndef VIDLO_TOOLS_TEXTLINES_H
#define VIDLO_TOOLS_TEXTLINES_H

#include <string>
#include <string_view>
#include <vector>

// Splits text into lines at byte 10, dropping one carriage return before it;
// a final line without a line end counts, an empty text has no lines.
// The views point into text.
std::vector<std::string_view> splitLines(const std::string& text);

#endif  // VIDLO_TOOLS_TEXTLINES_H
