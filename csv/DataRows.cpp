#include "DataRows.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

void writeDataRows(Sink& sink, const std::vector<Coder>& coders, const std::vector<std::size_t>& kept,
                   const std::vector<bool>& mask, bool holdout) {
  std::size_t rows = coders[0].rows();
  bool split = !mask.empty();
  if (rows < 256) {
    // A short table (a very wide one among them) is written cell by cell.
    for (std::size_t r = 0; r < rows; ++r) {
      if (split && mask[r] != holdout) continue;
      for (std::size_t i = 0; i < kept.size(); ++i) {
        if (i != 0) sink.put(' ');
        sink.put(static_cast<long long>(coders[kept[i]].code(r)));
      }
      sink.put('\n');
    }
    return;
  }
  // A table of this many rows has no compact column, so each column's ids
  // and codes are at hand as vectors.
  static_assert(Coder::kFewRows < 256, "a tall table's coders are in the full form");
  // In a tall table the data file is most of the output, so every code is
  // formatted once, with the blank or line end that follows it, as a fixed
  // 16-byte entry, and a row is a run of 16-byte copies. The entries are
  // kept by code when the codes span a short range (binned and level
  // columns: a small table that stays in cache), else by value id.
  struct CodeText {
    char text[15];
    unsigned char len;
  };
  static_assert(sizeof(CodeText) == 16, "one copy per cell");
  struct Column {
    const std::uint32_t* ids;
    const int* codeOfId;      // null: texts are by id
    long long lowest;         // the code of texts[0] when by code
    std::vector<CodeText> texts;
  };
  auto textOf = [](int code, char after) {
    CodeText t{};
    std::string digits = std::to_string(code);  // at most 11 characters
    std::memcpy(t.text, digits.data(), digits.size());
    t.text[digits.size()] = after;
    t.len = static_cast<unsigned char>(digits.size() + 1);
    return t;
  };
  std::vector<Column> columns(kept.size());
  for (std::size_t i = 0; i < kept.size(); ++i) {
    const Coder& coder = coders[kept[i]];
    Column& column = columns[i];
    column.ids = coder.cellIds().data();
    char after = i + 1 == kept.size() ? '\n' : ' ';
    const std::vector<int>& codes = coder.codesById();
    long long lo = *std::min_element(codes.begin(), codes.end());
    long long hi = *std::max_element(codes.begin(), codes.end());
    if (hi - lo < 4096) {
      column.codeOfId = codes.data();
      column.lowest = lo;
      for (long long code = lo; code <= hi; ++code) column.texts.push_back(textOf(static_cast<int>(code), after));
    } else {
      column.codeOfId = nullptr;
      column.lowest = 0;
      for (int code : codes) column.texts.push_back(textOf(code, after));
    }
  }
  const std::size_t kBuffer = 1 << 16;
  std::vector<char> buffer(kBuffer + 16 * columns.size());  // room for one more row
  char* const start = buffer.data();
  char* at = start;
  for (std::size_t r = 0; r < rows; ++r) {
    if (split && mask[r] != holdout) continue;
    for (const Column& column : columns) {
      std::uint32_t id = column.ids[r];
      const CodeText& t = column.codeOfId != nullptr
                              ? column.texts[static_cast<std::size_t>(column.codeOfId[id] - column.lowest)]
                              : column.texts[id];
      std::memcpy(at, &t, 16);
      at += t.len;
    }
    if (static_cast<std::size_t>(at - start) >= kBuffer) {
      sink.put(std::string_view(start, at - start));
      at = start;
    }
  }
  sink.put(std::string_view(start, at - start));
}
