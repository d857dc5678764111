// DataCheck: the rules of a report on data files. --data: the file the
// report came from, on which every rule's cells must be the report's, and
// which gives each rule its productive p (against every rule with a smaller
// antecedent). --holdout: a second file of the same table, on which the
// selected rules are counted again and their p values adjusted over exactly
// them.
//
// Before its rows are used a file is checked against what is known of the
// report's table: its number of columns (from the descriptions, else the
// codebook, else the mining data) and each column's codes (within the
// codebook's, else the mining data's range).
//
// Borrows the store and the codebook, which must outlive it; owns the
// figures it computes, by rule. Every fault writes one message to standard
// error and makes the call return false.
#ifndef VIDLO_RULES_DATACHECK_H
#define VIDLO_RULES_DATACHECK_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Codebook.h"
#include "PValueAdjust.h"
#include "RowSets.h"
#include "RuleRow.h"
#include "RuleStore.h"

class DataCheck {
 public:
  // codebook may be null; describedColumns is the description file's
  // number of columns (0 without one). REQUIRES: the store keeps data items.
  DataCheck(const RuleStore& store, const Codebook* codebook, int describedColumns)
      : store_(store), codebook_(codebook), describedColumns_(describedColumns) {}

  // --data: checks every rule's cells on the file at path, then sets each
  // rule's productive p.
  bool onMiningData(const std::string& path);
  // --holdout: counts the rules at order on the file at path, adjusts their
  // p values over exactly them (by adjust), and, with haveMaxP, drops from
  // order those adjusted above maxP.
  bool onHoldout(const std::string& path, Adjustment adjust, bool haveMaxP, double maxP,
                 std::vector<std::size_t>& order);

  // Sets the productive and holdout fields of row from rule i's figures
  // (those of the checks that ran; a rule not counted on the holdout data
  // gets zero cells).
  void fill(std::size_t i, RuleRow& row) const;

 private:
  // Reads a data file for the store's items and checks its columns and
  // codes (against mining's ranges when there is no codebook).
  bool readData(const std::string& path, RowSets& data, const RowSets* mining) const;

  const RuleStore& store_;
  const Codebook* codebook_;
  int describedColumns_;

  std::unique_ptr<RowSets> mining_;     // kept for the holdout file's ranges
  std::vector<double> productiveLogP_;  // natural logs, by rule, with --data
  // By rule, with --holdout (only those evaluated are set).
  struct HoldoutCells {
    uint32_t a = 0, b = 0, c = 0, d = 0;
    double logP = 0, logAdjusted = 0;
  };
  std::vector<HoldoutCells> holdout_;
  int64_t holdoutRows_ = 0;
};

#endif  // VIDLO_RULES_DATACHECK_H
