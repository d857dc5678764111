// Common: the small value types every class shares, and the two measures of
// a four-fold table. Nothing here owns memory or has state; the program's
// services live in their own units (Exit, Files, Memory).
#ifndef VIDLO_COMMON_H
#define VIDLO_COMMON_H

// A list of ints handed around by value. Copying it copies the pointer; the
// party that allocated elems owns the ints.
struct Array {
  int* elems;
  int num;
};

// One four-fold table: a = antecedent and succedent hold, b = antecedent
// only, c = succedent only, d = neither.
struct FourCellsTable {
  int a;
  int b;
  int c;
  int d;
};

// An exact fraction num/den (den > 0). den == 0 means "no exact value known":
// such a ratio equals nothing.
struct Ratio {
  long long num;
  long long den;
};

// True when x/total equals r exactly (total > 0).
bool ratioEquals(long long x, long long total, Ratio r);

// The two measures of a table, in single precision: the confidence
// a / (a + b) (-1 when a = b = 0) and the support a / (a + b + c + d).
// REQUIRES for supportOf: a + b + c + d > 0.
float confidenceOf(FourCellsTable t);
float supportOf(FourCellsTable t);

#endif
