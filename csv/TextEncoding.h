// TextEncoding: checks that input text is UTF-8 and converts text of
// another encoding into UTF-8 through iconv(3) of the C library, so that
// every file vidlo-csv writes holds UTF-8 whatever the input was.
//
// Plain functions; nothing is kept between calls.
#ifndef VIDLO_CSV_TEXTENCODING_H
#define VIDLO_CSV_TEXTENCODING_H

#include <cstddef>
#include <string>

// Offset of the first byte of text that does not belong to a well-formed
// UTF-8 sequence (overlong forms, surrogates and values above U+10FFFF
// included), or size when the whole text is UTF-8.
std::size_t firstInvalidUtf8(const char* text, std::size_t size);

// Converts text from the encoding named (any name iconv knows: cp1250,
// latin2, latin1, ...) into UTF-8, replacing it.
// On failure returns false and sets message to the complete line for
// standard error; text is then unchanged. A byte that is not a character of
// the encoding is reported by its line (counted in the characters before it,
// not in raw 0x0A bytes) and its offset; the name is shown with control
// bytes escaped.
bool convertToUtf8(const std::string& encoding, std::string& text, std::string& message);

// Physical line (from 1) of the byte at offset.
long lineOfOffset(const char* text, std::size_t offset);

#endif
