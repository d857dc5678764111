// TextFile: reads a whole input (a named file, or standard input for "-")
// into memory, with vidlo-csv's messages for a file that cannot be opened or
// read.
//
// Owns nothing beyond the returned text. The device and inode of a named
// file are kept so that an output path naming an input can be refused.
#ifndef VIDLO_RULES_TEXTFILE_H
#define VIDLO_RULES_TEXTFILE_H

#include <string>
#include <string_view>
#include <vector>

struct TextFile {
  std::string path;  // as given; "-" is standard input
  std::string text;
  bool regular = false;  // a named file (device and inode are valid)
  unsigned long long dev = 0, ino = 0;

  // Reads path into text; on failure returns false with the message (one
  // line ending in a line end) in error.
  bool load(const std::string& path, std::string& error);
};

// Splits text into lines at byte 10, dropping one carriage return before it;
// a final line without a line end counts, an empty text has no lines.
// The views point into text.
std::vector<std::string_view> splitLines(const std::string& text);

#endif  // VIDLO_RULES_TEXTFILE_H
