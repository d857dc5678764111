/*
 * Counts, for a rule with antecedent X and succedent Y, the rows with both, with one or with
 * neither, and finds the largest p value of a rule against its generalisations. plan looks at a
 * batch of rules and decides which can be counted from shared tables of cells. table and
 * productiveLogP try such a table first (tableFor, sumCells); failing that they take the rows of
 * an item set (rowsOf) and count within them by cells (countByCells) or by intersecting sets
 * (countWith). Results stay in caches under memory budgets. Scratch vectors are members, so calls
 * on one counter must not overlap.
 */
#include "RuleCounter.h"

#include <algorithm>
#include <climits>
#include <cstdint>

namespace {

// The key is the raw bytes of the ints, so the same items in another order give another key.
// Callers pass sorted lists without duplicates.
std::string keyOf(const std::vector<int>& items) {
  return std::string(reinterpret_cast<const char*>(items.data()), items.size() * sizeof(int));
}

// Row 130 is bit 2 of word 2.
bool has(const uint64_t* set, uint32_t row) { return (set[row / 64] >> (row % 64)) & 1; }

// With an empty second list this just normalises the first: {5, 2, 5} becomes {2, 5}.
std::vector<int> sortedUnion(const std::vector<int>& first, const std::vector<int>& second) {
  std::vector<int> all(first);
  all.insert(all.end(), second.begin(), second.end());
  std::sort(all.begin(), all.end());
  all.erase(std::unique(all.begin(), all.end()), all.end());
  return all;
}

// The items of items whose bits are set in mask (bit i for items[i]), in
// order, into out.
void subsetOf(const std::vector<int>& items, std::size_t mask, std::vector<int>& out) {
  // For items {3, 7, 9} and mask 5 (bits 0 and 2) the result is {3, 9}. Since items is sorted, so
  // is the subset, and it can be used as a key.
  out.clear();
  for (std::size_t i = 0; i < items.size(); ++i)
    if (mask >> i & 1) out.push_back(items[i]);
}

}  // namespace

// A budget of 0 means one derived from the data: a file of 64 MiB gives 8 MiB for tables and 16
// MiB for kept rows. In itemCount_, -1 marks an item not counted yet.
RuleCounter::RuleCounter(const RowSets& data, std::size_t budget)
    // The codes take at most half the data file's size, the tables of cells
    // an eighth (never less than 4 MiB), the kept rows of the rules that do
    // not fit a table a quarter (never less than 8 MiB): together within the
    // file's own size.
    : data_(data),
      tableBudget_(budget != 0 ? budget / 2
                               : std::max<std::size_t>(data.fileBytes() / 8, std::size_t{4} << 20)),
      budget_(budget != 0 ? budget
                          : std::max<std::size_t>(data.fileBytes() / 4, std::size_t{8} << 20)),
      itemCount_(data.items(), -1),
      itemBits_(data.items()) {}

// Builds an item's bit set on first use and keeps it for the life of the counter, outside the
// budgets.
const uint64_t* RuleCounter::itemSet(int item) {
  std::vector<uint64_t>& bits = itemBits_[static_cast<std::size_t>(item)];
  if (bits.empty()) {
    // At least one word, because an empty vector means not filled yet; with no rows the set would
    // otherwise be filled again on each call.
    bits.resize(std::max<std::size_t>(data_.wordsPerSet(), 1));
    data_.fillSet(item, bits.data());
  }
  return bits.data();
}

// Succeeds only when every item has a column (0 means none) and no two share one, as a cell holds
// a single code per column. The result is sorted, so it does not line up with items.
bool RuleCounter::columnsOf(const std::vector<int>& items, std::vector<int>& columns) const {
  columns.clear();
  for (int i : items) {
    int column = data_.itemColumn(i);
    if (column == 0) return false;
    columns.push_back(column);
  }
  std::sort(columns.begin(), columns.end());
  return std::adjacent_find(columns.begin(), columns.end()) == columns.end();
}

// Leaves its result in xColumns_ and yColumns_, which are meaningful only after it returns true.
// Succedent items already in the antecedent are dropped first; a different item on an antecedent
// column makes it fail, since both would need that column's code.
bool RuleCounter::groupColumns(const std::vector<int>& ante, const std::vector<int>& sukc) {
  std::vector<int> x = sortedUnion(ante, {}), y = sortedUnion(sukc, {}), yOnly;
  std::set_difference(y.begin(), y.end(), x.begin(), x.end(), std::back_inserter(yOnly));
  if (!columnsOf(x, xColumns_) || !columnsOf(yOnly, yColumns_)) return false;
  for (int column : yColumns_)
    if (std::binary_search(xColumns_.begin(), xColumns_.end(), column)) return false;
  return true;
}

// Looks for the group of the antecedent's columns, then, if that one was refused a table, for the
// narrower group that also has the succedent's columns in its key. Returns null before any plan.
const RuleCounter::Group* RuleCounter::groupOf(const std::vector<int>& ante,
                                               const std::vector<int>& sukc) {
  if (groups_.empty() || !groupColumns(ante, sukc)) return nullptr;
  std::string key = keyOf(xColumns_);
  auto group = groups_.find(key);
  if (group != groups_.end() && !group->second.counted)
    group = groups_.find(key + '|' + keyOf(yColumns_));
  if (group == groups_.end() || !group->second.counted) return nullptr;
  // A rule that was not in the plan can share the antecedent's columns and still have a succedent
  // column the table lacks.
  for (int column : yColumns_)
    if (!std::binary_search(group->second.columns.begin(), group->second.columns.end(), column))
      return nullptr;
  return &group->second;
}

// Decides which groups get a table. plan runs it a second time after splitting; groups already
// settled come out the same.
void RuleCounter::settle() {
  for (auto& entry : groups_) {
    Group& g = entry.second;
    std::sort(g.columns.begin(), g.columns.end());
    g.columns.erase(std::unique(g.columns.begin(), g.columns.end()), g.columns.end());
    // A table may take half the budget (its cells numbered in 32 bits);
    // checked column by column, before the product could overflow.
    std::size_t cells = 1, most = std::min<std::size_t>(tableBudget_ / 2 / sizeof(uint32_t), UINT32_MAX);
    // A table must serve at least one rule for every four columns: with 9 columns, 3 rules are
    // enough (12 >= 9) and 2 are not (8 < 9).
    g.counted = 4 * g.uses >= g.columns.size();
    for (std::size_t k = 0; g.counted && k < g.columns.size(); ++k) {
      std::size_t codes = static_cast<std::size_t>(data_.codeCount(g.columns[k]));
      // Dividing avoids the overflow of cells * codes. With most = 1000 and cells = 300 the
      // quotient is 3, so a column of 4 codes (1200 cells) is refused.
      g.counted = codes <= most / cells;
      cells *= codes;
    }
  }
}

// Returns the table that covers the rule, building it on first request, or null when its group has
// none. The key is the group's columns, so groups with equal columns share a table. The pointer
// lasts until tables_ is cleared, by a later build or by plan.
const RuleCounter::Cells* RuleCounter::tableFor(const std::vector<int>& x,
                                                const std::vector<int>& yOnly) {
  const Group* group = groupOf(x, yOnly);
  if (group == nullptr) return nullptr;
  const std::vector<int>& columns = group->columns;
  std::string key = keyOf(columns);
  auto found = tables_.find(key);
  if (found != tables_.end()) return &found->second;
  Cells made;
  made.columns = columns;
  std::size_t cells = 1;
  made.strides.resize(columns.size());
  // The last column varies fastest: code counts 3, 4, 2 give strides 8, 2, 1 and 24 cells. A row's
  // cell is the sum of code times stride.
  for (std::size_t k = columns.size(); k-- > 0;) {
    made.strides[k] = cells;
    cells *= static_cast<std::size_t>(data_.codeCount(columns[k]));
  }
  // Drops the old tables together when the new one would not fit. settle limits a table to half
  // the budget, so it fits once the others are gone.
  if (tableBytes_ + cells * sizeof(uint32_t) > tableBudget_) {
    tables_.clear();
    tableBytes_ = 0;
  }
  made.counts.assign(cells, 0);
  // One pass over the rows, a block at a time: the cells of a block's rows
  // summed column by column, then counted.
  constexpr std::size_t kBlock = 4096;
  uint32_t cell[kBlock];
  for (int64_t first = 0; first < data_.rows(); first += static_cast<int64_t>(kBlock)) {
    std::size_t n = static_cast<std::size_t>(std::min<int64_t>(kBlock, data_.rows() - first));
    std::fill(cell, cell + n, 0);
    for (std::size_t k = 0; k < columns.size(); ++k)
      data_.addCodes(columns[k], first, n, static_cast<uint32_t>(made.strides[k]), cell);
    // Each row adds to exactly one cell, so adding up cells never counts a row twice.
    for (std::size_t j = 0; j < n; ++j) ++made.counts[cell[j]];
  }
  tableBytes_ += cells * sizeof(uint32_t);
  return &tables_.emplace(std::move(key), std::move(made)).first->second;
}

// Counts the rows that hold the items of first and second: a column with a given item is fixed to
// its code, the others run over their codes. An item whose column is not in the table is ignored,
// so callers must make sure the table covers them. skip names an item of first to leave out; -1
// leaves out none.
int64_t RuleCounter::sumCells(const Cells& c, const std::vector<int>& first,
                              const std::vector<int>& second, int skip) {
  std::size_t base = 0;
  free_.clear();
  for (std::size_t k = 0; k < c.columns.size(); ++k) {
    int code = -1;
    for (int i : first)
      if (i != skip && data_.itemColumn(i) == c.columns[k]) code = data_.itemCode(i);
    for (int i : second)
      if (data_.itemColumn(i) == c.columns[k]) code = data_.itemCode(i);
    if (code >= 0)
      base += static_cast<std::size_t>(code) * c.strides[k];
    else
      free_.push_back(k);
  }
  int64_t total = 0;
  odometer_.assign(free_.size(), 0);
  // Steps through the combinations of the free columns like an odometer, the first turning
  // fastest. Free columns with 2 and 3 codes make 6 rounds; with none free, one cell is read and
  // the loop ends.
  for (;;) {
    std::size_t cell = base;
    for (std::size_t f = 0; f < free_.size(); ++f) cell += odometer_[f] * c.strides[free_[f]];
    total += c.counts[cell];
    std::size_t f = 0;
    while (f < free_.size() &&
           ++odometer_[f] == static_cast<std::size_t>(data_.codeCount(c.columns[free_[f]]))) {
      odometer_[f] = 0;
      ++f;
    }
    if (f == free_.size()) break;
  }
  return total;
}

// Finds the rows holding the items by intersecting the rows of all but the last item, found
// recursively, with the last item's set, so sets with a common prefix share work. items must be
// sorted and not empty. The reference points into kept_, or for one item to single_, which the
// next one-item call overwrites.
const RuleCounter::Rows& RuleCounter::rowsOf(const std::vector<int>& items) {
  if (items.size() == 1) {
    single_ = Rows();
    // Borrows the item's own bit set instead of copying it, so it costs no budget.
    single_.single = itemSet(items[0]);
    int64_t& n = itemCount_[static_cast<std::size_t>(items[0])];
    if (n < 0) {
      sets_.assign(1, single_.single);
      n = data_.countSets(sets_);
    }
    single_.count = n;
    return single_;
  }
  std::string key = keyOf(items);
  if (Rows* found = kept_.find(key, *this)) return *found;
  std::vector<int> prefix(items.begin(), items.end() - 1);
  const uint64_t* last = itemSet(items.back());
  Rows rows;
  {
    // This reference may point into kept_ or single_, so it is read only within this block, before
    // makeRoom below can age the cache.
    const Rows& parent = rowsOf(prefix);
    if (parent.sparse) {
      rows.sparse = true;
      // Without a branch per row: which rows pass is close to random.
      rows.list.resize(parent.list.size());
      std::size_t n = 0;
      for (uint32_t r : parent.list) {
        // Each row is written and n moves on only if it passes, so a failing row is overwritten by
        // the next. With {4, 9, 12} and 9 failing, the list ends as {4, 12}.
        rows.list[n] = r;
        n += has(last, r);
      }
      rows.list.resize(n);
      rows.list.shrink_to_fit();
      rows.count = static_cast<int64_t>(n);
    } else {
      sets_.assign(1, parent.single != nullptr ? parent.single : parent.bits.data());
      sets_.push_back(last);
      rows.bits.resize(data_.wordsPerSet());
      rows.count = data_.andSets(sets_, rows.bits.data());
      // Below one row in 64 a list of 4-byte row numbers takes less than half the space of the
      // bits: for 640000 rows, under 40000 bytes against 80000. Later intersections then visit
      // only those rows.
      if (rows.count < data_.rows() / 64) {
        rows.sparse = true;
        rows.list.reserve(static_cast<std::size_t>(rows.count));
        for (std::size_t w = 0; w < rows.bits.size(); ++w)
          for (uint64_t x = rows.bits[w]; x != 0; x &= x - 1)
            rows.list.push_back(static_cast<uint32_t>(w * 64 + __builtin_ctzll(x)));
        // Swapping with an empty vector gives the memory back, whereas clear would keep the
        // capacity.
        std::vector<uint64_t>().swap(rows.bits);
      }
    }
  }
  makeRoom(bytesOf(rows) + key.size() + 64);
  return kept_.add(std::move(key), std::move(rows));
}

// keptBytes_ is the sum of what the three caches took in since they were last aged, which is why
// they are aged together. Nothing is refused: an entry larger than half the budget is still added
// after the ageing.
void RuleCounter::makeRoom(std::size_t bytes) {
  if (keptBytes_ + bytes > budget_ / 2) {
    kept_.age();
    cells_.age();
    counts_.age();
    keptBytes_ = 0;
  }
  keptBytes_ += bytes;
}

// If the lists differ in length, the surplus of the longer one is ignored.
void RuleCounter::plan(const std::vector<std::vector<int>>& ante,
                       const std::vector<std::vector<int>>& sukc, bool generalisations) {
  plan(std::min(ante.size(), sukc.size()),
       [&](std::size_t r, std::vector<int>& a, std::vector<int>& s) {
         a = ante[r];
         s = sukc[r];
       },
       generalisations);
}

// Replaces the previous plan. itemsOf may be called several times for the same rule and must give
// the same items each time. Counts cached by item set survive, since they do not depend on the
// plan.
void RuleCounter::plan(std::size_t rules, const RuleItems& itemsOf, bool generalisations) {
  std::vector<int> ante, sukc;
  // The rules whose antecedents have the same columns are counted from one
  // table of cells over those columns and all their succedents' columns,
  // when it is small enough and serves enough rules to pay for its pass.
  groups_.clear();
  tables_.clear();
  tableBytes_ = 0;
  std::vector<char> grouped(rules, 0);
  for (std::size_t r = 0; r < rules; ++r) {
    itemsOf(r, ante, sukc);
    // A rule with an item that has no column, or with two items on one column, cannot use a shared
    // table and goes to the per-set planning below.
    if (!groupColumns(ante, sukc)) continue;
    Group& g = groups_[keyOf(xColumns_)];
    if (g.uses == 0) g.columns = xColumns_;
    // Duplicates may pile up here; settle removes them.
    g.columns.insert(g.columns.end(), yColumns_.begin(), yColumns_.end());
    ++g.uses;
    grouped[r] = 1;
  }
  settle();
  // A group whose table would be too large is split by the succedents'
  // columns.
  bool split = false;
  for (std::size_t r = 0; r < rules; ++r) {
    if (!grouped[r]) continue;
    itemsOf(r, ante, sukc);
    groupColumns(ante, sukc);
    std::string key = keyOf(xColumns_);
    if (groups_[key].counted) continue;
    // The narrower group has just the columns of the antecedent and of this kind of succedent, so
    // its table has fewer cells but serves fewer rules.
    key += '|' + keyOf(yColumns_);
    Group& g = groups_[key];
    if (g.uses == 0) {
      g.columns = xColumns_;
      g.columns.insert(g.columns.end(), yColumns_.begin(), yColumns_.end());
    }
    ++g.uses;
    split = true;
  }
  if (split) settle();
  for (std::size_t r = 0; r < rules; ++r)
    if (grouped[r]) {
      itemsOf(r, ante, sukc);
      // From here on grouped means that a shared table serves the rule, no longer just that its
      // columns allow one.
      grouped[r] = groupOf(ante, sukc) != nullptr;
    }
  std::unordered_map<std::string, Plan> planned;
  // Gathers, for an item set, the columns its succedents need and how many requests one pass over
  // its rows would answer.
  auto add = [&](const std::vector<int>& items, const std::vector<int>& extra) {
    Plan& p = planned[keyOf(items)];
    for (int i : extra) p.columns.push_back(data_.itemColumn(i));
    ++p.uses;
  };
  for (std::size_t r = 0; r < rules; ++r) {
    if (grouped[r]) continue;
    itemsOf(r, ante, sukc);
    std::vector<int> x = sortedUnion(ante, {});
    add(x, sukc);
    // Every non-empty proper subset of the antecedent (the empty one needs
    // no count of its own).
    std::size_t all = x.size() <= kMostGeneralisedItems ? (std::size_t{1} << x.size()) - 1 : 0;
    std::vector<int> z;
    // An antecedent of 3 items gives all = 7 and masks 1 to 6, its six proper subsets. Above
    // kMostGeneralisedItems all is 0 and the loop does not run, as the number of subsets doubles
    // with each item.
    for (std::size_t mask = 1; generalisations && mask < all; ++mask) {
      subsetOf(x, mask, z);
      add(z, sukc);
    }
  }
  planned_.clear();
  for (auto& entry : planned) {
    std::vector<int>& columns = entry.second.columns;
    std::sort(columns.begin(), columns.end());
    columns.erase(std::unique(columns.begin(), columns.end()), columns.end());
    // The size is tested after every factor, so the product stops growing once it passes
    // kPlannedCells. A set that fails is left out of planned_ and counted by the other ways.
    std::size_t cells = 1;
    bool usable = true;
    for (int column : columns) {
      usable = usable && column != 0 && data_.codeCount(column) != 0;
      if (usable) cells *= static_cast<std::size_t>(data_.codeCount(column));
      usable = usable && cells <= kPlannedCells;
    }
    if (usable) planned_.emplace(entry.first, std::move(entry.second));
  }
}

// Tries to count the rows that also hold extra from a small table over the given rows. On false,
// out is untouched and the caller turns to countWith.
bool RuleCounter::countByCells(const std::vector<int>& items, const Rows& rows,
                               const std::vector<int>& extra, int64_t& out) {
  if (extra.empty()) return false;
  std::string key = keyOf(items);
  const std::vector<int>* columns = nullptr;
  auto planned = planned_.find(key);
  // With 1000000 rows a bit set has 15625 words. A set of 100000 rows and 3 planned columns costs
  // 300000 steps; 10 uses allow 312500, so the pass is made, while 9 allow 281250 and it is not.
  // The products are taken as doubles so that they cannot overflow.
  if (!rows.sparse) {
    // Many rows: a pass over them pays only when it serves more rules than
    // their bit-set passes would cost.
    if (planned == planned_.end() ||
        static_cast<double>(rows.count) * static_cast<double>(planned->second.columns.size()) >
            static_cast<double>(planned->second.uses) * static_cast<double>(data_.wordsPerSet()) * 2)
      return false;
  }
  if (planned != planned_.end()) {
    columns = &planned->second.columns;
    for (int i : extra)
      if (!std::binary_search(columns->begin(), columns->end(), data_.itemColumn(i))) {
        columns = nullptr;
        break;
      }
  }
  if (columns == nullptr) {
    if (!rows.sparse) return false;
    // Not planned: the cells of extra's own columns.
    columns_.clear();
    std::size_t cells = 1;
    for (int i : extra) {
      int column = data_.itemColumn(i);
      if (column == 0 || data_.codeCount(column) == 0) return false;
      columns_.push_back(column);
      cells *= static_cast<std::size_t>(data_.codeCount(column));
      if (cells > kPlannedCells) return false;
    }
    // Sorting gives the same key whatever the order of extra. Two items on one column are refused,
    // since a cell has one code for it.
    std::sort(columns_.begin(), columns_.end());
    if (std::adjacent_find(columns_.begin(), columns_.end()) != columns_.end()) return false;
    // The columns belong in this key because different succedents ask for different columns over
    // the same rows.
    key += '|';
    key.append(reinterpret_cast<const char*>(columns_.data()), columns_.size() * sizeof(int));
    columns = &columns_;
  }
  Cells* found = cells_.find(key, *this);
  if (found == nullptr) {
    Cells made;
    made.columns = *columns;
    std::size_t cells = 1;
    made.strides.resize(made.columns.size());
    for (std::size_t k = made.columns.size(); k-- > 0;) {
      made.strides[k] = cells;
      cells *= static_cast<std::size_t>(data_.codeCount(made.columns[k]));
    }
    made.counts.assign(cells, 0);
    auto countRow = [&](uint32_t r) {
      std::size_t cell = 0;
      for (std::size_t k = 0; k < made.columns.size(); ++k)
        cell += data_.code(made.columns[k], r) * made.strides[k];
      ++made.counts[cell];
    };
    if (rows.sparse) {
      for (uint32_t r : rows.list) countRow(r);
    } else {
      const uint64_t* bits = rows.single != nullptr ? rows.single : rows.bits.data();
      for (std::size_t w = 0; w < data_.wordsPerSet(); ++w)
        for (uint64_t x = bits[w]; x != 0; x &= x - 1)
          countRow(static_cast<uint32_t>(w * 64 + __builtin_ctzll(x)));
    }
    // rows may live in kept_, which this call can age, so it is not read after this point.
    makeRoom(cells * sizeof(uint32_t) + key.size() + 64);
    found = &cells_.add(std::move(key), std::move(made));
  }
  // The sum over the cells with extra's codes in their columns, the other
  // columns taking every code.
  out = sumCells(*found, extra, {}, -1);
  return true;
}

// The count depends only on the union of the two lists, so that is the key: {1, 2} with {3} and
// {1, 3} with {2} share one entry.
int64_t RuleCounter::countWith(const std::vector<int>& items, const std::vector<int>& extra) {
  if (extra.empty()) return rowsOf(items).count;
  // Sibling antecedents (one item changed) share their generalisations,
  // so the same count is asked for again and again.
  std::string key = keyOf(sortedUnion(items, extra));
  if (int64_t* known = counts_.find(key, *this)) return *known;
  const Rows& s = rowsOf(items);
  int64_t n = countRows(s, extra);
  makeRoom(key.size() + 64);
  counts_.add(std::move(key), n);
  return n;
}

// A short list is tested row by row against each item's set; otherwise the whole bit sets are
// intersected and counted.
int64_t RuleCounter::countRows(const Rows& s, const std::vector<int>& extra) {
  if (s.sparse) {
    int64_t n = 0;
    sets_.clear();
    for (int i : extra) sets_.push_back(itemSet(i));
    for (uint32_t r : s.list) {
      bool all = true;
      for (const uint64_t* set : sets_) all &= has(set, r);
      n += all;
    }
    return n;
  }
  sets_.assign(1, s.single != nullptr ? s.single : s.bits.data());
  for (int i : extra) sets_.push_back(itemSet(i));
  return data_.countSets(sets_);
}

// The four cells follow from three counts. If X holds in 40 of 200 rows, Y in 50 and both in 30,
// then a = 30, b = 10, c = 20 and d = 200 - 40 - 50 + 30 = 140, the rows with both having been
// subtracted twice.
FourCells RuleCounter::table(const std::vector<int>& ante, const std::vector<int>& sukc) {
  std::vector<int> x = sortedUnion(ante, {});
  std::vector<int> y = sortedUnion(sukc, {});
  std::vector<int> yOnly;  // items of Y not already in X
  std::set_difference(y.begin(), y.end(), x.begin(), x.end(), std::back_inserter(yOnly));
  FourCells t;
  if (const Cells* cells = tableFor(x, yOnly)) {
    // y is passed whole: an item on both sides merely sets its column to the same code again.
    int64_t nx = xCount(*cells, x), nxy = sumCells(*cells, x, y, -1);
    std::string key = keyOf(y);
    auto known = yCounts_.find(key);
    // The succedent's count is the same from any table, so it is summed once and reused for other
    // rules.
    if (known == yCounts_.end())
      known = yCounts_.emplace(std::move(key), sumCells(*cells, y, {}, -1)).first;
    int64_t ny = known->second;
    t.a = nxy;
    t.b = nx - nxy;
    t.c = ny - nxy;
    t.d = data_.rows() - nx - ny + nxy;
    return t;
  }
  const Rows& xRows = rowsOf(x);
  // The count is copied out now because the calls below can replace or age what xRows refers to.
  int64_t nx = xRows.count, nxy;
  if (!countByCells(x, xRows, yOnly, nxy)) nxy = countWith(x, yOnly);
  int64_t ny = rowsOf(y).count;
  t.a = nxy;
  t.b = nx - nxy;
  t.c = ny - nxy;
  t.d = data_.rows() - nx - ny + nxy;
  return t;
}

double RuleCounter::productiveLogP(const std::vector<int>& ante, const std::vector<int>& sukc,
                                   FisherExact& fisher) {
  return productiveLogP(ante, sukc, table(ante, sukc), fisher);
}

// Works in logs, where 0 stands for a p value of 1. rule must hold the cells of these same ante
// and sukc, as its a and b are taken as the counts of X.
double RuleCounter::productiveLogP(const std::vector<int>& ante, const std::vector<int>& sukc,
                                   const FourCells& rule, FisherExact& fisher) {
  int64_t x = rule.a + rule.b, xy = rule.a;
  std::vector<int> items = sortedUnion(ante, {});
  std::vector<int> y = sortedUnion(sukc, {});
  // The empty generalisation, the succedent's base rate: the rule's own test.
  double worst = fisher.logUpperTail(rule.a, rule.b, rule.c, rule.d);
  // The antecedent must have fewer items than size_t has bits, and each further item doubles the
  // subsets to test. With one item or none there is no proper non-empty subset and the rule's own
  // test stands.
  const std::size_t all = (std::size_t{1} << items.size()) - 1;  // the mask of X itself
  std::vector<int> yOnly;
  std::set_difference(y.begin(), y.end(), items.begin(), items.end(), std::back_inserter(yOnly));
  std::vector<int> z;
  // Rows where Z holds but X does not: those of Z less those of X (which
  // lie inside them).
  auto against = [&](int64_t nz, int64_t nzy) {
    // If X has 40 rows, 30 with Y, and Z has 100, 60 with Y, then 60 rows lie outside X, 30 with
    // Y, and the test compares 30 and 10 with 30 and 30.
    int64_t other = nz - x, otherY = nzy - xy;
    worst = std::max(worst, fisher.logUpperTail(xy, x - xy, otherY, other - otherY));
  };
  if (const Cells* cells = tableFor(items, yOnly)) {
    // The rows of each generalisation come from the same cells. A small
    // generalisation sums many cells, and the rules of a table share their
    // generalisations: each sum is kept while the table serves, within a
    // bound on the entries.
    if (subsetTable_ != cells || subsetCounts_.size() > kMostSubsetCounts) {
      subsetTable_ = cells;
      subsetCounts_.clear();
    }
    // The lambda reads z by reference, so it sums for the subset the loop has just set. The
    // separate key parts keep the count of Z apart from that of Z with Y.
    auto sum = [&](const std::vector<int>& with) {
      std::string key = keyOf(z);
      key += '|';
      key += keyOf(with);
      auto found = subsetCounts_.find(key);
      if (found != subsetCounts_.end()) return found->second;
      int64_t n = sumCells(*cells, z, with, -1);
      subsetCounts_.emplace(std::move(key), n);
      return n;
    };
    const std::vector<int> none;
    // (A p value of 1 is the largest there is: the rest cannot change it.)
    for (std::size_t mask = 1; mask < all && worst < 0; ++mask) {
      subsetOf(items, mask, z);
      against(sum(none), sum(y));
    }
    return worst;
  }
  for (std::size_t mask = 1; mask < all && worst < 0; ++mask) {
    subsetOf(items, mask, z);
    std::vector<int> zOnly;
    // Y is reduced by Z and not by X: for X = {1, 2}, Y = {2, 3} and Z = {1}, item 2 must still be
    // asked for, so the extra items are {2, 3}.
    std::set_difference(y.begin(), y.end(), z.begin(), z.end(), std::back_inserter(zOnly));
    const Rows& w = rowsOf(z);
    int64_t nz = w.count, nzy;
    if (!countByCells(z, w, zOnly, nzy)) nzy = countWith(z, zOnly);
    against(nz, nzy);
  }
  return worst;
}

// Remembers only the latest antecedent, which pays when successive rules share it. The count
// depends on x alone, so it stays right when the next call passes another table.
int64_t RuleCounter::xCount(const Cells& c, const std::vector<int>& x) {
  if (countKey_ != keyOf(x)) {
    countKey_ = keyOf(x);
    countOfX_ = sumCells(c, x, {}, -1);
  }
  return countOfX_;
}
