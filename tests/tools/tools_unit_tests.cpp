// The shared layer's units in-process: the visible form of names and
// levels, JSON text, the keyed hash, the bounds of whole-input reading, the
// parallel steps against one thread, and the output
// files' clean-up when a signal falls while they are being created, and a
// set of them put back when a rename fails midway.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "InputFile.h"
#include "JsonText.h"
#include "NumberText.h"
#include "OutputFiles.h"
#include "Parallel.h"
#include "SafeText.h"
#include "SeededHash.h"
#include "SeededRng.h"
#include "TestSupport.h"

namespace {

TEST(SafeText, ControlCharactersAndInvalidBytesBecomeVisibleEscapes) {
  struct {
    std::string in;
    std::string controlsOnly;  // escapeInvalid false
    std::string everything;    // escapeInvalid true
  } cases[] = {
      {"plain \\ text", "plain \\ text", "plain \\ text"},
      {"\x1b]0;title\x07", "\\x1b]0;title\\x07", "\\x1b]0;title\\x07"},
      {std::string("a\0b", 3), "a\\x00b", "a\\x00b"},
      {"del\x7f", "del\\x7f", "del\\x7f"},
      {"c1 \xc2\x9b" "31m \xc2\x80", "c1 \\x9b31m \\x80", "c1 \\x9b31m \\x80"},
      {"\xc2\xa0 \xc4\x8c" "esk\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80",
       "\xc2\xa0 \xc4\x8c" "esk\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80",
       "\xc2\xa0 \xc4\x8c" "esk\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80"},
      {"\xc8" "esk\xe9", "\xc8" "esk\xe9", "\\xc8esk\\xe9"},
      // overlong, surrogate, beyond U+10FFFF, cut short
      {"\xc0\xaf \xed\xa0\x80 \xf4\x90\x80\x80 \xe2\x82", "\xc0\xaf \xed\xa0\x80 \xf4\x90\x80\x80 \xe2\x82",
       "\\xc0\\xaf \\xed\\xa0\\x80 \\xf4\\x90\\x80\\x80 \\xe2\\x82"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(visibleText(c.in, false), c.controlsOnly) << c.in;
    EXPECT_EQ(visibleText(c.in, true), c.everything) << c.in;
  }  // For one line or one field: TAB, CR and LF become blanks.
  EXPECT_EQ(visibleText("a\tb\r\nc\x1b\xe9", false, true), "a b  c\\x1b\xe9");
}

// Texts chosen so that an unkeyed FNV-1a puts them all in one bucket of a
// 2^16-slot table spread over the buckets of the keyed hash like any texts.
TEST(SeededHash, TextsCollidingForAnUnkeyedHashSpreadOut) {
  const std::uint64_t kMask = (1u << 16) - 1, kPrime = 1099511628211ULL;
  auto step = [&](std::uint64_t state, const std::string& block) {
    for (unsigned char ch : block) state = ((state ^ ch) * kPrime) & kMask;
    return state;
  };
  // Pairs of 4-byte blocks that lead from one low state to the same one.
  std::uint64_t state = 1469598103934665603ULL & kMask;
  std::vector<std::pair<std::string, std::string>> pairs;
  for (std::uint32_t n = 0; pairs.size() < 12; ++n) {
    std::map<std::uint64_t, std::string> seen;
    for (std::uint32_t m = 0;; ++m) {
      std::string block = {char('a' + m % 26), char('a' + m / 26 % 26), char('a' + m / 676 % 26),
                           char('a' + n % 26)};
      std::uint64_t s = step(state, block);
      auto found = seen.find(s);
      if (found != seen.end()) {
        pairs.emplace_back(found->second, block);
        state = s;
        break;
      }
      seen.emplace(s, block);
    }
  }
  std::map<std::uint64_t, int> unkeyed, keyed;
  for (int n = 0; n < 1 << 12; ++n) {
    std::string text;
    for (int i = 0; i < 12; ++i) text += (n >> i & 1) ? pairs[i].second : pairs[i].first;
    std::uint64_t fnv = 1469598103934665603ULL;
    for (unsigned char ch : text) fnv = (fnv ^ ch) * kPrime;
    ++unkeyed[fnv & kMask];
    ++keyed[seededHash(text) & kMask];
  }
  EXPECT_EQ(unkeyed.size(), 1u);  // the texts do collide
  int fullest = 0;
  for (const auto& bucket : keyed) fullest = std::max(fullest, bucket.second);
  EXPECT_LE(fullest, 8);  // 4096 texts in 65536 buckets: about 3 at most
}

TEST(NumberText, ShortestTextThatReadsBack) {
  EXPECT_EQ(shortestDouble(0.1), "0.1");
  EXPECT_EQ(shortestDouble(1e-300), "1e-300");
  EXPECT_EQ(shortestDouble(5e-324), "5e-324");
  EXPECT_EQ(shortestDouble(-2.5), "-2.5");
  EXPECT_EQ(shortestDouble(1.0 / 0.0), "inf");
  EXPECT_EQ(shortestDouble(-1.0 / 0.0), "-inf");
  EXPECT_EQ(shortestDouble(std::nan("")), "nan");
  EXPECT_EQ(shortestDouble(1.0 / 3), "0.3333333333333333");
}

// Every string is valid JSON whatever its bytes; inside a page's script
// nothing may end the element or break a line of JavaScript.
TEST(JsonText, StringsAreValidJsonAndSafeInAScript) {
  struct {
    std::string in;
    std::string document;
    std::string script;
  } cases[] = {
      {"plain", "\"plain\"", "\"plain\""},
      {"q\" b\\", "\"q\\\" b\\\\\"", "\"q\\\" b\\\\\""},
      {std::string("\0\x01\x1f\x7f", 4), "\"\\u0000\\u0001\\u001f\\u007f\"",
       "\"\\u0000\\u0001\\u001f\\u007f\""},
      {"</script><!--&", "\"</script><!--&\"", "\"\\u003c/script\\u003e\\u003c!--\\u0026\""},
      {"a\xe2\x80\xa8" "b\xe2\x80\xa9", "\"a\xe2\x80\xa8" "b\xe2\x80\xa9\"", "\"a\\u2028b\\u2029\""},
      {"\xc4\x8c" "esk\xc3\xa9 \xf0\x9f\x98\x80", "\"\xc4\x8c" "esk\xc3\xa9 \xf0\x9f\x98\x80\"",
       "\"\xc4\x8c" "esk\xc3\xa9 \xf0\x9f\x98\x80\""},
      // Latin-1, a surrogate, a sequence cut short
      {"\xc8" "esk\xe9 \xed\xa0\x80 \xe2\x82", "\"\\u00c8esk\\u00e9 \\u00ed\\u00a0\\u0080 \\u00e2\\u0082\"",
       "\"\\u00c8esk\\u00e9 \\u00ed\\u00a0\\u0080 \\u00e2\\u0082\""},
  };
  for (const auto& c : cases) {
    std::string document, script = "[";
    appendJsonString(document, c.in);
    appendJsonString(script, c.in, JsonPlace::kScript);
    EXPECT_EQ(document, c.document) << c.in;
    EXPECT_EQ(script, "[" + c.script) << c.in;
  }
}

TEST(JsonText, NumbersReadBackAndNonFiniteOnesAsAsked) {
  const double inf = std::numeric_limits<double>::infinity();
  struct {
    double v;
    const char* asNull;
    const char* asOverflow;
  } cases[] = {{0.1, "0.1", "0.1"},           {-0.0, "-0", "-0"},
               {5e-324, "5e-324", "5e-324"},  {1e21, "1e+21", "1e+21"},
               {inf, "null", "1e999"},        {-inf, "null", "-1e999"},
               {std::nan(""), "null", "null"}};
  for (const auto& c : cases) {
    std::string a, b;
    appendJsonNumber(a, c.v, JsonInfinity::kNull);
    appendJsonNumber(b, c.v, JsonInfinity::kOverflow);
    EXPECT_EQ(a, c.asNull) << c.v;
    EXPECT_EQ(b, c.asOverflow) << c.v;
  }
}

TEST(InputFile, ReadsFilesAndStopsAnEndlessDeviceAtItsBound) {
  ScratchDir dir;
  std::string text(200000, 'x');
  writeFile(dir / "f", text);
  InputFile in;
  std::string error;
  ASSERT_TRUE(in.load(dir / "f", error)) << error;
  EXPECT_EQ(in.text, text);
  EXPECT_TRUE(in.regular);
  // A file of many pages comes back whole, its last bytes and the
  // terminator after them included.
  std::string large(std::size_t(11) << 20, 'y');
  for (std::size_t i = 0; i < large.size(); i += 4093) large[i] = static_cast<char>('a' + i % 26);
  large.back() = '\n';
  writeFile(dir / "large", large);
  ASSERT_TRUE(in.load(dir / "large", error)) << error;
  EXPECT_TRUE(in.text == large);
  EXPECT_EQ(in.text.c_str()[in.text.size()], '\0');
  EXPECT_FALSE(in.load(dir / "none", error));
  EXPECT_EQ(error, "Nelze otevrit vstupni soubor " + (dir / "none") + "\n");
  EXPECT_FALSE(in.load(dir.path(), error));
  EXPECT_EQ(error, "Nelze otevrit vstupni soubor " + dir.path() + "\n");
  // /dev/zero is only read, and never ends.
  EXPECT_FALSE(in.load("/dev/zero", error));
  EXPECT_EQ(error, "Nelze alokovat dostatek pameti\n");
  EXPECT_TRUE(in.text.empty());
}

// Sends sig to the child pid 1 to 21 ms from now and reaps it: true when
// it ended as the clean-up ends it (status 255) or by the signal itself.
bool signalAtRandom(pid_t pid, int sig, SeededRng& rng) {
  std::this_thread::sleep_for(std::chrono::microseconds(1000 + rng.below(20000)));
  kill(pid, sig);
  int status = 0;
  waitpid(pid, &status, 0);
  return (WIFEXITED(status) && WEXITSTATUS(status) == 255) ||
         (WIFSIGNALED(status) && WTERMSIG(status) == sig);
}

// A child creates and discards sets of three output files as fast as it can;
// a signal at a random moment, 20 times per signal, must never leave a file:
// each file is registered for the clean-up in the same step that creates it.
TEST(OutputFiles, ASignalWhileFilesAreCreatedLeavesNoneBehind) {
  SeededRng rng(5);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    for (int run = 0; run < 20; ++run) {
      ScratchDir dir, errDir;
      pid_t pid = fork();
      ASSERT_GE(pid, 0);
      if (pid == 0) {
        int err = open((errDir / "stderr").c_str(), O_WRONLY | O_CREAT, 0644);
        dup2(err, 2);  // the interrupt message goes there
        close(err);
        for (;;) {
          OutputFiles files;
          for (const char* name : {"a", "b", "c"})
            if (files.create(dir / name) == nullptr) _exit(3);
          files.discard();
        }
      }
      // The clean-up's end, or the signal itself between two sets.
      EXPECT_TRUE(signalAtRandom(pid, sig, rng)) << "signal " << sig << ", run " << run;
      EXPECT_EQ(filesIn(dir.path()), std::set<std::string>()) << "signal " << sig << ", run " << run;
    }
  }
}

// The temporary file that OutputFiles writes for path (beside it).
std::string temporaryOf(const std::string& path) {
  std::size_t slash = path.find_last_of('/');
  std::string dir = path.substr(0, slash), prefix = path.substr(slash + 1) + ".tmp";
  for (const std::string& name : filesIn(dir))
    if (name.compare(0, prefix.size(), prefix) == 0) return dir + "/" + name;
  return std::string();
}

ino_t inodeOf(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// A set of three outputs over two directories whose later rename fails for
// real (its temporary file is gone, as root too): every path is back as it
// was, the old files themselves (same inode, same bytes), the new ones that
// had no old file gone, and no temporary or saved name left.
TEST(OutputFiles, ARenameThatFailsMidwayPutsTheOldSetBack) {
  const struct {
    int failAt;
    bool old[3];
    bool secondViaLink;  // d1/b a link to d2/b
  } cases[] = {
      {1, {true, true, false}, false},  {2, {true, true, false}, false},
      {2, {false, true, true}, false},  {2, {true, false, true}, false},
      {2, {true, true, true}, true},    {1, {false, false, false}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("fail at " + std::to_string(c.failAt) + ", old " + std::to_string(c.old[0]) +
                 std::to_string(c.old[1]) + std::to_string(c.old[2]) +
                 (c.secondViaLink ? ", link" : ""));
    ScratchDir d1, d2;
    const std::string paths[3] = {d1 / "a.dat", c.secondViaLink ? d1 / "b" : d2 / "b",
                                  d1 / "c.codes"};
    const std::string targets[3] = {paths[0], d2 / "b", paths[2]};
    if (c.secondViaLink) {
      ASSERT_EQ(symlink(targets[1].c_str(), paths[1].c_str()), 0);
    }
    std::string oldBytes[3];
    ino_t oldInode[3] = {0, 0, 0};
    for (int k = 0; k < 3; ++k) {
      if (!c.old[k]) continue;
      oldBytes[k] = std::string("old ") + char('a' + k) + std::string(1, '\0') + "\xff\n" +
                    std::string(70000 + k, 'x');
      writeFile(targets[k], oldBytes[k]);
      oldInode[k] = inodeOf(targets[k]);
    }
    std::set<std::string> before1 = filesIn(d1.path()), before2 = filesIn(d2.path());
    {
      OutputFiles files;
      for (const std::string& path : paths) {
        std::FILE* out = files.create(path);
        ASSERT_NE(out, nullptr) << path;
        std::fputs("new\n", out);
      }
      std::string temp = temporaryOf(targets[c.failAt]);
      ASSERT_FALSE(temp.empty());
      ASSERT_EQ(unlink(temp.c_str()), 0);
      EXPECT_FALSE(files.commit());
      EXPECT_EQ(files.error(), "Nelze zapsat vystupni soubor " + paths[c.failAt] + "\n");
    }
    for (int k = 0; k < 3; ++k) {
      bool exists = false;
      EXPECT_EQ(readFile(targets[k], &exists), oldBytes[k]) << k;
      EXPECT_EQ(exists, c.old[k]) << k;
      if (c.old[k]) {
        EXPECT_EQ(inodeOf(targets[k]), oldInode[k]) << k;
      }
    }
    EXPECT_EQ(filesIn(d1.path()), before1);
    EXPECT_EQ(filesIn(d2.path()), before2);
  }
}

// The same failure, over and over in a child, with a signal at a random
// moment (inside the roll-back too): the old set is always what is left.
TEST(OutputFiles, ASignalDuringARollBackLeavesTheOldSet) {
  SeededRng rng(11);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    for (int run = 0; run < 20; ++run) {
      SCOPED_TRACE("signal " + std::to_string(sig) + ", run " + std::to_string(run));
      ScratchDir dir, errDir;
      writeFile(dir / "a", "old a\n");
      writeFile(dir / "b", "old b\n");
      ino_t inodeA = inodeOf(dir / "a");
      pid_t pid = fork();
      ASSERT_GE(pid, 0);
      if (pid == 0) {
        int err = open((errDir / "stderr").c_str(), O_WRONLY | O_CREAT, 0644);
        dup2(err, 2);
        close(err);
        for (;;) {
          OutputFiles files;
          for (const char* name : {"a", "c", "b"}) {
            std::FILE* out = files.create(dir / name);
            if (out == nullptr) _exit(3);
            std::fputs("new\n", out);
          }
          unlink(temporaryOf(dir / "b").c_str());
          if (files.commit()) _exit(4);
        }
      }
      EXPECT_TRUE(signalAtRandom(pid, sig, rng));
      EXPECT_EQ(filesIn(dir.path()), (std::set<std::string>{"a", "b"}));
      EXPECT_EQ(readFile(dir / "a"), "old a\n");
      EXPECT_EQ(readFile(dir / "b"), "old b\n");
      EXPECT_EQ(inodeOf(dir / "a"), inodeA);
    }
  }
}

}  // namespace

namespace {

// The parallel steps against their one-thread forms: a sort with many ties
// (stability shows), a loop whose every index must be done once, and pieces
// that must come back in order.
TEST(Parallel, StepsGiveWhatOneThreadGives) {
  SeededRng rng(7);
  for (std::size_t size : {0u, 5u, 70000u, 300001u}) {
    std::vector<std::pair<int, std::size_t>> v(size);
    for (std::size_t i = 0; i < size; ++i) v[i] = {rng.below(50), i};
    auto byKey = [](const std::pair<int, std::size_t>& x, const std::pair<int, std::size_t>& y) {
      return x.first < y.first;
    };
    std::vector<std::pair<int, std::size_t>> expected(v);
    std::stable_sort(expected.begin(), expected.end(), byKey);
    parallel::stableSort(v, byKey);
    EXPECT_EQ(v, expected) << size;
  }
  std::vector<int> done(10000, 0);
  parallel::parallelFor(done.size(), [&](std::size_t k) { done[k] += 1; });
  EXPECT_EQ(std::count(done.begin(), done.end(), 1), 10000);
  std::string joined, expected;
  for (int k = 0; k < 500; ++k) expected += std::to_string(k) + ",";
  parallel::inOrder(
      500, [](std::size_t k, std::string& piece) { piece = std::to_string(k) + ","; },
      [&](std::size_t, const std::string& piece) {
        joined += piece;
        return true;
      });
  EXPECT_EQ(joined, expected);
  // A consumer slower than the makers: they wait for room in the window and
  // must be woken again, however the pieces' times fall.
  joined.clear();
  parallel::inOrder(
      500,
      [](std::size_t k, std::string& piece) {
        if (k % 7 == 0) std::this_thread::sleep_for(std::chrono::microseconds(50));
        piece = std::to_string(k) + ",";
      },
      [&](std::size_t k, const std::string& piece) {
        if (k % 3 == 0) std::this_thread::sleep_for(std::chrono::microseconds(20));
        joined += piece;
        return true;
      });
  EXPECT_EQ(joined, expected);
  // A consumer that stops takes nothing more.
  int taken = 0;
  parallel::inOrder(
      500, [](std::size_t, std::string& piece) { piece = "x"; },
      [&](std::size_t k, const std::string&) { return ++taken, k < 9; });
  EXPECT_EQ(taken, 10);
}

}  // namespace
