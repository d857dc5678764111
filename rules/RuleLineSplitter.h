// RuleLineSplitter: splits the first line of a rule block,
//   "Jestlize " ITEM ("a " ITEM)* "potom " ITEM ("a " ITEM)*
// with ITEM = NAME "[" CODE "] ", into its antecedent and succedent items.
//
// With the run's column descriptions, NAME must be one of them, and a
// description may itself contain " a ", " potom " or brackets: every way of
// reading the line is counted and exactly one must fit; an item whose name
// several description lines carry is refused, since its column is unknown.
// Without them, NAME is the text up to the first "[CODE] "; a name that
// holds a bracket or starts or ends with a blank hints that a description
// contained the separators, and the line is refused (the caller suggests
// -p). Borrows the Descriptions, which must outlive the splitter.
#ifndef VIDLO_RULES_RULELINESPLITTER_H
#define VIDLO_RULES_RULELINESPLITTER_H

#include <cstdint>
#include <deque>
#include <memory>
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

  // kSharedName: the one reading uses a name that several description
  // lines carry, so the item's column cannot be told; sharedName() says
  // which.
  enum Result { kOk, kNoMatch, kAmbiguous, kSharedName };

  // Splits body, the line after "Jestlize ", into ante and sukc. Takes time
  // linear in the line for names of a few distinct lengths, and no stack
  // beyond a constant, however many items the line holds.
  Result split(std::string_view body, std::vector<RuleItem>& ante, std::vector<RuleItem>& sukc);

  // Every name an item can refer to: the descriptions, or the names met in
  // the text so far. Each distinct name is stored once, and a name's text
  // stays where it is for the life of the splitter.
  const std::deque<std::string>& names() const { return names_; }

  // A splitter of the same descriptions with no names of its own yet (for
  // another thread: split changes the splitter's working space).
  std::unique_ptr<RuleLineSplitter> fresh() const {
    return std::unique_ptr<RuleLineSplitter>(new RuleLineSplitter(descriptions_));
  }
  // Whether names come from the descriptions (their ids are then the same
  // in every splitter of them).
  bool described() const { return descriptions_ != nullptr; }
  // Without descriptions: the text of name id, valid as long as the
  // splitter; and the id of a name, added when new, as split adds it.
  const std::string& freeName(int id) const { return names_[static_cast<std::size_t>(id)]; }
  int internFree(std::string_view name);

  // After kSharedName: the name, and the description lines that carry it.
  const std::string& sharedName() const { return sharedName_; }
  const std::vector<int>& sharedColumns() const { return sharedColumns_; }

 private:
  struct Name {
    int id;      // index into names_
    int column;  // its description line (the first one when shared)
    std::vector<int> sharedBy;  // every line carrying it, when more than one
  };
  // One item of the first reading that starts at some position.
  struct Step {
    const Name* name;
    int64_t code;
    std::size_t next;  // position of the next item
    bool inSukc;       // the next item is on the succedent side
    bool last;         // this item ends the line
  };
  Result splitFree(std::string_view body, std::vector<RuleItem>& ante, std::vector<RuleItem>& sukc);
  Result splitDescribed(std::string_view body, std::vector<RuleItem>& ante,
                        std::vector<RuleItem>& sukc);

  const Descriptions* descriptions_;
  // A deque, which never moves a string as it grows: the views below stay
  // valid.
  std::deque<std::string> names_;
  // Without descriptions: the names met so far by their text (views into
  // names_).
  std::unordered_map<std::string_view, int> freeNames_;
  // The descriptions by index into names_, and a table from text to index:
  // open addressing, half empty, each slot 1 + an index (0 = free), the
  // keyed hash of each name by index (so a probe compares texts only when
  // hashes agree, and no file can choose names that collide). With them the
  // distinct lengths of the names, ascending.
  const Name* findName(std::string_view text) const;
  std::vector<Name> described_;
  std::vector<uint32_t> slots_;
  std::vector<uint64_t> hashes_;
  std::vector<std::size_t> nameLengths_;
  // Working space of splitDescribed, kept between lines: per position, the
  // code read there (or -1); per (position, side), the number of readings
  // from there capped at 2 (or -1 when not reached) and the first step.
  std::vector<int> codeAt_;
  std::vector<int64_t> codes_;
  std::vector<std::size_t> afters_;
  std::vector<int> memo_;
  std::vector<Step> steps_;
  std::vector<std::size_t> starts_;
  std::string sharedName_;
  std::vector<int> sharedColumns_;
};

// Reads "[CODE] " at pos: a bracketed 32-bit decimal int and a blank. On
// success sets code and the position after the blank.
bool readCode(std::string_view s, std::size_t pos, int64_t& code, std::size_t& after);

#endif  // VIDLO_RULES_RULELINESPLITTER_H
