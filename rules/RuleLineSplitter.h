// RuleLineSplitter: splits the first line of a rule block,
//   "Jestlize " ITEM ("a " ITEM)* "potom " ITEM ("a " ITEM)*
// with ITEM = NAME "[" CODE "] ", into its antecedent and succedent items.
//
// With the run's column descriptions, NAME must be one of them, and a
// description may itself contain " a ", " potom " or brackets: every way of
// reading the line is tried and exactly one must fit. Without them, NAME is
// the text up to the first "[CODE] "; a name that holds a bracket or starts
// or ends with a blank hints that a description contained the separators,
// and the line is refused (the caller suggests -p). Borrows the
// Descriptions, which must outlive the splitter.
#ifndef VIDLO_RULES_RULELINESPLITTER_H
#define VIDLO_RULES_RULELINESPLITTER_H

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "Descriptions.h"

struct RuleItem {
  int name = 0;  // index into the splitter's names()
  int64_t code = 0;
  int column = 0;  // 1-based column number when known, else 0
};

class RuleLineSplitter {
 public:
  // descriptions may be null (names are then taken from the text).
  explicit RuleLineSplitter(const Descriptions* descriptions);

  enum Result { kOk, kNoMatch, kAmbiguous };

  // Splits body, the line after "Jestlize ", into ante and sukc.
  Result split(std::string_view body, std::vector<RuleItem>& ante, std::vector<RuleItem>& sukc);

  // Every name an item can refer to: the descriptions, or the names met in
  // the text so far. Each distinct name is stored once.
  const std::vector<std::string>& names() const { return names_; }

 private:
  struct Name {
    std::string text;
    int id;  // index into names_
    int column;
  };
  // One item of the reading that starts at some position.
  struct Step {
    const Name* name;
    int64_t code;
    std::size_t next;  // position of the next item
    bool inSukc;       // the next item is on the succedent side
    bool last;         // this item ends the line
  };
  // Counts the readings of body from pos on (capped at 2), remembering per
  // position so that overlapping names cost no more than the line's length
  // times the names; *step (when given) is the first item of the first
  // reading, or null.
  int readings(std::string_view body, std::size_t pos, bool inSukc, std::vector<int>& memo,
               const Step** step, std::vector<Step>& steps) const;
  Result splitFree(std::string_view body, std::vector<RuleItem>& ante, std::vector<RuleItem>& sukc);

  const Descriptions* descriptions_;
  std::vector<std::string> names_;
  std::unordered_map<std::string, int> freeNames_;
  std::vector<int> memo_;  // working space of readings, kept between lines
  std::vector<Step> steps_;
  std::unordered_map<unsigned char, std::vector<Name>> byFirstByte_;
};

// Reads "[CODE] " at pos: a bracketed 32-bit decimal int and a blank. On
// success sets code and the position after the blank.
bool readCode(std::string_view s, std::size_t pos, int64_t& code, std::size_t& after);

#endif  // VIDLO_RULES_RULELINESPLITTER_H
