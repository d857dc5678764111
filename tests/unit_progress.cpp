// The status line's text: counters, byte units, the clock, and the cut at
// the terminal's width.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Progress.h"

namespace {

// Compares the text progressFormat writes, and the length it returns, with exact lines. The first
// test passes width 0, which leaves the line uncut, and varies the counts and the time. The second
// keeps one set of counts and varies the terminal's width, then the size of the buffer.
TEST(ProgressFormat, WritesEveryCounterInItsUnit) {
  struct Case {
    ProgressCounts counts;
    long long elapsedMs;
    std::string line;
  };
  // The time is cut to whole seconds, not rounded: 59999 ms gives 0:59. Hours appear only once
  // there are some: 3723000 ms gives 1:02:03.
  const std::vector<Case> cases = {
      {{0, 0, 0, 0}, 1000,
       "Hotovo antecedentu 0, dvojic 0, pravidel 0, zapsano 0 B, cas 0:01"},
      {{12, 1534, 20345, 999}, 59999,
       "Hotovo antecedentu 12, dvojic 1534, pravidel 20345, zapsano 999 B, cas 0:59"},
      {{1, 2, 3, 1000}, 60000,
       "Hotovo antecedentu 1, dvojic 2, pravidel 3, zapsano 1.0 kB, cas 1:00"},
      // 999,950 bytes would round to "1000.0 kB": the next unit instead.
      {{1, 2, 3, 999949}, 0, "Hotovo antecedentu 1, dvojic 2, pravidel 3, zapsano 999.9 kB, cas 0:00"},
      {{1, 2, 3, 999950}, 0, "Hotovo antecedentu 1, dvojic 2, pravidel 3, zapsano 1.0 MB, cas 0:00"},
      {{65535, 4294967296LL, 715776, 29800000000LL}, 115000,
       "Hotovo antecedentu 65535, dvojic 4294967296, pravidel 715776, zapsano 29.8 GB, cas 1:55"},
      {{1, 1, 0, 3000000000000LL}, 3723000,
       "Hotovo antecedentu 1, dvojic 1, pravidel 0, zapsano 3.0 TB, cas 1:02:03"},
  };
  for (const Case& c : cases) {
    char buf[256];
    int n = progressFormat(c.counts, c.elapsedMs, 0, buf, sizeof buf);
    EXPECT_EQ(std::string(buf), c.line);
    EXPECT_EQ(n, static_cast<int>(c.line.size())) << c.line;
  }
}

TEST(ProgressFormat, NeverReachesTheLastColumnOfTheTerminal) {
  const ProgressCounts counts = {12, 1534, 20345, 999};
  const std::string full =
      "Hotovo antecedentu 12, dvojic 1534, pravidel 20345, zapsano 999 B, cas 0:59";
  for (int width : {1, 2, 40, static_cast<int>(full.size()), static_cast<int>(full.size()) + 1,
                    200}) {
    char buf[256];
    int n = progressFormat(counts, 59999, width, buf, sizeof buf);
    // At most width - 1 characters may appear: full has 75, so width 75 gives 74 of them, 76 the
    // whole line and 1 an empty text.
    std::string want = full.substr(0, std::min<std::size_t>(full.size(), width - 1));
    EXPECT_EQ(std::string(buf), want) << width;
    EXPECT_EQ(n, static_cast<int>(want.size())) << width;
  }
  // A buffer smaller than the line holds its beginning.
  char small[11];
  // Ten characters and the terminating zero fill the 11 bytes; the result counts what was written,
  // not the 75 characters of the full line.
  EXPECT_EQ(progressFormat(counts, 59999, 0, small, sizeof small), 10);
  EXPECT_EQ(std::string(small), "Hotovo ant");
}

}  // namespace
