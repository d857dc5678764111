/*
 * Turns the text of a rule line into antecedent and succedent items by one of two routes, chosen
 * by whether descriptions were given. With descriptions, the constructor builds a hash table of
 * the names, and splitDescribed counts the readings of the line from right to left, then walks the
 * single one that fits. Without them, splitFree cuts the line greedily from left to right and
 * gives ids to names as it meets them. Both routes recognise codes with readCode and write working
 * space or names into the splitter, so one splitter must not split two lines at once.
 */
#include "RuleLineSplitter.h"

#include <climits>
#include <algorithm>
#include <set>

#include "SeededHash.h"

// Leaves code and after untouched on failure. For "[-12] " at position 0 it gives code -12 and
// after 6.
bool readCode(std::string_view s, std::size_t pos, int64_t& code, std::size_t& after) {
  if (pos >= s.size() || s[pos] != '[') return false;
  std::size_t i = pos + 1;
  bool negative = i < s.size() && s[i] == '-';
  if (negative) ++i;
  std::size_t digits = i;
  // The scan stops after eleven digits, so v stays below 10^11 and cannot overflow before the
  // range check.
  int64_t v = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9' && i - digits < 11) v = v * 10 + (s[i++] - '0');
  if (i == digits || i - digits > 10 || i + 1 >= s.size() || s[i] != ']' || s[i + 1] != ' ')
    return false;
  if (negative) v = -v;
  if (v < INT_MIN || v > INT_MAX) return false;
  code = v;
  after = i + 2;
  return true;
}

namespace {

bool startsWith(std::string_view s, std::size_t pos, std::string_view prefix) {
  // pos must not exceed s.size(), since the subtraction is unsigned; pos equal to the size is fine
  // and matches no separator.
  return s.size() - pos >= prefix.size() && s.compare(pos, prefix.size(), prefix) == 0;
}

}  // namespace

RuleLineSplitter::RuleLineSplitter(const Descriptions* descriptions) : descriptions_(descriptions) {
  if (descriptions_ == nullptr) return;
  // names_ is filled before any view into it is taken.
  std::unordered_map<std::string, std::vector<int>> lines;
  for (const Descriptions::Column& c : descriptions_->columns()) {
    auto& seen = lines[c.name];
    if (seen.empty()) names_.push_back(c.name);
    seen.push_back(c.number);
  }
  std::set<std::size_t> lengths;
  // A power of two lets a mask replace the modulo, and at least twice as many slots as names
  // leaves free ones, which is what ends a probe. Ten names get 32 slots.
  std::size_t size = 16;
  while (size < names_.size() * 2) size *= 2;
  slots_.assign(size, 0);
  for (std::size_t id = 0; id < names_.size(); ++id) {
    const std::vector<int>& carriers = lines[names_[id]];
    Name name{static_cast<int>(id), carriers.front(), {}};
    if (carriers.size() > 1) name.sharedBy = carriers;
    described_.push_back(std::move(name));
    uint64_t h = seededHash(names_[id]);
    hashes_.push_back(h);
    std::size_t k = h & (size - 1);
    while (slots_[k] != 0) k = (k + 1) & (size - 1);
    slots_[k] = static_cast<uint32_t>(id + 1);
    lengths.insert(names_[id].size());
  }
  nameLengths_.assign(lengths.begin(), lengths.end());
}

const RuleLineSplitter::Name* RuleLineSplitter::findName(std::string_view text) const {
  uint64_t h = seededHash(text);
  std::size_t mask = slots_.size() - 1;
  // Probes in the same order as the constructor's insertion, so the first free slot proves the
  // name absent.
  for (std::size_t k = h & mask; slots_[k] != 0; k = (k + 1) & mask) {
    uint32_t id = slots_[k] - 1;
    if (hashes_[id] == h && names_[id] == text) return &described_[id];
  }
  return nullptr;
}

RuleLineSplitter::Result RuleLineSplitter::splitDescribed(std::string_view body,
                                                          std::vector<RuleItem>& ante,
                                                          std::vector<RuleItem>& sukc) {
  // pos + len and the start after a trailing "a " can both equal size, hence size + 1 entries.
  const std::size_t size = body.size();
  // Every item ends in "[CODE] "; find them all once.
  codeAt_.assign(size + 1, -1);
  codes_.clear();
  afters_.clear();
  for (std::size_t q = body.find('['); q != std::string_view::npos; q = body.find('[', q + 1)) {
    int64_t code;
    std::size_t after;
    if (!readCode(body, q, code, after)) continue;
    codeAt_[q] = static_cast<int>(codes_.size());
    codes_.push_back(code);
    afters_.push_back(after);
  }
  // An item starts at 0 or after "a " or "potom " that follows a code; all
  // later items lie further right, so the readings are counted from the
  // rightmost start leftwards without recursion.
  starts_.assign(1, 0);
  for (std::size_t after : afters_) {
    if (startsWith(body, after, "a ")) starts_.push_back(after + 2);
    if (startsWith(body, after, "potom ")) starts_.push_back(after + 6);
  }
  std::sort(starts_.begin(), starts_.end());
  starts_.erase(std::unique(starts_.begin(), starts_.end()), starts_.end());
  memo_.assign((size + 1) * 2, -1);
  // Steps of earlier lines stay in place; a step is followed only where this line's memo counted a
  // reading, and there it has been overwritten.
  if (steps_.size() < memo_.size()) steps_.resize(memo_.size());
  auto slot = [](std::size_t pos, bool inSukc) { return pos * 2 + (inSukc ? 1 : 0); };
  for (auto it = starts_.rbegin(); it != starts_.rend(); ++it) {
    const std::size_t pos = *it;
    for (bool inSukc : {false, true}) {
      int count = 0;
      Step first{};
      for (std::size_t len : nameLengths_) {
        // The lengths ascend, so once one overruns the line the rest do too; two readings already
        // settle the answer.
        if (count > 1 || pos + len > size) break;
        int c = codeAt_[pos + len];
        if (c < 0) continue;
        const Name* found = findName(body.substr(pos, len));
        if (found == nullptr) continue;
        std::size_t after = afters_[c];
        // Each way to go on after this item is a separate reading; the
        // positions it goes on from are starts to the right, counted already.
        struct Next {
          bool ok;
          std::size_t pos;
          bool inSukc;
        } nexts[3] = {
            {inSukc && after == size, after, true},
            {startsWith(body, after, "a "), after + 2, inSukc},
            {!inSukc && startsWith(body, after, "potom "), after + 6, true},
        };
        for (int k = 0; k < 3 && count < 2; ++k) {
          if (!nexts[k].ok) continue;
          int more = k == 0 ? 1 : std::max(memo_[slot(nexts[k].pos, nexts[k].inSukc)], 0);
          // Only the first way on is remembered. That is enough, because steps are followed only
          // when the total is 1.
          if (more > 0 && count == 0)
            first = Step{found, codes_[c], k == 0 ? size : nexts[k].pos,
                         nexts[k].inSukc, k == 0};
          count += more;
        }
      }
      // Capping keeps the sums small however many readings multiply: 1 + 2 is stored as 2, which
      // just means "more than one".
      memo_[slot(pos, inSukc)] = std::min(count, 2);
      steps_[slot(pos, inSukc)] = first;
    }
  }
  // The line must be read from position 0 on the antecedent side, and only a succedent item can
  // end it, so a fit has both sides.
  int found = memo_[slot(0, false)];
  if (found != 1) return found == 0 ? kNoMatch : kAmbiguous;
  const Step* step = &steps_[slot(0, false)];
  bool inSukc = false;
  // A total of 1 means each step on this path also had exactly one way on, so the stored steps
  // spell out the whole reading.
  for (;;) {
    if (!step->name->sharedBy.empty()) {
      sharedName_ = names_[step->name->id];
      sharedColumns_ = step->name->sharedBy;
      ante.clear();
      sukc.clear();
      return kSharedName;
    }
    (inSukc ? sukc : ante).push_back(RuleItem{step->name->id, step->code, step->name->column});
    if (step->last) break;
    inSukc = step->inSukc;
    step = &steps_[slot(step->next, inSukc)];
  }
  return kOk;
}

int RuleLineSplitter::internFree(std::string_view name) {
  auto known = freeNames_.find(name);
  if (known != freeNames_.end()) return known->second;
  int id = static_cast<int>(names_.size());
  // The map's key must view the stored copy, not the argument, whose text may be gone by the next
  // line.
  names_.emplace_back(name);
  freeNames_.emplace(names_.back(), id);
  return id;
}

// Never backtracks: the first readable code closes the name. On a result other than kOk the lists
// may hold items read before the failure.
RuleLineSplitter::Result RuleLineSplitter::splitFree(std::string_view body,
                                                     std::vector<RuleItem>& ante,
                                                     std::vector<RuleItem>& sukc) {
  std::size_t pos = 0;
  bool inSukc = false;
  for (;;) {
    // The name ends at the first "[CODE] " after at least one byte.
    std::size_t open = pos;
    int64_t code = 0;
    std::size_t after = 0;
    for (;;) {
      open = body.find('[', open + 1);
      if (open == std::string_view::npos) return kNoMatch;
      if (readCode(body, open, code, after)) break;
    }
    // A '[' that opened no readable code was skipped and lies inside the name, so "x[y[3] " gives
    // the name "x[y" and is refused.
    std::string_view name = body.substr(pos, open - pos);
    if (name.find_first_of("[]") != std::string_view::npos || name.front() == ' ' ||
        name.back() == ' ')
      return kAmbiguous;
    int column = 0;
    // A name of digits alone is taken as a column number: "12" gives 12, while "07" and "1a" give
    // 0. Nine digits at most keep the int from overflowing.
    if (name.size() <= 9 && name[0] != '0') {
      for (char ch : name) {
        if (ch < '0' || ch > '9') {
          column = 0;
          break;
        }
        column = column * 10 + (ch - '0');
      }
    }
    int id = internFree(name);
    (inSukc ? sukc : ante).push_back(RuleItem{id, code, column});
    if (inSukc && after == body.size()) return kOk;
    if (startsWith(body, after, "a ")) {
      pos = after + 2;
    } else if (!inSukc && startsWith(body, after, "potom ")) {
      pos = after + 6;
      inSukc = true;
    } else {
      return kNoMatch;
    }
    if (pos >= body.size()) return kNoMatch;
  }
}

RuleLineSplitter::Result RuleLineSplitter::split(std::string_view body, std::vector<RuleItem>& ante,
                                                 std::vector<RuleItem>& sukc) {
  ante.clear();
  sukc.clear();
  return descriptions_ == nullptr ? splitFree(body, ante, sukc) : splitDescribed(body, ante, sukc);
}
