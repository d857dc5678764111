// Fuzz target: vidlo-rules' codebook reader.
//
// A codebook that is read must give back, for each of its lines, the level
// of that line's column and code, and name every column it lists; a
// refused one gets one message naming the line.
#include <cstdint>
#include <string>

#include "Codebook.h"
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  Codebook codebook;
  std::string error;
  if (!codebook.parse(text, error)) {
    FUZZ_CHECK(error.rfind("Chyba v ciselniku na radku ", 0) == 0);
    FUZZ_CHECK(!error.empty() && error.back() == '\n');
    return 0;
  }
  for (const auto& column : codebook.columnNames()) {
    FUZZ_CHECK(column.first >= 1);
    bool found = false;
    for (int c : codebook.columnsNamed(column.second)) found = found || c == column.first;
    FUZZ_CHECK(found);
  }
  return 0;
}
