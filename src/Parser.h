// Parser: reads the data file named on the command line and normalises it.
//
// The file is a title line, the row count R and the column count C, then R x C
// integers, read with the rules of "%d" (white space of any kind separates
// them; the division into lines carries no meaning). After loading, every
// column is shifted so that its smallest value becomes code 0.
//
// Owns: the start of the title line (nothing reads it), the matrix (one
// contiguous block of R rows of C ints), the R row pointers into it (made on
// the first getData(): the search reads the block itself, so a run never
// pays for them) and the two per-column arrays. Borrows: the path string, which must
// outlive the Parser. The getters load the file on first use; callers read
// through the returned pointers and never change or free what they point to.
// Every failure ends the program with a message; a getter always returns
// loaded data.
#ifndef VIDLO_PARSER_H
#define VIDLO_PARSER_H

#include <cstdio>

class Parser {
 public:
  // Opens the file (reading nothing yet); ends the program when it cannot.
  explicit Parser(char* fileName);
  ~Parser();

  // Reads and normalises the whole file, closes it and returns 1. Never
  // returns on failure.
  int parse();

  int** getData() { if (!parsed) parse(); if (data == nullptr) makeRows(); return data; }
  // The matrix row by row: row i is getMatrix() + i * getCols().
  const int* getMatrix() { if (!parsed) parse(); return block; }
  int* getMinKat() { if (!parsed) parse(); return minKat; }
  int* getMaxKat() { if (!parsed) parse(); return maxKat; }
  int getRows() { if (!parsed) parse(); return rows; }
  int getCols() { if (!parsed) parse(); return cols; }

 private:
  char* fileName;
  int** data;    // data[row][column], codes 0 .. maxKat[column]-1
  char* header;  // the first 255 bytes of the title line, without its newline
  int rows;
  int cols;
  int parsed;
  int* maxKat;   // number of categories per column (the running maximum while reading)
  int* minKat;   // smallest value per column
  FILE* fp;
  int* block;    // the R x C ints that data points into

  // The row pointers into block; ends the program when they cannot be
  // allocated, as loading does.
  void makeRows();

  Parser(const Parser&) = delete;
  Parser& operator=(const Parser&) = delete;
};

#endif
