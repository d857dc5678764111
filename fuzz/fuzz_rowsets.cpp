// Fuzz target: vidlo-rules' reader of data files (--data, --holdout) and
// the counting of rules on them.
//
// A file that is read gives rows and columns of at least 1, each column's
// smallest value at most its largest, and for every rule four cells that
// are at least 0 and add up to the rows, the same however the counter is
// told of the rules; a refused one gets one message naming the file.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "RowSets.h"
#include "RuleCounter.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  char path[] = "/tmp/fuzz_rowsets_XXXXXX";
  int fd = mkstemp(path);
  if (fd < 0) return 0;
  std::FILE* f = fdopen(fd, "w");
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  // Items: columns 1 to 3, values -1 to 2.
  std::vector<DataItem> items;
  for (int c = 1; c <= 3; ++c)
    for (int v = -1; v <= 2; ++v) items.push_back({c, v});
  RowSets sets;
  std::string error;
  bool ok = sets.read(path, items, error);
  unlink(path);
  if (!ok) {
    FUZZ_CHECK(error.find(path) != std::string::npos);
    FUZZ_CHECK(!error.empty() && error.back() == '\n');
    return 0;
  }
  FUZZ_CHECK(sets.rows() >= 1 && sets.columns() >= 1);
  for (int c = 1; c <= sets.columns(); ++c) FUZZ_CHECK(sets.minValue(c) <= sets.maxValue(c));
  // Rules X -> Y over items of distinct columns.
  std::vector<std::vector<int>> ante, sukc;
  for (int x = 0; x < 4; ++x)
    for (int y = 4; y < 12; ++y) {
      ante.push_back({x});
      sukc.push_back({y});
      if (y >= 8) {
        ante.push_back({x, y - 4});
        sukc.push_back({y});
      }
    }
  RuleCounter plain(sets), planned(sets, 1 << 12);
  planned.plan(ante, sukc, true);
  FisherExact fisher;
  for (std::size_t r = 0; r < ante.size(); ++r) {
    FourCells t = plain.table(ante[r], sukc[r]), u = planned.table(ante[r], sukc[r]);
    FUZZ_CHECK(t.a >= 0 && t.b >= 0 && t.c >= 0 && t.d >= 0);
    FUZZ_CHECK(t.a + t.b + t.c + t.d == sets.rows());
    FUZZ_CHECK(t.a == u.a && t.b == u.b && t.c == u.c && t.d == u.d);
    if (t.a + t.b > 0) {
      double p = plain.productiveLogP(ante[r], sukc[r], fisher);
      FUZZ_CHECK(p <= 1e-12 && p == planned.productiveLogP(ante[r], sukc[r], fisher));
    }
  }
  return 0;
}
