// DescFile: the optional column description file, one line of text per data
// column, in column order.
//
// Owns: the array lines and every string in it (lines[k] describes the column
// with 0-based index k; no line end, no carriage returns, never empty in the
// file; what followed a zero byte in it is not kept).
// Borrows: the path string. The constructor reads the whole file or ends the
// program with a message, so a constructed DescFile always holds numLines
// descriptions. Other classes read lines directly and never change it.
#ifndef VIDLO_DESCFILE_H
#define VIDLO_DESCFILE_H

#include <cstdio>

class DescFile {
 public:
  // Opens the file and reads numLines descriptions from it.
  DescFile(char* fileName, int numLines);
  ~DescFile();

  // Reads the descriptions; only the constructor calls it.
  void parse();

  // Lists the columns on standard output, numbered from 1, in pages of 20
  // with a one-character pause between pages.
  void printLines();

  char** lines;

 private:
  char* fileName;
  int numLines;
  FILE* fp;

  DescFile(const DescFile&) = delete;
  DescFile& operator=(const DescFile&) = delete;
};

#endif
