// Fuzz target: the data file reader on arbitrary bytes.
//
// A model reads the same bytes independently (strtoll on the text after the
// title line) and decides whether the file must load. A loaded file must
// hold exactly the model's counts, and every code must lie in 0..maxKat-1
// and give the file's value with minKat added; a rejected file must have
// produced exactly one data-error message and status -1.
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "Parser.h"

namespace {

const char* const kDataError = "Chyba ve vstupnim souboru s daty\n";
// Declarations beyond this many values are skipped: loading them only
// measures the allocator.
const long long kMaxCells = 1 << 16;

struct Model {
  bool skip = false;
  bool ok = false;
  long long rows = 0, cols = 0;
  std::vector<int> values;
};

// One integer as "%d" reads it; false when there is none or it lies
// beyond int.
bool nextInt(const char*& p, long long* out) {
  char* end = nullptr;
  errno = 0;
  long long v = std::strtoll(p, &end, 10);
  if (end == p) return false;
  p = end;
  if (errno == ERANGE || v < INT_MIN || v > INT_MAX) return false;
  *out = v;
  return true;
}

Model model(const std::uint8_t* data, std::size_t size) {
  Model m;
  const void* nl = std::memchr(data, '\n', size);
  if (nl == nullptr) return m;
  std::size_t start = static_cast<const std::uint8_t*>(nl) - data + 1;
  // A zero byte ends strtoll's text just as it stops the reader.
  std::string rest(reinterpret_cast<const char*>(data) + start, size - start);
  const char* p = rest.c_str();
  if (!nextInt(p, &m.rows) || m.rows < 1) return m;
  if (!nextInt(p, &m.cols) || m.cols < 1) return m;
  if (m.rows * m.cols > kMaxCells) {
    m.skip = true;
    return m;
  }
  for (long long k = 0; k < m.rows * m.cols; ++k) {
    long long v;
    if (!nextInt(p, &v)) return m;
    m.values.push_back(static_cast<int>(v));
  }
  for (long long j = 0; j < m.cols; ++j) {
    long long lo = INT_MAX, hi = INT_MIN;
    for (long long i = 0; i < m.rows; ++i) {
      long long v = m.values[i * m.cols + j];
      lo = v < lo ? v : lo;
      hi = v > hi ? v : hi;
    }
    if (hi - lo + 1 > INT_MAX) return m;
  }
  m.ok = true;
  return m;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static FuzzInput file;
  static bool ready = (throwOnFatalExits(), true);
  (void)ready;
  Model m = model(data, size);
  if (m.skip) return 0;
  file.fill(data, size);

  Parser parser(const_cast<char*>(file.path()));
  bool failed = false;
  int status = 0;
  Capture err(stderr);
  try {
    parser.getCols();
  } catch (const FatalExit& e) {
    failed = true;
    status = e.status;
  }
  std::string messages = err.text();

  if (!m.ok) {
    FUZZ_CHECK(failed);
    FUZZ_CHECK(status == -1);
    FUZZ_CHECK(messages == kDataError);
    return 0;
  }
  FUZZ_CHECK(!failed);
  FUZZ_CHECK(messages.empty());
  FUZZ_CHECK(parser.getRows() == m.rows);
  FUZZ_CHECK(parser.getCols() == m.cols);
  int** codes = parser.getData();
  int* maxKat = parser.getMaxKat();
  int* minKat = parser.getMinKat();
  for (long long j = 0; j < m.cols; ++j) {
    FUZZ_CHECK(maxKat[j] >= 1);
    bool lowest = false, highest = false;
    for (long long i = 0; i < m.rows; ++i) {
      int code = codes[i][j];
      FUZZ_CHECK(code >= 0 && code <= maxKat[j] - 1);
      FUZZ_CHECK(static_cast<long long>(code) + minKat[j] == m.values[i * m.cols + j]);
      lowest |= code == 0;
      highest |= code == maxKat[j] - 1;
    }
    // The range is exactly the column's: its smallest and largest value occur.
    FUZZ_CHECK(lowest && highest);
  }
  return 0;
}
