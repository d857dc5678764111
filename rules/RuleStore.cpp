/*
 * Turns a report's text into flat arrays of rules and items, and answers later questions about
 * texts, data items and keys from those arrays. The read first estimates how much room is needed,
 * then the reader hands over one rule at a time; each item is resolved against the codebook, if
 * there is one, and appended. A rule finds its items by an offset and two counts, so the arrays
 * that run parallel to the items must grow in step with them. The const methods rely on texts and
 * indices filled in during the read, so the read has to come first.
 */
#include "RuleStore.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <unordered_map>

#include "Parallel.h"
#include "SafeText.h"
#include "StatusLine.h"

RuleStore::RuleStore(const Descriptions* descriptions, const Codebook* codebook, bool withDataItems)
    : descriptions_(descriptions),
      codebook_(codebook),
      withDataItems_(withDataItems),
      splitter_(new RuleLineSplitter(descriptions)) {}

// Works in two modes. Without a codebook the value stays the code and the column is whatever the
// report gave, possibly 0. With one, the value becomes an entry index, and a column the report
// left out is looked up by name.
bool RuleStore::storeItem(const RuleItem& item, long line, Item& out, int& column, bool& missing,
                          std::string& error) {
  const std::string& name = splitter_->names()[item.name];
  // Names and levels come from files of any origin: one rule makes them
  // safe for every format (see SafeText). A name's text is made once, by
  // its index, and a level's once, by its codebook entry.
  if (nameTexts_.size() <= static_cast<std::size_t>(item.name))
    nameTexts_.resize(splitter_->names().size());
  std::string& prefix = nameTexts_[item.name];
  // A finished prefix ends in '=' and so is never empty, which lets emptiness mean "not made yet".
  if (prefix.empty()) prefix = visibleText(name, true) + '=';
  out.name = static_cast<uint32_t>(item.name);
  out.value = item.code;
  column = item.column;
  if (codebook_ == nullptr) return true;
  int64_t index = -1;
  if (item.column > 0) {
    index = codebook_->indexOf(item.column, item.code);
  } else {
    // The report names the column: the codebook must know that name, and
    // for one column only.
    std::vector<int> columns = codebook_->columnsNamed(name);
    std::string where = "Chyba v souboru s pravidly na radku " + std::to_string(line) + ": ";
    if (columns.empty()) {
      error = where + "ciselnik nema sloupec " + visibleText(name, true) + "; nepatri k tomuto souboru\n";
      return false;
    }
    // With two columns of the same name the code could belong to either, so the item is refused
    // rather than matched to the first.
    if (columns.size() > 1) {
      error = where + "sloupec " + visibleText(name, true) +
              " je v ciselniku vicekrat; zadejte soubor s popisy sloupcu parametrem -p\n";
      return false;
    }
    column = columns[0];
    index = codebook_->indexOf(column, item.code);
  }
  if (index < 0) {
    error = "Chyba v souboru s pravidly na radku " + std::to_string(line) +
            ": ciselnik nema uroven pro kod " + std::to_string(item.code) + " sloupce " + visibleText(name, true) +
            "\n";
    return false;
  }
  if (levelTexts_.empty()) levelTexts_.resize(codebook_->size());
  if (levelTexts_[index].empty()) levelTexts_[index] = visibleText(codebook_->at(index).level, true);
  out.value = static_cast<int32_t>(index);
  // Accumulates over both sides of the rule: one item on a missing level marks the whole rule, and
  // later items cannot clear it. The caller therefore starts it at false.
  missing = missing || codebook_->at(index).missing;
  return true;
}

bool RuleStore::storeRule(ReportRule& rule, std::string& error) {
  Rule stored;
  stored.rule = rule.rule;
  // The reader has checked every cell against 2^31 - 1.
  stored.a = static_cast<uint32_t>(rule.a);
  stored.b = static_cast<uint32_t>(rule.b);
  stored.c = static_cast<uint32_t>(rule.c);
  stored.d = static_cast<uint32_t>(rule.d);
  // Offsets are 32-bit, so the total is checked before anything of this rule is appended; past
  // this point the casts below lose nothing.
  if (items_.size() + rule.ante.size() + rule.sukc.size() > UINT32_MAX) {
    error = "Soubor s pravidly ma prilis mnoho polozek\n";
    return false;
  }
  // With 10 items already stored, a rule of 2 antecedent items and 1 succedent item gets firstItem
  // 10: its antecedent is at 10 and 11, its succedent at 12. The loop below must keep that order.
  stored.firstItem = static_cast<uint32_t>(items_.size());
  stored.anteCount = static_cast<uint32_t>(rule.ante.size());
  stored.sukcCount = static_cast<uint32_t>(rule.sukc.size());
  stored.missing = false;
  for (const std::vector<RuleItem>* side : {&rule.ante, &rule.sukc}) {
    for (const RuleItem& item : *side) {
      Item kept;
      int column;
      if (!storeItem(item, rule.line, kept, column, stored.missing, error)) return false;
      items_.push_back(kept);
      if (withDataItems_) {
        int32_t index;
        if (!dataItem(item, column, rule.line, index, error)) return false;
        // Pushed once for each push to items_, so the rule's firstItem is valid in both arrays.
        dataItemOf_.push_back(index);
      }
    }
  }
  if (withDataItems_) lines_.push_back(rule.line);
  rules_.push_back(stored);
  // Reports on every 256th rule, to keep the status line out of the hot path.
  if ((rules_.size() & 255) == 0) status::progress(static_cast<long long>(rules_.size()));
  return true;
}

bool RuleStore::read(const std::string& text, std::string& error) {
  ReportReader reader(*splitter_, descriptions_ != nullptr);
  // Room for every rule and item at once, counted from the text (an item
  // ends in "] ", a rule starts a line with "Jestlize "; other text can only
  // make the counts larger): grown by doubling, the arrays would hold two
  // copies at the moment of the run's peak.
  // Counted a slice at a time on the threads: each counts what starts in it.
  const std::size_t kSlice = 1 << 20;
  // The added slice takes the remainder, and gives empty text one slice. When the size is an exact
  // multiple of the slice the last one is empty, and its searches find nothing.
  std::size_t slices = text.size() / kSlice + 1;
  std::vector<std::size_t> sliceRules(slices), sliceItems(slices);
  parallel::parallelFor(slices, [&](std::size_t k) {
    std::size_t from = k * kSlice, to = std::min(text.size(), from + kSlice);
    std::size_t rules = 0, items = 0;
    // The search may run past the slice's end, so a match that straddles the border is still
    // found, and counted by the slice it starts in. When nothing is found, npos is not below `to`
    // and ends the loop.
    for (std::size_t at = text.find("] ", from); at < to; at = text.find("] ", at + 2)) ++items;
    for (std::size_t at = text.find("Jestlize ", from); at < to;
         at = text.find("Jestlize ", at + 9))
      rules += at == 0 || text[at - 1] == '\n';
    sliceRules[k] = rules;
    sliceItems[k] = items;
  });
  std::size_t rules = 0, items = 0;
  for (std::size_t k = 0; k < slices; ++k) {
    rules += sliceRules[k];
    items += sliceItems[k];
  }
  rules_.reserve(rules);
  items_.reserve(items);
  status::step("Rozbor pravidel", status::Unit::kRules, static_cast<long long>(rules));
  auto take = [this, &error](ReportRule& rule) { return storeRule(rule, error); };
  if (!reader.read(text, take, error)) return false;
  // The counts were upper estimates, so the unused room is offered back.
  rules_.shrink_to_fit();
  items_.shrink_to_fit();
  return true;
}

RuleItemKeys RuleStore::keys() const {
  // An item is its name and its code (or codebook entry, one to a code):
  // each distinct one gets the next number.
  std::unordered_map<uint64_t, uint32_t> numbers;
  // The size is taken before the insertion, so new items get 0, 1, 2 and so on, while a repeated
  // item keeps its first number because emplace leaves an existing entry alone.
  auto number = [&numbers](const Item& item) {
    // The name fills the upper 32 bits and the value the lower. The cast to unsigned matters: a
    // negative value would otherwise be sign-extended over the name's bits.
    uint64_t both = static_cast<uint64_t>(item.name) << 32 | static_cast<uint32_t>(item.value);
    return numbers.emplace(both, static_cast<uint32_t>(numbers.size())).first->second;
  };
  RuleItemKeys keys;
  keys.reserve(rules_.size(), items_.size());
  std::vector<uint32_t> ante, sukc;
  for (const Rule& r : rules_) {
    ante.clear();
    sukc.clear();
    for (uint32_t k = 0; k < r.anteCount; ++k) ante.push_back(number(items_[r.firstItem + k]));
    for (uint32_t k = 0; k < r.sukcCount; ++k)
      sukc.push_back(number(items_[r.firstItem + r.anteCount + k]));
    keys.add(ante, sukc);
  }
  return keys;
}

void RuleStore::join(std::string& out, uint32_t from, uint32_t count) const {
  const bool coded = codebook_ == nullptr;
  out.clear();
  for (uint32_t k = 0; k < count; ++k) {
    if (k > 0) out += " & ";
    const Item& item = items_[from + k];
    out += nameTexts_[item.name];
    if (coded) {
      // The longest int32_t, -2147483648, has 11 characters. to_chars writes no terminating zero,
      // so the length comes from end.ptr.
      char digits[16];
      std::to_chars_result end = std::to_chars(digits, digits + sizeof digits, item.value);
      out.append(digits, static_cast<std::size_t>(end.ptr - digits));
    } else {
      out += levelTexts_[static_cast<std::size_t>(item.value)];
    }
  }
}

void RuleStore::texts(std::size_t i, std::string& ante, std::string& sukc) const {
  const Rule& r = rules_[i];
  join(ante, r.firstItem, r.anteCount);
  join(sukc, r.firstItem + r.anteCount, r.sukcCount);
}

bool RuleStore::dataItem(const RuleItem& item, int column, long line, int32_t& index,
                         std::string& error) {
  if (column == 0) {
    error = "Chyba v souboru s pravidly na radku " + std::to_string(line) + ": u polozky " +
            visibleText(splitter_->names()[item.name], true) +
            " neni znamo cislo sloupce, ktere --data a --holdout potrebuji (zadejte -p)\n";
    return false;
  }
  // The current size is the index a new item would get. A pair seen before keeps its old index and
  // is not pushed again, so map and vector stay in step. The map's order by column also lets
  // lastDataColumn read its last key.
  auto found = dataItemIndex_.emplace(std::make_pair(column, item.code),
                                      static_cast<int32_t>(dataItems_.size()));
  if (found.second) dataItems_.push_back(DataItem{column, item.code});
  index = found.first->second;
  return true;
}

// Meaningful just for a store built with withDataItems, since dataItemOf_ is otherwise empty.
void RuleStore::dataItemsOf(std::size_t i, std::vector<int>& ante, std::vector<int>& sukc) const {
  const Rule& r = rules_[i];
  const int32_t* first = dataItemOf_.data() + r.firstItem;
  ante.assign(first, first + r.anteCount);
  sukc.assign(first + r.anteCount, first + r.anteCount + r.sukcCount);
}

std::string RuleStore::succedentKey(std::size_t i) const {
  const Rule& r = rules_[i];
  const Item* first = items_.data() + r.firstItem + r.anteCount;
  // Comparing raw bytes works because Item is two 4-byte fields without padding; a field that
  // brought padding in would make equal succedents differ. The explicit length keeps the zero
  // bytes inside the key.
  return std::string(reinterpret_cast<const char*>(first), r.sukcCount * sizeof(Item));
}
