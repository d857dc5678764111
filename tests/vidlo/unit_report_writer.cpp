// The report writer: its number formatting against snprintf (the counts of
// the four-fold tables, "%d", and the percentages, "%3.2f" of a float measure
// times 100, at every digit-count boundary and on random values), and its
// flush path: every byte reaches the file, after what the stream itself
// held, on a normal end and on every end of the program, and a report that
// cannot be written turns the end into the write error.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

#include "Exit.h"
#include "ReportWriter.h"
#include "SeededRng.h"
#include "TestSupport.h"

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

// ---------------------------------------------------------------------------
// The flush path.

struct ProgramEnd {
  int status;
};
[[noreturn]] void throwEnd(int status) { throw ProgramEnd{status}; }

// Standard error of this process into a file while the object lives.
class CapturedStderr {
 public:
  explicit CapturedStderr(const std::string& path) {
    std::fflush(stderr);
    saved_ = dup(2);
    FILE* f = std::fopen(path.c_str(), "w");
    dup2(fileno(f), 2);
    std::fclose(f);
  }
  ~CapturedStderr() {
    std::fflush(stderr);
    dup2(saved_, 2);
    close(saved_);
  }

 private:
  int saved_;
};

enum class Target { kFile, kFull, kMemory };  // a regular file, /dev/full, no descriptor
enum class End { kDetach, kFatal, kInterrupt };

struct FlushCase {
  const char* name;
  Target target;
  std::size_t bytes;  // of rule text put after the stream's own line
  End end;
  int status;       // of the end of the program; kNoEnd when it goes on
  std::string err;  // what standard error receives
};
const int kNoEnd = 1000;

void PrintTo(const FlushCase& c, std::ostream* os) { *os << c.name; }

class ReportFlush : public ::testing::TestWithParam<FlushCase> {};

// Pieces of every size up to past kMaxPiece, so that the buffer fills in
// the middle of one and long pieces go through putLong.
std::string ruleText(std::size_t bytes) {
  std::string text;
  SeededRng rng(21);
  while (text.size() < bytes) {
    std::size_t n = static_cast<std::size_t>(rng.range(1, 2 * ReportWriter::kMaxPiece));
    for (std::size_t i = 0; i < n && text.size() < bytes; ++i)
      text += static_cast<char>('a' + (text.size() * 7 + n) % 26);
    text += '\n';
  }
  return text;
}

TEST_P(ReportFlush, EveryByteReachesTheFileOrTheEndSaysItDidNot) {
  const FlushCase& c = GetParam();
  ScratchDir dir;
  char* memory = nullptr;
  std::size_t memorySize = 0;
  FILE* out = c.target == Target::kMemory ? open_memstream(&memory, &memorySize)
              : c.target == Target::kFull  ? std::fopen("/dev/full", "w")
                                           : std::fopen(dir.file("report").c_str(), "w");
  ASSERT_NE(out, nullptr);
  const std::string head = "Tabulka\n";
  const std::string text = ruleText(c.bytes);
  std::fputs(head.c_str(), out);  // the stream's own buffer, before ours

  setFatalHook(throwEnd);
  setReportStream(out);
  int status = kNoEnd;
  {
    CapturedStderr captured(dir.file("err"));
    try {
      ReportWriter::attach(out);
      for (std::size_t at = 0; at < text.size();) {
        std::size_t n = std::min<std::size_t>(1 + at % 5000, text.size() - at);
        ReportWriter::put(text.data() + at, n);
        at += n;
      }
      switch (c.end) {
        case End::kDetach:
          ReportWriter::detach();
          checkReport();
          break;
        case End::kFatal:
          fatal(0, "%s", "Konec\n");
        case End::kInterrupt:
          interruptRequested = 1;
          checkInterrupt();
      }
    } catch (const ProgramEnd& e) {
      status = e.status;
    }
  }
  // What the end left in the file, before anything here could add to it.
  std::string written = c.target == Target::kMemory ? std::string(memory, memorySize)
                        : c.target == Target::kFile ? dir.read("report")
                                                    : std::string();
  unsigned long long counted = ReportWriter::bytes();
  setReportStream(nullptr);
  try {
    ReportWriter::detach();
  } catch (const ProgramEnd&) {
  }
  setFatalHook(nullptr);
  std::fclose(out);
  std::free(memory);

  EXPECT_EQ(status, c.status);
  EXPECT_EQ(dir.read("err"), c.err);
  if (c.target == Target::kFull) return;  // nothing to read back
  // Compared by size first: a difference of megabytes is no message.
  ASSERT_EQ(written.size(), head.size() + text.size());
  EXPECT_TRUE(written == head + text);
  EXPECT_EQ(counted, text.size());
}

const std::size_t kSmall = 5000;                         // stays in the buffer
const std::size_t kLarge = 3 * ReportWriter::kSize + 17;  // fills it three times

INSTANTIATE_TEST_SUITE_P(
    Ends, ReportFlush,
    ::testing::Values(
        FlushCase{"FileDetached", Target::kFile, kLarge, End::kDetach, kNoEnd, ""},
        FlushCase{"MemoryDetached", Target::kMemory, kLarge, End::kDetach, kNoEnd, ""},
        FlushCase{"FileFatal", Target::kFile, kLarge, End::kFatal, 0, "Konec\n"},
        FlushCase{"MemoryFatal", Target::kMemory, kSmall, End::kFatal, 0, "Konec\n"},
        FlushCase{"FileInterrupted", Target::kFile, kLarge, End::kInterrupt, 0, kMsgInterrupted},
        FlushCase{"FullDetached", Target::kFull, kSmall, End::kDetach, -1, kMsgWriteError},
        FlushCase{"FullWhenTheBufferFills", Target::kFull, kLarge, End::kDetach, -1, kMsgWriteError},
        FlushCase{"FullFatal", Target::kFull, kSmall, End::kFatal, -1,
                  std::string("Konec\n") + kMsgWriteError},
        FlushCase{"FullInterrupted", Target::kFull, kSmall, End::kInterrupt, -1,
                  std::string(kMsgInterrupted) + kMsgWriteError}),
    [](const ::testing::TestParamInfo<FlushCase>& info) { return std::string(info.param.name); });

}  // namespace
