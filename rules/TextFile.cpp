/*
 * Reads an input whole and cuts it into lines without copying them. load fills a TextFile, and
 * splitLines returns views that stay valid only while that text is neither changed nor destroyed.
 */
#include "TextFile.h"

#include <sys/stat.h>

#include <cstdio>

bool TextFile::load(const std::string& name, std::string& error) {
  path = name;
  text.clear();
  bool isStdin = name == "-";
  std::FILE* in = isStdin ? stdin : std::fopen(name.c_str(), "rb");
  struct stat st;
  // fopen can succeed on a directory when reading, so the type is checked here, before any read.
  if (in == nullptr || fstat(fileno(in), &st) != 0 || S_ISDIR(st.st_mode)) {
    if (in != nullptr && !isStdin) std::fclose(in);
    error = "Nelze otevrit vstupni soubor " + name + "\n";
    return false;
  }
  regular = !isStdin && S_ISREG(st.st_mode);
  dev = st.st_dev;
  ino = st.st_ino;
  // The size is only a hint; the loop reads to the end whatever the file's length turns out to be.
  if (regular) text.reserve(static_cast<std::size_t>(st.st_size));
  char buf[1 << 16];
  std::size_t got;
  while ((got = std::fread(buf, 1, sizeof buf, in)) > 0) text.append(buf, got);
  // Must be asked before fclose, which ends the stream's life.
  bool bad = std::ferror(in) != 0;
  if (!isStdin) std::fclose(in);
  if (bad) {
    error = "Chyba pri cteni vstupniho souboru " + name + "\n";
    return false;
  }
  return true;
}

std::vector<std::string_view> splitLines(const std::string& text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    std::size_t next = end == std::string::npos ? text.size() : end + 1;
    if (end == std::string::npos) end = text.size();
    std::size_t len = end - start;
    // The length test keeps an empty line from looking at the byte before its start.
    if (len > 0 && text[end - 1] == '\r') --len;
    lines.emplace_back(text.data() + start, len);
    start = next;
  }
  return lines;
}
