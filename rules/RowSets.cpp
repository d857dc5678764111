#include "RowSets.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>
#include <cstring>
#include <memory>

#include "DataFile.h"
#include "StatusLine.h"

namespace {

// A buffered byte reader over a stream; -1 at the end, on a read error,
// and once more than bound bytes were read (an endless device or pipe).
class ByteStream {
 public:
  ByteStream(std::FILE* in, uint64_t bound) : in_(in), bound_(bound) {}
  int next() {
    if (pos_ == end_) {
      // Tested only when the buffer is used up, so reading may pass the bound by up to one buffer
      // of 64 KiB. The flag lets the caller tell this end from a real one.
      if (read_ > bound_) {
        tooLong_ = true;
        return -1;
      }
      end_ = std::fread(buf_, 1, sizeof buf_, in_);
      read_ += end_;
      pos_ = 0;
      if (end_ == 0) return -1;
    }
    return static_cast<unsigned char>(buf_[pos_++]);
  }
  bool tooLong() const { return tooLong_; }
  int peek() {
    int ch = next();
    // Stepping back is possible because next has just taken this byte from the current buffer,
    // even if it had to refill it first.
    if (ch >= 0) --pos_;
    return ch;
  }
  bool failed() const { return std::ferror(in_) != 0; }

 private:
  std::FILE* in_;
  uint64_t bound_, read_ = 0;
  bool tooLong_ = false;
  char buf_[1 << 16];
  std::size_t pos_ = 0, end_ = 0;
};

// The range from tab to carriage return also takes in line feed, vertical tab and form feed. The
// end marker -1 is not blank, so loops that skip blanks stop there.
bool isBlank(int ch) { return ch == ' ' || (ch >= '\t' && ch <= '\r'); }

// Lets unique_ptr close the file on every return path of read.
struct Closer {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

#if defined(__GNUC__)
// Inlining is forced because the loop must be compiled anew inside each caller: only then does the
// popcnt version below get the instruction in its own copy.
#define VIDLO_ALWAYS_INLINE inline __attribute__((always_inline))
#else
#define VIDLO_ALWAYS_INLINE inline
#endif

// Rows in all of sets: one pass over their words, the common cases of one
// and two sets without an inner loop.
VIDLO_ALWAYS_INLINE int64_t popcountAndBody(const std::vector<const uint64_t*>& sets,
                                            std::size_t words) {
  int64_t total = 0;
  if (sets.size() == 1) {
    const uint64_t* s = sets[0];
    for (std::size_t w = 0; w < words; ++w) total += __builtin_popcountll(s[w]);
  } else if (sets.size() == 2) {
    const uint64_t *s = sets[0], *t = sets[1];
    for (std::size_t w = 0; w < words; ++w) total += __builtin_popcountll(s[w] & t[w]);
  } else {
    // Needs at least three sets here; an empty list is answered by countSets before it gets this
    // far. The inner loop stops once no row of the word is left.
    const uint64_t *s = sets[0], *t = sets[1], *u = sets[2];
    for (std::size_t w = 0; w < words; ++w) {
      uint64_t x = s[w] & t[w] & u[w];
      for (std::size_t k = 3; k < sets.size() && x != 0; ++k) x &= sets[k][w];
      total += __builtin_popcountll(x);
    }
  }
  return total;
}

int64_t popcountAnd(const std::vector<const uint64_t*>& sets, std::size_t words) {
  return popcountAndBody(sets, words);
}

#if defined(__GNUC__) && defined(__x86_64__)
// The same loop compiled for the processor's popcount instruction, which
// most machines have: a portable build cannot assume it, so it is chosen at
// run time.
__attribute__((target("popcnt"))) int64_t popcountAndFast(
    const std::vector<const uint64_t*>& sets, std::size_t words) {
  return popcountAndBody(sets, words);
}
// Asked once at start-up, so each count pays only for a branch.
const bool kHavePopcnt = __builtin_cpu_supports("popcnt");
#endif

}  // namespace

bool RowSets::read(const std::string& path, const std::vector<DataItem>& items,
                   std::string& error, int exactColumns, int minColumns) {
  std::unique_ptr<std::FILE, Closer> file(std::fopen(path.c_str(), "r"));
  if (!file) {
    error = "Nelze otevrit soubor s daty " + path + "\n";
    return false;
  }
  struct stat st {};
  if (fstat(fileno(file.get()), &st) != 0 || S_ISDIR(st.st_mode)) {
    error = "Nelze otevrit soubor s daty " + path + "\n";
    return false;
  }
  bool regular = S_ISREG(st.st_mode);
  // A regular file ends; a pipe is read up to a quarter of the memory, any
  // other device (which may never end) up to 64 MiB.
  uint64_t bound = UINT64_MAX;
  if (!regular) {
    long pages = sysconf(_SC_PHYS_PAGES), size = sysconf(_SC_PAGESIZE);
    bound = S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode)
                ? (pages > 0 && size > 0 ? static_cast<uint64_t>(pages) * size / 4 : 1ull << 30)
                : 64ull << 20;
  }
  std::string where = "Chyba v souboru s daty " + path + ": ";
  ByteStream in(file.get(), bound);
  auto streamFault = [&]() -> std::string {
    return in.failed() ? "soubor nelze cist\n" : in.tooLong() ? "soubor nekonci\n" : "";
  };
  int64_t rows = 0, cols = 0;
  if (!readDataHeader(in, rows, cols)) {
    std::string fault = streamFault();
    error = where + (fault.empty() ? "chybi radek s nazvem, pocet radku nebo pocet sloupcu\n" : fault);
    return false;
  }
  // The columns the file declares must be the report's before any memory
  // is taken for them.
  if ((exactColumns > 0 && cols != exactColumns) || cols < minColumns) {
    error = "Soubor s daty " + path + " ma " + std::to_string(cols) + " sloupcu, zprava jich ma " +
            (exactColumns > 0 ? std::to_string(exactColumns)
                              : "alespon " + std::to_string(minColumns)) +
            "\n";
    return false;
  }
  // Every value takes a digit and a separator: a file too short for the
  // counts it declares is refused before any memory is taken for them, and
  // so is a pipe's or device's declaration beyond what it may bring.
  double least = static_cast<double>(rows) * static_cast<double>(cols) * 2 - 1;
  if ((regular && least > static_cast<double>(st.st_size)) ||
      (!regular && least > static_cast<double>(bound))) {
    error = where + "soubor je prilis kratky na " + std::to_string(rows) + " radku a " +
            std::to_string(cols) + " sloupcu\n";
    return false;
  }
  fileBytes_ = regular ? static_cast<std::size_t>(st.st_size) : 0;
  rows_ = rows;
  wordsPerSet_ = static_cast<std::size_t>((rows + 63) / 64);
  std::size_t width = static_cast<std::size_t>(cols);
  try {
    // The columns with items, in ascending order, each with its slot; per
    // slot the distinct values asked for, sorted: a value's code is its
    // place in that list + 1.
    std::vector<int> used;
    for (const DataItem& item : items)
      if (item.column >= 1 && item.column <= cols) used.push_back(item.column);
    std::sort(used.begin(), used.end());
    used.erase(std::unique(used.begin(), used.end()), used.end());
    // The per-column entries of a regular file are all taken at once (its
    // size has shown that its values are there); those of a pipe or device
    // grow as its first row's values arrive, so that a declaration of more
    // columns than it brings takes no memory.
    std::size_t known = regular ? width
                                : std::min<std::size_t>(width, std::max<std::size_t>(
                                      used.empty() ? 0 : used.back(), 4096));
    slotOf_.assign(known, -1);
    for (std::size_t k = 0; k < used.size(); ++k) slotOf_[used[k] - 1] = static_cast<int>(k);
    std::vector<std::vector<int64_t>> wanted(used.size());
    for (const DataItem& item : items)
      if (item.column >= 1 && item.column <= cols)
        wanted[slotOf_[item.column - 1]].push_back(item.value);
    for (auto& list : wanted) {
      std::sort(list.begin(), list.end());
      list.erase(std::unique(list.begin(), list.end()), list.end());
    }
    itemColumn_.assign(items.size(), 0);
    itemCode_.assign(items.size(), 0);
    for (std::size_t i = 0; i < items.size(); ++i) {
      if (items[i].column < 1 || items[i].column > cols) continue;
      const auto& list = wanted[slotOf_[items[i].column - 1]];
      itemColumn_[i] = items[i].column;
      itemCode_[i] = static_cast<int>(std::lower_bound(list.begin(), list.end(), items[i].value) -
                                      list.begin()) +
                     1;
    }
    codes_.assign(used.size(), std::vector<uint8_t>());
    codeCount_.assign(used.size(), 0);
    codeWidth_.assign(used.size(), 0);
    for (std::size_t k = 0; k < used.size(); ++k) {
      codeCount_[k] = static_cast<int>(wanted[k].size()) + 1;
      codeWidth_[k] = codeCount_[k] <= 256 ? 1 : codeCount_[k] <= 65536 ? 2 : 4;
    }
    minValue_.assign(known, INT32_MAX);
    maxValue_.assign(known, INT32_MIN);
    // A regular file has shown that its rows are there (its size); what a
    // pipe or device declares gets its memory as its rows arrive.
    int64_t room = 0;
    auto grow = [&](int64_t need) {
      room = regular ? rows : std::min<int64_t>(rows, std::max<int64_t>(need, room * 2));
      room = std::max<int64_t>(room, std::min<int64_t>(rows, 4096));
      for (std::size_t k = 0; k < used.size(); ++k)
        codes_[k].resize(static_cast<std::size_t>(room) * codeWidth_[k], 0);
    };
    grow(1);
    for (int64_t r = 0; r < rows; ++r) {
      if ((r & 1023) == 0) status::progress(r);
      if (r == room) grow(r + 1);
      for (std::size_t k = 0; k < width; ++k) {
        if (k == known) {
          known = std::min(width, known * 2);
          slotOf_.resize(known, -1);
          minValue_.resize(known, INT32_MAX);
          maxValue_.resize(known, INT32_MIN);
        }
        int64_t v;
        if (!readDataValue(in, v)) {
          std::string fault = streamFault();
          error = where + (!fault.empty() ? fault
                                          : "radek dat " + std::to_string(r + 1) + ", sloupec " +
                                                std::to_string(k + 1) +
                                                ": chybi hodnota nebo neni cele cislo\n");
          return false;
        }
        int32_t narrowValue = static_cast<int32_t>(v);
        if (narrowValue < minValue_[k]) minValue_[k] = narrowValue;
        if (narrowValue > maxValue_[k]) maxValue_[k] = narrowValue;
        int slot = slotOf_[k];
        if (slot < 0) continue;
        const auto& list = wanted[static_cast<std::size_t>(slot)];
        uint32_t code = 0;
        if (list.size() <= 8) {
          for (std::size_t e = 0; e < list.size(); ++e)
            if (list[e] == v) code = static_cast<uint32_t>(e + 1);
        } else {
          auto at = std::lower_bound(list.begin(), list.end(), v);
          if (at != list.end() && *at == v) code = static_cast<uint32_t>(at - list.begin()) + 1;
        }
        if (code == 0) continue;
        int w = codeWidth_[static_cast<std::size_t>(slot)];
        uint8_t* to = codes_[static_cast<std::size_t>(slot)].data() + static_cast<std::size_t>(r) * w;
        if (w == 1) {
          *to = static_cast<uint8_t>(code);
        } else if (w == 2) {
          uint16_t narrow = static_cast<uint16_t>(code);
          std::memcpy(to, &narrow, 2);
        } else {
          std::memcpy(to, &code, 4);
        }
      }
    }
  } catch (const std::bad_alloc&) {
    error = where + "nedostatek pameti pro " + std::to_string(rows) + " radku\n";
    return false;
  }
  // vidlo-csv and vidlo end a data file with a line end: a last value with
  // none may have lost digits (a file cut short), and values past the rows
  // declared mean the counts are not the file's.
  bool lineEnd = false;
  for (int ch = in.next(); ch >= 0; ch = in.next()) {
    if (!isBlank(ch)) {
      error = where + "za " + std::to_string(rows) +
              " radky dat, ktere soubor uvadi, nasleduji dalsi hodnoty\n";
      return false;
    }
    lineEnd = lineEnd || ch == '\n';
  }
  std::string fault = streamFault();
  if (!fault.empty() || !lineEnd) {
    error = where + (!fault.empty() ? fault
                                    : std::string("soubor je useknuty: za posledni hodnotou "
                                                  "chybi konec radku\n"));
    return false;
  }
  return true;
}

uint32_t RowSets::code(int column, int64_t row) const {
  std::size_t c = static_cast<std::size_t>(slotOf_[column - 1]);
  const uint8_t* at = codes_[c].data() + static_cast<std::size_t>(row) * codeWidth_[c];
  if (codeWidth_[c] == 1) return *at;
  if (codeWidth_[c] == 2) {
    uint16_t v;
    std::memcpy(&v, at, 2);
    return v;
  }
  uint32_t v;
  std::memcpy(&v, at, 4);
  return v;
}

void RowSets::addCodes(int column, int64_t first, std::size_t n, uint32_t stride,
                       uint32_t* cells) const {
  std::size_t c = static_cast<std::size_t>(slotOf_[column - 1]);
  const uint8_t* at = codes_[c].data() + static_cast<std::size_t>(first) * codeWidth_[c];
  if (codeWidth_[c] == 1) {
    for (std::size_t j = 0; j < n; ++j) cells[j] += at[j] * stride;
  } else if (codeWidth_[c] == 2) {
    for (std::size_t j = 0; j < n; ++j) {
      uint16_t v;
      std::memcpy(&v, at + 2 * j, 2);
      cells[j] += v * stride;
    }
  } else {
    for (std::size_t j = 0; j < n; ++j) {
      uint32_t v;
      std::memcpy(&v, at + 4 * j, 4);
      cells[j] += v * stride;
    }
  }
}

// Needs room for wordsPerSet_ words in out. Row 70 is bit 6 of word 1; bits past the last row stay
// 0, which keeps later counts exact.
void RowSets::fillSet(int item, uint64_t* out) const {
  std::fill(out, out + wordsPerSet_, 0);
  int column = itemColumn_[static_cast<std::size_t>(item)];
  if (column == 0) return;
  uint32_t want = static_cast<uint32_t>(itemCode_[static_cast<std::size_t>(item)]);
  for (int64_t r = 0; r < rows_; ++r)
    if (code(column, r) == want) out[r / 64] |= uint64_t{1} << (r % 64);
}

void RowSets::dropRows() {
  // Swapping with an empty vector gives the memory back, where clear would keep the capacity.
  for (auto& c : codes_) std::vector<uint8_t>().swap(c);
}

int64_t RowSets::countSets(const std::vector<const uint64_t*>& sets) const {
  // No condition holds in every row.
  if (sets.empty()) return rows_;
#if defined(__GNUC__) && defined(__x86_64__)
  if (kHavePopcnt) return popcountAndFast(sets, wordsPerSet_);
#endif
  return popcountAnd(sets, wordsPerSet_);
}

// Needs at least one set. Each word of out is written only after that word was read from all sets,
// so out may be one of them.
int64_t RowSets::andSets(const std::vector<const uint64_t*>& sets, uint64_t* out) const {
  int64_t total = 0;
  for (std::size_t w = 0; w < wordsPerSet_; ++w) {
    uint64_t x = sets[0][w];
    for (std::size_t k = 1; k < sets.size(); ++k) x &= sets[k][w];
    out[w] = x;
  }
  // Counted in a second pass so that the result also gets the fast popcount when the processor has
  // it.
  std::vector<const uint64_t*> one(1, out);
  total = countSets(one);
  return total;
}
