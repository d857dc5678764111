// Parser: reads the data file named on the command line and normalises it.
//
// The file is a title line, the row count R and the column count C, then R x C
// integers, read with the rules of "%d" (white space of any kind separates
// them; the division into lines carries no meaning). After loading, every
// column's codes are its values less its smallest value, so they start at 0.
//
// The matrix is held as narrow as its values allow: one byte a value while
// every value read lies in 0 .. 255, two while they fit 16 bits, else an
// int; the block is widened once when a value that does not fit is read.
// The block keeps the values as read; their codes are computed as they are
// given out.
// A tall table of small categories thus takes a quarter of the memory (and
// of the kernel's zeroing of fresh pages) that ints would.
//
// Owns: the start of the title line (nothing reads it), the matrix (one
// contiguous block of R rows of C values), the R row pointers into an int
// copy of the codes (both made on the first getData(): the search gathers
// codes from the block itself, so a run never pays for them) and the two
// per-column arrays. Borrows: the path string, which must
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
  // Bytes a value takes in the matrix: 1, 2 or 4.
  int getCodeBytes() { if (!parsed) parse(); return codeBytes; }
  // The codes of the columns columns[0 .. chosen) of rows from .. from +
  // count - 1 into out, row by row: out[r * chosen + k] is the code of row
  // from + r in column columns[k]. REQUIRES: the rows and columns exist.
  void gatherCodes(int from, int count, const int* columns, int chosen, int* out);
  // Adds 1 to count[key] for every row, key the cell index of the row's
  // codes in columns[0 .. chosen) with radix[k] the radix of position k
  // (the first position the most significant digit): the dense count of
  // value combinations, read from the matrix itself. REQUIRES: every key
  // lies within count, radix[k] the number of categories of columns[k].
  void countCells(const int* columns, int chosen, const int* radix, int* count);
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
  void* block;    // the R x C values, codeBytes each, row by row
  int codeBytes;
  int* wide;      // the codes as ints, for data

  // The row pointers of ints; ends the program when they cannot be
  // allocated, as loading does.
  void makeRows();

  Parser(const Parser&) = delete;
  Parser& operator=(const Parser&) = delete;
};

#endif
