// DataRows: the rows of vidlo-csv's data file, after the header that
// DataFile writes: the codes of the kept columns, a blank between two and
// a line end after each row, fast on tall tables (every code formatted once
// per column, a row a run of fixed-size copies).
//
// Borrows everything; writes through the Sink, whose stream keeps any
// write error for its owner.
#ifndef VIDLO_CSV_DATAROWS_H
#define VIDLO_CSV_DATAROWS_H

#include <cstddef>
#include <vector>

#include "Coder.h"
#include "Sink.h"

// Writes the rows whose mark in mask equals holdout (every row when mask is
// empty), each as the codes of the columns kept, in that order.
// REQUIRES: the coders are finished, coders is not empty, mask is empty
// or has one mark per row.
void writeDataRows(Sink& sink, const std::vector<Coder>& coders, const std::vector<std::size_t>& kept,
                   const std::vector<bool>& mask, bool holdout);

#endif  // VIDLO_CSV_DATAROWS_H
