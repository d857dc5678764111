// Fuzz target: vidlo-rules' reader of data files (--data, --holdout) and
// the counting of rules on them.
//
// A file that is read gives rows and columns of at least 1, each column's
// smallest value at most its largest, and for every rule four cells that
// are at least 0 and add up to the rows, the same however the counter is
// told of the rules; a refused one gets one message naming the file. An
// input whose size is 4 mod 5 is read from a pipe instead of a file; once
// per process a missing file, a directory and /dev/zero are refused.
#include <fcntl.h>
#include <unistd.h>

#include <thread>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "RowSets.h"
#include "RuleCounter.h"

namespace {

bool refusedOnce() {
  RowSets sets;
  std::string error;
  std::vector<DataItem> items = {{1, 1}};
  FUZZ_CHECK(!sets.read("/nonexistent/data.dat", items, error));
  FUZZ_CHECK(error == "Nelze otevrit soubor s daty /nonexistent/data.dat\n");
  FUZZ_CHECK(!sets.read("/", items, error));
  FUZZ_CHECK(error == "Nelze otevrit soubor s daty /\n");
  FUZZ_CHECK(!sets.read("/dev/zero", items, error));
  FUZZ_CHECK(error.find("/dev/zero") != std::string::npos && error.back() == '\n');
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static bool refused = refusedOnce();
  (void)refused;
  char path[64] = "/tmp/fuzz_rowsets_XXXXXX";
  int fd = mkstemp(path);
  if (fd < 0) return 0;
  std::FILE* f = fdopen(fd, "w");
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  // A pipe in place of the file, by its name, filled while it is read.
  int pipeFds[2] = {-1, -1};
  std::thread writer;
  std::string filePath = path;
  if (size % 5 == 4) {
    if (pipe2(pipeFds, O_CLOEXEC) != 0) std::abort();
    writer = std::thread([&] {
      std::size_t done = 0;
      while (done < size) {
        ssize_t n = write(pipeFds[1], data + done, size - done);
        if (n <= 0) break;  // the reader stopped
        done += static_cast<std::size_t>(n);
      }
      close(pipeFds[1]);
    });
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", pipeFds[0]);
  }
  // Items: columns 1 to 4, values -1 to 2 (item (c - 1) * 4 + v + 1); by
  // the input's size also column 5 with 300 values (codes of two bytes) or
  // 65600 (four bytes), looked up in a sorted list.
  std::vector<DataItem> items;
  for (int c = 1; c <= 4; ++c)
    for (int v = -1; v <= 2; ++v) items.push_back({c, v});
  int wide = size % 3 == 0 ? 0 : size % 64 == 2 ? 65600 : 300;
  for (int v = 0; v < wide; ++v) items.push_back({5, v});
  RowSets sets;
  std::string error;
  bool ok = sets.read(path, items, error);
  unlink(filePath.c_str());
  if (writer.joinable()) {
    close(pipeFds[0]);  // a reader that stopped early lets the writer end
    writer.join();
  }
  if (!ok) {
    FUZZ_CHECK(error.find(path) != std::string::npos);
    FUZZ_CHECK(!error.empty() && error.back() == '\n');
    return 0;
  }
  FUZZ_CHECK(sets.rows() >= 1 && sets.columns() >= 1);
  for (int c = 1; c <= sets.columns(); ++c) FUZZ_CHECK(sets.minValue(c) <= sets.maxValue(c));
  // Rules over items of distinct columns: antecedents of one, two and three
  // items of columns 1 to 3, succedents of one item of column 4 or of two
  // (column 4 and column 5, or column 4 with 3 when the antecedent leaves it).
  auto item = [](int c, int v) { return (c - 1) * 4 + v + 1; };
  std::vector<std::vector<int>> antes;
  for (int c = 1; c <= 3; ++c)
    for (int v = -1; v <= 2; ++v) antes.push_back({item(c, v)});
  for (int v = -1; v <= 2; ++v)
    for (int w = -1; w <= 2; ++w) antes.push_back({item(1, v), item(2, w)});
  for (int v = 0; v <= 1; ++v)
    for (int w = 0; w <= 1; ++w)
      for (int u = 0; u <= 1; ++u) antes.push_back({item(1, v), item(2, w), item(3, u)});
  std::vector<std::vector<int>> ante, sukc;
  for (const auto& x : antes)
    for (int y = -1; y <= 2; ++y) {
      ante.push_back(x);
      sukc.push_back({item(4, y)});
      if (y == 1 && wide > 0) {
        ante.push_back(x);
        sukc.push_back({item(4, y), 16 + (x.size() == 1 ? 0 : wide - 1)});
      }
      if (y == 2 && x.size() < 3) {
        ante.push_back(x);
        sukc.push_back({item(3, 1), item(4, y)});
        if (x.back() >= item(3, -1)) sukc.back() = {item(4, y)};
      }
    }
  // Counted with no plan, with a plan and a small budget, and with the
  // rules told one at a time and a budget too small to keep anything long.
  RuleCounter plain(sets), planned(sets, 1 << 12), starved(sets, 256);
  planned.plan(ante, sukc, true);
  starved.plan(
      ante.size(),
      [&](std::size_t r, std::vector<int>& a, std::vector<int>& y) {
        a = ante[r];
        y = sukc[r];
      },
      size % 2 == 0);
  FisherExact fisher;
  for (std::size_t r = 0; r < ante.size(); ++r) {
    FourCells t = plain.table(ante[r], sukc[r]), u = planned.table(ante[r], sukc[r]),
              w = starved.table(ante[r], sukc[r]);
    FUZZ_CHECK(t.a >= 0 && t.b >= 0 && t.c >= 0 && t.d >= 0);
    FUZZ_CHECK(t.a + t.b + t.c + t.d == sets.rows());
    FUZZ_CHECK(t.a == u.a && t.b == u.b && t.c == u.c && t.d == u.d);
    FUZZ_CHECK(t.a == w.a && t.b == w.b && t.c == w.c && t.d == w.d);
    if (t.a + t.b > 0) {
      double p = plain.productiveLogP(ante[r], sukc[r], fisher);
      FUZZ_CHECK(p <= 1e-12 && p == planned.productiveLogP(ante[r], sukc[r], fisher));
      FUZZ_CHECK(p == starved.productiveLogP(ante[r], sukc[r], t, fisher));
    }
  }
  return 0;
}
