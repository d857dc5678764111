#include "RuleLineSplitter.h"

#include <climits>
#include <set>

bool readCode(std::string_view s, std::size_t pos, int64_t& code, std::size_t& after) {
  if (pos >= s.size() || s[pos] != '[') return false;
  std::size_t i = pos + 1;
  bool negative = i < s.size() && s[i] == '-';
  if (negative) ++i;
  std::size_t digits = i;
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
  return s.size() - pos >= prefix.size() && s.compare(pos, prefix.size(), prefix) == 0;
}

}  // namespace

RuleLineSplitter::RuleLineSplitter(const Descriptions* descriptions) : descriptions_(descriptions) {
  if (descriptions_ == nullptr) return;
  // Two columns with the same description read the same; the first one
  // stands for both.
  std::set<std::string> seen;
  for (const Descriptions::Column& c : descriptions_->columns())
    if (seen.insert(c.name).second) {
      byFirstByte_[static_cast<unsigned char>(c.name[0])].push_back(
          Name{c.name, static_cast<int>(names_.size()), c.number});
      names_.push_back(c.name);
    }
}

int RuleLineSplitter::readings(std::string_view body, std::size_t pos, bool inSukc,
                               std::vector<int>& memo, const Step** step,
                               std::vector<Step>& steps) const {
  int slot = static_cast<int>(pos * 2 + (inSukc ? 1 : 0));
  if (memo[slot] >= 0) {
    if (step != nullptr) *step = steps[slot].name == nullptr ? nullptr : &steps[slot];
    return memo[slot];
  }
  int count = 0;
  Step first{};
  auto bucket = pos < body.size() ? byFirstByte_.find(static_cast<unsigned char>(body[pos]))
                                  : byFirstByte_.end();
  if (bucket != byFirstByte_.end()) {
    for (const Name& name : bucket->second) {
      if (count > 1) break;
      if (!startsWith(body, pos, name.text)) continue;
      int64_t code;
      std::size_t after;
      if (!readCode(body, pos + name.text.size(), code, after)) continue;
      // Each way to go on after this item is a separate reading.
      struct Next {
        bool ok;
        std::size_t pos;
        bool inSukc;
      } nexts[3] = {
          {inSukc && after == body.size(), after, true},
          {startsWith(body, after, "a "), after + 2, inSukc},
          {!inSukc && startsWith(body, after, "potom "), after + 6, true},
      };
      for (int k = 0; k < 3 && count < 2; ++k) {
        if (!nexts[k].ok) continue;
        int more = k == 0 ? 1 : readings(body, nexts[k].pos, nexts[k].inSukc, memo, nullptr, steps);
        if (more > 0 && count == 0)
          first = Step{&name, code, k == 0 ? body.size() : nexts[k].pos, nexts[k].inSukc, k == 0};
        count += more;
      }
    }
  }
  if (count > 2) count = 2;
  memo[slot] = count;
  steps[slot] = first;
  if (step != nullptr) *step = first.name == nullptr ? nullptr : &steps[slot];
  return count;
}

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
    std::string_view name = body.substr(pos, open - pos);
    if (name.find_first_of("[]") != std::string_view::npos || name.front() == ' ' ||
        name.back() == ' ')
      return kAmbiguous;
    int column = 0;
    if (name.size() <= 9 && name.find_first_not_of("0123456789") == std::string_view::npos &&
        name[0] != '0')
      column = std::stoi(std::string(name));
    auto known = freeNames_.find(std::string(name));
    int id;
    if (known != freeNames_.end()) {
      id = known->second;
    } else {
      id = static_cast<int>(names_.size());
      names_.emplace_back(name);
      freeNames_.emplace(names_.back(), id);
    }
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
  if (descriptions_ == nullptr) return splitFree(body, ante, sukc);
  memo_.assign((body.size() + 1) * 2, -1);
  if (steps_.size() < memo_.size()) steps_.resize(memo_.size());
  std::vector<int>& memo = memo_;
  std::vector<Step>& steps = steps_;
  const Step* step = nullptr;
  int found = readings(body, 0, false, memo, &step, steps);
  if (found != 1) return found == 0 ? kNoMatch : kAmbiguous;
  bool inSukc = false;
  while (step != nullptr) {
    (inSukc ? sukc : ante).push_back(RuleItem{step->name->id, step->code, step->name->column});
    if (step->last) break;
    inSukc = step->inSukc;
    readings(body, step->next, inSukc, memo, &step, steps);
  }
  return kOk;
}
