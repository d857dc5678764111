// HoldoutSplit: which rows of a table go to the holdout part, chosen at
// random but repeatably from a seed.
//
// The choice depends only on the number of rows, the fraction and the seed,
// and is the same on every platform: the generator is std::mt19937_64 (its
// output is fixed by the standard) and the draw is our own selection
// sampling, so no library's shuffle or distribution enters. Owns its mask.
#ifndef VIDLO_CSV_HOLDOUTSPLIT_H
#define VIDLO_CSV_HOLDOUTSPLIT_H

#include <cstdint>
#include <string>
#include <vector>

// Parses the fraction of --holdout: a decimal number strictly between 0 and 1.
bool parseHoldoutFraction(const std::string& text, double& out);

// Parses the seed of --seed: decimal digits, at most 2^64 - 1.
bool parseHoldoutSeed(const std::string& text, uint64_t& out);

// round(F x rows), halves rounded up, computed exactly from F as written
// (text, as parseHoldoutFraction accepted it).
std::size_t holdoutRows(const std::string& text, std::size_t rows);

// A mask over rows with exactly `chosen` entries true, every such mask
// equally likely, the same for the same arguments.
// REQUIRES: chosen <= rows.
std::vector<bool> chooseHoldoutRows(std::size_t rows, std::size_t chosen, uint64_t seed);

#endif  // VIDLO_CSV_HOLDOUTSPLIT_H
