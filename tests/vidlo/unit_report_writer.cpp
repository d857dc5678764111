// The number formatting of the report writer against snprintf: the counts
// of the four-fold tables ("%d") and the percentages ("%3.2f" of a float
// measure times 100), at every digit-count boundary and on random values.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "ReportWriter.h"
#include "SeededRng.h"

namespace {

// The text a formatter wrote into a buffer with room to spare, which is
// first filled with a marker so that a wrong end shows.
template <class Format>
std::string formatted(Format format) {
  char buf[64];
  std::memset(buf, '#', sizeof buf);
  char* end = format(buf);
  return std::string(buf, static_cast<std::size_t>(end - buf));
}

std::string printed(const char* format, long long v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, format, v);
  return buf;
}

// Every power of ten and its neighbours, and the ends of the range.
std::vector<long long> boundaries() {
  std::vector<long long> values = {0, INT_MAX, INT_MAX - 1};
  for (long long p = 1; p <= 1000000000; p *= 10) {
    values.push_back(p - 1);
    values.push_back(p);
    values.push_back(p + 1);
  }
  return values;
}

TEST(ReportFormat, CountsAsPrintfWrites) {
  std::vector<long long> values = boundaries();
  SeededRng rng(11);
  for (int i = 0; i < 100000; ++i) {
    // Every digit count about equally often.
    int digits = rng.range(1, 10);
    long long limit = 1;
    for (int k = 0; k < digits; ++k) limit *= 10;
    values.push_back(static_cast<long long>(rng.next() % static_cast<unsigned long long>(
        limit < INT_MAX ? limit : static_cast<long long>(INT_MAX) + 1)));
  }
  for (long long v : values) {
    int count = static_cast<int>(v);
    ASSERT_EQ(formatted([&](char* p) { return ReportWriter::formatCount(p, count); }),
              printed("%lld", v))
        << v;
    ASSERT_EQ(formatted([&](char* p) { return ReportWriter::formatInt(p, v); }), printed("%lld", v))
        << v;
    ASSERT_EQ(formatted([&](char* p) { return ReportWriter::formatInt(p, -v); }),
              printed("%lld", -v))
        << -v;
  }
  EXPECT_EQ(formatted([](char* p) { return ReportWriter::formatInt(p, LLONG_MIN); }),
            printed("%lld", LLONG_MIN));
  EXPECT_EQ(formatted([](char* p) { return ReportWriter::formatInt(p, LLONG_MAX); }),
            printed("%lld", LLONG_MAX));
}

TEST(ReportFormat, PercentagesAsPrintfWrites) {
  // The measures of the report are fractions a / n in single precision
  // (ties of the second decimal among them), and -1 for an empty table.
  std::vector<float> measures = {0.0f, 1.0f, -1.0f, 0.5f, 0.125f, 0.00005f, 0.99995f};
  SeededRng rng(12);
  for (int i = 0; i < 100000; ++i) {
    int n = rng.range(1, i % 2 == 0 ? 10000 : 100000000);
    int a = rng.range(0, n);
    measures.push_back(static_cast<float>(static_cast<double>(a) / n));
  }
  for (float m : measures) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%3.2f", static_cast<double>(m) * 100);
    ASSERT_EQ(formatted([&](char* p) { return ReportWriter::formatPercent(p, m); }),
              std::string(buf))
        << m;
  }
}

}  // namespace
