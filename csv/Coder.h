// Coder: turns the values of one CSV column into the integer codes of the
// data file and into the codebook entries that explain them.
//
// It owns a copy of every distinct value of its column and the value id of
// every cell, in row order; it borrows nothing (the views passed to add and
// addMany are copied only when new). A column of a few short values over
// fewer than 256 rows (a very wide table has a million of them) is held in
// the compact form: the values inside the object itself, 40 bytes, and the
// ids of the cells there too up to 12 rows (no allocation at all), else in
// one small block of four bits a cell, followed there by the values when
// they are too long for the object. The first value or row that does not
// fit moves it into the full form (Full: hashed levels, a vector of ids),
// which it then keeps; so does relabel, and finishBins when the bins' labels
// do not fit the compact form. Both forms code alike.
//
// Usage: add every cell of the column (one at a time or a block at a
// time, in row order), then finish once (or one of the other finish
// calls), then read codes and the codebook.
// What the column holds (numbers, integers, fractions, the values and their
// counts) can be asked between the last add and the finish call; each
// level is read as a number once. The levels are found through a hashed
// table, and for a tall table (useDenseTable) plain decimals through a
// dense table indexed by their digits; either way a value gets one id.
//
// Coding rules of finish:
//  - an empty value or "?" is missing;
//  - when every other value is a plain integer (optional minus, no leading
//    zero, no plus sign, fits in 32 bits) the column keeps its numbers, and a
//    missing value gets the code one below the smallest number;
//  - otherwise the distinct values get codes 1..k in natural order (digit
//    runs compared as numbers), and a missing value gets code 0;
//  - an integer column whose codes would not fit in 32 bits, or would span
//    more categories than the data reader takes, is coded as levels instead.
// Whether an integer column should keep its numbers at all (few and dense
// values) is the converter's choice, made with distinctValues and span.
// finishByValue codes the values 1..k in ascending order, finishBins codes
// each number by its bin (see Binning.h); both keep 0 for a missing value.
// Numbers are read with the decimal mark given to the constructor.
#ifndef VIDLO_CSV_CODER_H
#define VIDLO_CSV_CODER_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

// Strict total order of levels: digit runs compare by their value, other
// bytes by their byte value; values that tie that way (as "01" and "1") fall
// back to plain byte order.
bool naturalLess(std::string_view x, std::string_view y);

// Whether s is a plain integer as the coding rules define it; sets value.
bool parsePlainInt(std::string_view s, long long& value);

class Coder {
 public:
  explicit Coder(char decimal = '.');

  ~Coder() { clear(); }
  Coder(Coder&& other) noexcept;
  Coder& operator=(Coder&& other) noexcept;
  Coder(const Coder&) = delete;
  Coder& operator=(const Coder&) = delete;

  // The most a column may hold and stay in the compact form: rows (the
  // first kInlineRows of them with no allocation), distinct values and
  // bytes of those values (the first kFewBytes of them inside the object,
  // more in the block); the same number and bytes of bins' labels.
  static constexpr std::size_t kFewRows = 255, kInlineRows = 12, kFewLevels = 7, kFewBytes = 10,
                               kFewText = 255;

  // Records the next cell of the column.
  void add(std::string_view value);
  // Records n cells, values[0], values[stride], ..., as add would. A value
  // whose 16 bytes from its start all lie before readableEnd is read as two
  // whole words, which saves copying each short value into its key; the
  // caller's text must be readable up to readableEnd (null: none is).
  void addMany(const std::string_view* values, std::size_t n, std::size_t stride,
               const char* readableEnd = nullptr);
  // Makes room for the ids of rows cells in all; only a hint (a hint of a
  // few rows more than the compact form holds is not taken).
  void reserve(std::size_t rows);
  // Lets plain decimals of the column be found by their digits in a table
  // of at most limit ids (see denseIndex) instead of by hashing; limit
  // bounds the table's memory. REQUIRES: nothing added yet.
  void useDenseTable(std::size_t limit);

  // The key of a value in the level table: up to 16 bytes are the key
  // itself (most cells are short numbers or words); longer values are
  // keyed by a hash and confirmed against their level.
  struct Key {
    std::uint64_t a = 0, b = 0;
    std::uint32_t len = 0;
  };

  // What the column holds, valid from the last add to the finish call:
  // whether there is a value and every value is a number (parseNumber),
  // whether every value is a plain integer, whether a number has a fraction.
  bool allNumbers() const;
  bool allIntegers() const;
  // Also false unless allNumbers(); cheap for a column without a point.
  bool anyFraction() const;
  // The distinct numbers with their numbers of cells, ascending.
  // REQUIRES: allNumbers().
  std::vector<std::pair<double, std::size_t>> valueCounts() const;
  // Reads numbers with the decimal mark from now on (the dense table keeps
  // the mark it was made with; it only finds values).
  void setDecimal(char decimal);
  // The id of the first distinct value that is a number written with a
  // decimal point, and of the first written with a decimal comma ("3.25",
  // "3,25"; "3" is neither); 0: none. Not after finish.
  struct Marks {
    std::uint32_t firstPoint = 0, firstComma = 0;
  };
  Marks marks() const;
  // The first row (0-based) whose cell has value id id; rows() when none.
  std::size_t firstRowOf(std::uint32_t id) const;
  // The level of value id id (not after finish); valid until the next add.
  std::string_view level(std::uint32_t id) const;
  // The number of cells that are numbers with the decimal mark decimal
  // (not after finish).
  std::size_t numberCells(char decimal) const;
  // Whether some cell holds exactly value (not after finish).
  bool hasValue(std::string_view value) const;
  // Number of distinct values (missing not counted); kept after finish,
  // when the codes of the ids tell it (a class column coded before the
  // columns binned by it is still asked).
  std::size_t distinctValues() const;
  // Largest minus smallest value plus one. REQUIRES: allIntegers().
  long long span() const;
  // Whether no value at all is a number (an all-missing column included).
  bool noNumbers() const;
  // The first value, in row order, that is not a number, or "" if none.
  std::string firstNonNumber() const;
  // For every row where this column holds a number and target a value: the
  // number and the target's class, in row order. The classes are the codes
  // the target's non-missing cells have in the output (its bins, levels or
  // numbers), numbered 0..classes-1 in ascending order of code; classes is
  // set to their number. REQUIRES: allNumbers(), target finished.
  std::vector<std::pair<double, std::uint32_t>> pairsWith(const Coder& target, std::size_t& classes) const;
  // The number of distinct codes of the non-missing cells. REQUIRES: finished.
  std::size_t classCount() const;

  // Chooses the coding of the column by the coding rules; call once, after
  // the last add.
  void finish();
  // Codes the distinct values 1..k in ascending order: by number when every
  // value is a number, otherwise in natural order.
  void finishByValue();
  // Codes every number by its bin; the codebook lists every bin, labelled
  // as binLabels does (edgeTexts: the user's texts of the edges, or none).
  // REQUIRES: allNumbers(), edges as Binning.h describes them for the
  // column's smallest and largest value.
  void finishBins(const std::vector<double>& edges, const std::vector<std::string>& edgeTexts = {});

  // Replaces the level of every codebook line but the missing value's by its
  // entry in labels, where it has one (the value labels of a statistics
  // file, keyed by the value's text). REQUIRES: after a finish call.
  void relabel(const std::unordered_map<std::string, std::string>& labels);

  std::size_t missingCount() const { return full() ? full()->missingCount : fewMissing_; }
  // Number of codebook lines other than the missing value's; after finish.
  std::size_t categories() const { return codebookSize() - (missingCount() != 0 ? 1 : 0); }

  std::size_t rows() const { return full() ? full()->rows() : fewRows_; }
  // The code of the cell in row (0-based); valid after finish.
  int code(std::size_t row) const;
  // Whether the column is held in the compact form (see above); a column
  // of more than kFewRows rows never is.
  bool compact() const { return !full(); }
  // The value id of every cell, in row order (0: missing), and the code of
  // every id; code(row) is codesById()[cellIds()[row]]. Valid after finish.
  // REQUIRES: rows() > kFewRows (the column is then in the full form with
  // its ids in a vector of their own).
  const std::vector<std::uint32_t>& cellIds() const { return full()->ids; }
  const std::vector<int>& codesById() const { return full()->codeOfId; }
  bool isIntegerColumn() const { return full() ? full()->integer : mode_ == kIntegers; }

  // Codebook lines of the column, (code, level) by ascending code; the
  // missing value, when it occurs, is listed first, as "?". The view of a
  // line is valid while the coder is not changed.
  std::size_t codebookSize() const;
  std::pair<int, std::string_view> codebookLine(std::size_t i) const;
  // All the lines, copied.
  std::vector<std::pair<int, std::string>> codebook() const;

 private:
  // Every level read as a number (levels only grow until the finish, so
  // the ids below numberOf.size() are read already): its value, the ids of
  // the levels that are not numbers (ascending) and the count of those with
  // a fraction. A full column with slots keeps it from one question to the
  // next when it has more than a few levels; a compact one, or one with the
  // small table, reads its levels anew.
  struct NumberCache {
    std::vector<double> numberOf;
    std::vector<std::uint32_t> nonNumbers;
    std::size_t fractions = 0;
  };
  // The dense table: ids by dense index (0: not seen), grown on demand up
  // to limit entries; only a tall table's coders have one. The values it
  // holds are never in slots, whose size follows hashed, the levels it
  // holds.
  struct DenseTable {
    std::vector<std::uint32_t> ids;
    std::size_t limit = 0;
    int scale = -1;  // -1 until the first plain decimal
  };
  // Open-addressing hash table with linear probing, at most half full. A
  // slot holds the key of its level (the level's bytes themselves when it
  // has at most 16, else a seeded hash of it), the length and the id (0 =
  // free), so that a short value is found without touching its level.
  struct Slot {
    std::uint64_t a = 0, b = 0;
    std::uint32_t len = 0, id = 0;
  };
  // The distinct values of a full column, one after another in one run of
  // bytes: level id is bytes [ends[id - 1], ends[id]) (id 0, the missing
  // value, is empty). One allocation for all the levels instead of one a
  // level, and 4 bytes for each instead of a string's 32; a short column
  // (see Full::small) keeps 2 bytes an end in shortEnds while its levels
  // hold at most 64 KiB.
  struct Levels {
    std::unique_ptr<char[]> bytes;    // used of room bytes
    std::size_t used = 0, room = 0;
    std::vector<std::uint32_t> ends;  // ends[0] == 0 while there are levels
    std::vector<std::uint16_t> shortEnds;  // when not empty, in place of ends
    bool narrow() const { return !shortEnds.empty(); }
    std::size_t size() const { return narrow() ? shortEnds.size() : ends.size(); }
    bool empty() const { return size() == 0; }
    std::string_view operator[](std::size_t id) const {
      std::size_t begin = 0, end = 0;
      if (narrow()) {
        begin = id != 0 ? shortEnds[id - 1] : 0;
        end = shortEnds[id];
      } else {
        begin = id != 0 ? ends[id - 1] : 0;
        end = ends[id];
      }
      return std::string_view(bytes.get() + begin, end - begin);
    }
    void reserve(std::size_t n) {
      if (narrow())
        shortEnds.reserve(n);
      else
        ends.reserve(n);
    }
    // Adds a level; throws bad_alloc beyond 4 GiB of levels in one column.
    void push(std::string_view value) {
      const std::size_t n = value.size();
      if (n > room - used) makeRoom(n);
      if (n != 0) std::memcpy(bytes.get() + used, value.data(), n);
      used += n;
      if (narrow() && used > UINT16_MAX) widenEnds();
      if (narrow())
        shortEnds.push_back(static_cast<std::uint16_t>(used));
      else
        ends.push_back(static_cast<std::uint32_t>(used));
    }
    // Room for n more bytes at least (twice the room, or what is needed).
    void makeRoom(std::size_t n);
    // Moves the ends into shortEnds (REQUIRES: at most 64 KiB of levels),
    // or back.
    void narrowEnds();
    void widenEnds();
    // Frees the memory.
    void drop() {
      bytes.reset();
      used = room = 0;
      std::vector<std::uint32_t>().swap(ends);
      std::vector<std::uint16_t>().swap(shortEnds);
    }
  };
  // The full form: what a column that outgrew the compact one holds, until
  // the finish call (levels, slots, dense table, numbers) and after it
  // (codes and codebook; the ids throughout).
  struct Full {
    explicit Full(char mark);
    // Id of value in levels (ids start at 1; 0 is missing), added when new
    // if insert; 0 when absent and not inserted.
    std::uint32_t find(std::string_view value, bool insert);
    // find in the small table (see small).
    std::uint32_t findSmall(std::string_view value, bool insert);
    // Moves the levels from the small table into slots (and the ids into
    // ids).
    void useSlots();
    // The number of cells, the id of row r's cell, and adding the next.
    std::size_t rows() const { return byteIds ? smallIds.size() : ids.size(); }
    std::uint32_t idOf(std::size_t r) const { return byteIds ? smallIds[r] : ids[r]; }
    void pushId(std::uint32_t id);
    // Moves the ids from smallIds into ids.
    void widenIds();
    // find with insert, the key and its first slot already worked out.
    std::uint32_t findAt(std::string_view value, const Key& key, std::size_t slot);
    void grow();
    // The digits of value read as one integer, when value is a plain decimal
    // (0 or no leading zero, no sign, at most 9 bytes, digits after the mark
    // optional) with the scale (number of digits after the mark) of the
    // first such value and below the dense table's limit; otherwise -1.
    // Within one scale the digits give back the text, so the index stands
    // for the value.
    long denseIndex(std::string_view value);
    // The id of a value whose dense index is m, added when new.
    std::uint32_t denseFind(std::string_view value, std::size_t m);

    Levels levels;                    // index = id; levels[0] is unused
    // The levels are hashed in slots, or (a short column, made full by its
    // values, not its length; slots empty) by id alone in small, at most
    // half full, whose ids fit a byte: a wide table of such columns then
    // takes a byte a slot instead of 24. Past 255 levels, or told of more
    // rows than the compact form holds, the column moves them into slots.
    std::vector<Slot> slots;
    std::vector<std::uint8_t> small;
    Slot last;                        // the slot of lastId
    std::unique_ptr<NumberCache> numbers;
    std::unique_ptr<DenseTable> dense;
    std::size_t hashed = 0;
    // The id of every cell: in ids, or (byteIds: a column with the small
    // table, of at most kFewRows rows) a byte each in smallIds.
    std::vector<std::uint32_t> ids;
    std::vector<std::uint8_t> smallIds;
    std::vector<int> codeOfId;
    std::vector<std::pair<int, std::string>> codebook;
    std::size_t missingCount = 0;
    bool byteIds = false;
    bool integer = false;
    std::uint32_t lastId = 0;         // most tall columns repeat the value above
    char denseMark;                   // the mark of the dense table's decimals; fixed
  };
  // The compact form's coding once finished: none yet, integers (a level's
  // code is its number, the missing one's one below the smallest), codes
  // 1..k by the levels' ranks, or codes 1..k of bins (the "rank" of a level
  // is then its bin's code less one, and the bins' labels replace the
  // levels: their ends in fewEnds_, their bytes in the block, their number
  // in fewText_[0]).
  // kFull: the column is in the full form.
  enum Mode : std::uint8_t { kOpen, kIntegers, kRanked, kBinned, kFull };

  // Moves the column into the full form, in whatever state it is; a column
  // not known to be tall (see Full::small) finds its levels in the small
  // table.
  Full& makeFull(bool tall = true);
  // The id of row r's cell in the compact form, and setting it (in the
  // place of the ids for fewRows_ rows).
  std::uint32_t fewId(std::size_t r) const { return (fewIdBytes()[r / 2] >> (4 * (r & 1))) & 15u; }
  void setFewId(std::size_t r, std::uint32_t id);
  // The bytes of the block a compact column keeps for the ids of rows rows
  // (0: they are inside the object).
  static std::size_t idBytes(std::size_t rows) { return rows <= kInlineRows ? 0 : rows <= 64 ? 32 : (kFewRows + 1) / 2; }
  // The bytes of the compact levels (or of the labels once binned).
  std::size_t fewTextBytes() const { return fewLevels_ != 0 ? fewEnds_[fewLevels_ - 1] : 0; }
  // Where the compact levels' bytes are: inside the object up to kFewBytes,
  // else in the block after the ids.
  const char* fewTextData() const {
    return fewTextBytes() <= kFewBytes ? fewText_ : static_cast<const char*>(heap_) + idBytes(fewRows_);
  }
  // Lays the block out for the ids of rows rows and text bytes of levels
  // held there (none when text fits the object), moving what it holds.
  // REQUIRES: rows >= fewRows_; text >= fewTextBytes() (or, in the binned
  // mode, the bytes of the labels to be written).
  void fewLayout(std::size_t rows, std::size_t textInBlock);
  // The label of bin i (0-based) of a column binned in the compact form.
  std::string_view fewLabel(std::size_t i) const;
  // The compact form's level of id (1..fewLevels_), and its rank (0-based)
  // in coding order once finished.
  std::string_view fewLevel(std::uint32_t id) const;
  std::uint32_t fewRank(std::uint32_t id) const { return (fewRanks_ >> (4 * (id - 1))) & 15u; }
  // The compact form's code of id, and its lowest number. REQUIRES: finished.
  int fewCodeOf(std::uint32_t id) const;
  long long fewLowest() const;
  // The id of value among the compact levels, or 0.
  std::uint32_t fewFind(std::string_view value) const;
  // Adds a cell to the compact form; false, with nothing changed, when it
  // does not fit there.
  bool fewAdd(std::string_view value);
  // The compact form's levels in coding order: sets the rank of each.
  void setRanks(const std::uint32_t* order, std::size_t n);
  // The number of ids, the missing one included: of the levels before the
  // finish call (levelCount), of the codes after it (idCount).
  std::size_t levelCount() const;
  std::size_t idCount() const;
  // The number of cells of each id, by id. REQUIRES: not finished.
  std::vector<std::size_t> cellsPerId() const;
  // The id of row r's cell.
  std::uint32_t idOfRow(std::size_t r) const { return full() ? full()->idOf(r) : fewId(r); }
  // The code of id. REQUIRES: finished.
  int codeOfId(std::uint32_t id) const { return full() ? full()->codeOfId[id] : fewCodeOf(id); }
  // The number held by every id (0 for the missing id and for an id that
  // holds no number), read anew into scratch for a compact column;
  // REQUIRES: allNumbers() where it matters.
  const std::vector<double>& numbers(NumberCache& scratch) const;
  // Reads the levels added since the last call as numbers, each once; a
  // compact column's into scratch.
  const NumberCache& readNumbers(NumberCache& scratch) const;
  // Drops the cache of a full column of few levels (see NumberCache).
  void forgetFewNumbers() const;
  // The class (see pairsWith) of every value id; sets classes.
  std::vector<std::uint32_t> classOfIds(std::size_t& classes) const;
  // Frees what only the coding needed.
  void release();

  // The full form (mode_ kFull), else null while the column is compact.
  Full* full() const { return mode_ == kFull ? static_cast<Full*>(heap_) : nullptr; }
  // Where a compact column's ids are: in fewIds_ up to kInlineRows rows,
  // then at the start of heap_ (room for 64, then for kFewRows).
  const std::uint8_t* fewIdBytes() const {
    return idBytes(fewRows_) != 0 ? static_cast<const std::uint8_t*>(heap_) : fewIds_;
  }
  // Frees the heap part.
  void clear();

  // The full form, or the block of a compact column (its ids, see
  // fewIdBytes, then the levels' bytes beyond kFewBytes or the bins'
  // labels), or null.
  void* heap_ = nullptr;
  // The compact form: the levels' bytes one after another, where each
  // ends, the ids of the first rows (two a byte), the counts, and once
  // finished the ranks of the levels in coding order (four bits each).
  char fewText_[kFewBytes];
  std::uint8_t fewEnds_[kFewLevels];
  std::uint8_t fewIds_[kInlineRows / 2];
  std::uint8_t fewRows_ = 0, fewLevels_ = 0, fewMissing_ = 0;
  Mode mode_ = kOpen;
  char decimal_;  // the decimal mark of numbers
  std::uint32_t fewRanks_ = 0;
};

#endif
