// The console dialogue: every kind of answer, through the real questions,
// fed from a pipe, with the messages on standard error in order.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "Common.h"
#include "Files.h"
#include "RunVidlo.h"
#include "TUI.h"

namespace {

// Points the console at a file holding input for the duration of a test.
class ConsoleFeed {
 public:
  // The console input is a setting shared by the whole process, so a feed must outlive the
  // questions it answers, and two feeds must not overlap.
  explicit ConsoleFeed(const std::string& input) {
    dir_.write("in", input);
    fd_ = open(dir_.file("in").c_str(), O_RDONLY);
    setConsoleInput(fd_);
  }
  // Descriptor 0 is put back before the close, so the console is at no moment left pointing at a
  // closed descriptor.
  ~ConsoleFeed() {
    setConsoleInput(0);
    close(fd_);
  }

 private:
  // Members are destroyed after the destructor's body has run, so the directory outlasts the open
  // descriptor on its file.
  ScratchDir dir_;
  int fd_;
};

// These texts are compared to the byte with standard error, line breaks and spelling included, so
// a change of wording in the program must be repeated here.
const char* const kNone = "\nMusite zadat alespon jeden sloupec\n";
const char* const kTooMany = "\nNemuzete zadat vice sloupcu nez jich je v tabulce\n";
const char* const kRange = "\nJedno z cisel je mimo rozsah\n";
const char* const kTwice = "\nNektery slpoupec byl zadan vicekrat\n";
const char* const kBadNumber = "\nCislo bylo spatne zadano\n";
const char* const kPercent = "\nProcenta mohou byt jen v rozsahu 0-100\n";

// Columns are typed from 1 but returned from 0, in the order typed: "3,1" gives {2, 0}. The field
// questions counts the prompts, one for each answer read, so three faulty answers and a good one
// make 4.
struct ColsCase {
  std::string input;  // every faulty answer is followed by a good one
  std::vector<int> indices;
  std::string err;
  int questions;
};

TEST(Dialogue, ColumnAnswers) {
  // The 3 lies past the 511 characters that are kept, so only the 9 counts, and it is out of
  // range. Were the rest taken as the next answer, that 3 would give index 2 instead of the 3 that
  // the line "4" gives.
  const std::string longLine = "9" + std::string(600, 'x') + "3\n";
  // Runs of digits are the numbers and other characters only part them, so "1-3" is columns 1 and
  // 3, not a range. The cases also fix which message wins: six numbers with a 6 among them report
  // the count, and "9 9" reports the range before the repetition.
  const std::vector<ColsCase> cases = {
      {"1 2 3\n", {0, 1, 2}, "", 1},
      {"3,1\n", {2, 0}, "", 1},
      {"1-3\n", {0, 2}, "", 1},
      {"-2\n", {1}, "", 1},
      {"2.5\n", {1, 4}, "", 1},
      {"1 2 3 4 5\n", {0, 1, 2, 3, 4}, "", 1},
      {"sloupce 4 a 5\n", {3, 4}, "", 1},
      {"5 4", {4, 3}, "", 1},  // the last answer may lack its newline
      {"\n1\n", {0}, kNone, 2},
      {"abc\n1\n", {0}, kNone, 2},
      {"1 2 3 4 5 6\n1\n", {0}, kTooMany, 2},
      {"0\n1\n", {0}, kRange, 2},
      {"6 7\n1\n", {0}, kRange, 2},
      {"9 9\n1\n", {0}, kRange, 2},
      {"2 02\n1\n", {0}, kTwice, 2},
      {"1 1 1\n1\n", {0}, kTwice, 2},
      {"99999999999\n1\n", {0}, kRange, 2},  // beyond int: out of range
      {"12345678901234567890\n1\n", {0}, kRange, 2},  // 19 digits, then 0
      {"0\n\n2 2\n3\n", {2}, std::string(kRange) + kNone + kTwice, 4},
      // More than 16 numbers: the list grows, then the count is checked.
      {"1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1\n2\n", {1}, kTooMany, 2},
      // A line beyond 511 characters: its rest is dropped, not the next answer.
      {longLine + "4\n", {3}, kRange, 2},
  };
  for (const ColsCase& c : cases) {
    TUI tui;
    tui.setCols(5);
    ConsoleFeed feed(c.input);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    Array got = tui.readCols(0);
    std::string out = testing::internal::GetCapturedStdout();
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::vector<int>(got.elems, got.elems + got.num), c.indices) << "input: " << c.input;
    EXPECT_EQ(err, c.err) << "input: " << c.input;
    std::string expected;
    // The question is asked again after a faulty answer and ends without a newline, so the
    // expected output is the bare text repeated.
    for (int q = 0; q < c.questions; ++q) expected += "Zadejte sloupce antecedentu (1-5):";
    EXPECT_EQ(out, expected) << "input: " << c.input;
    // The caller owns the array and releases it with free. The checks above are EXPECT, which
    // carry on after a failure, so this line is still reached.
    std::free(got.elems);
  }
}

TEST(Dialogue, ManyColumnsInOneAnswer) {
  TUI tui;
  tui.setCols(40);
  std::string input;
  std::vector<int> expected;
  // Counting down gives 40 different numbers, exactly as many as there are columns, so the answer
  // passes the count check. The expected indices 39 to 0 show that the typed order survives the
  // growth of the list.
  for (int k = 40; k >= 1; --k) {
    input += std::to_string(k) + " ";
    expected.push_back(k - 1);
  }
  ConsoleFeed feed(input + "\n");
  testing::internal::CaptureStdout();
  Array got = tui.readCols(1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Zadejte sloupce sukcedentu (1-40):");
  EXPECT_EQ(std::vector<int>(got.elems, got.elems + got.num), expected);
  std::free(got.elems);
}

// The value stays a percentage, while exact is already divided by 100: "12.5%" gives 12.5 and 1/8.
// A ratio of 0/0 marks an answer for which no usable exact ratio is kept.
struct FloatCase {
  std::string input;
  float value;
  std::string err;
  Ratio exact;  // the value / 100 in lowest terms
};

TEST(Dialogue, PercentageAnswers) {
  // Floats near 100 lie about 0.0000076 apart. So 100.000001 rounds to 100 and is accepted, while
  // 100.00001 rounds to the next float above and is refused.
  const std::vector<FloatCase> cases = {
      {"50\n", 50.0f, "", {1, 2}},
      {"12.5%\n", 12.5f, "", {1, 8}},
      {"about 30\n", 30.0f, "", {3, 10}},
      {"30 40\n", 30.0f, "", {3, 10}},
      {"1,5\n", 1.0f, "", {1, 100}},
      {"-5\n", 5.0f, "", {1, 20}},
      {"0\n", 0.0f, "", {0, 1}},
      {"100\n", 100.0f, "", {1, 1}},
      {"100.000001\n", 100.0f, "", {0, 0}},  // above 1 exactly: equals no measure
      {"1.2.3\n", 1.2f, "", {3, 250}},
      {"2.9\n", 2.9f, "", {29, 1000}},
      {".5\n", 0.5f, "", {1, 200}},
      {"7.\n", 7.0f, "", {7, 100}},
      {"0.0000000000000001\n", 0.0000000000000001f, "", {0, 0}},
      {"100.01\n5\n", 5.0f, kPercent, {1, 20}},
      {"150\n5\n", 5.0f, kPercent, {1, 20}},
      {"100.00001\n5\n", 5.0f, kPercent, {1, 20}},
      {"\n5\n", 5.0f, kBadNumber, {1, 20}},
      {"abc\n5\n", 5.0f, kBadNumber, {1, 20}},
      {"...\n5\n", 5.0f, kBadNumber, {1, 20}},
      {"..5\n5\n", 5.0f, kBadNumber, {1, 20}},
      {"\n200\n7", 7.0f, std::string(kBadNumber) + kPercent, {7, 100}},
  };
  for (const FloatCase& c : cases) {
    TUI tui;
    tui.setCols(3);
    ConsoleFeed feed(c.input);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    float got = tui.readFloat(TUI::kSupport);
    // Ends the capture and drops the text, which keeps the questions out of the test log; their
    // wording is checked in the next test.
    testing::internal::GetCapturedStdout();
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(got, c.value) << "input: " << c.input;
    EXPECT_EQ(err, c.err) << "input: " << c.input;
    // The ratio must belong to the accepted answer, not to a refused one before it: "150" and then
    // "5" leaves 1/20.
    EXPECT_EQ(tui.getLastExact().num, c.exact.num) << "input: " << c.input;
    EXPECT_EQ(tui.getLastExact().den, c.exact.den) << "input: " << c.input;
  }
}

// The argument of readFloat selects the wording. Both calls read from one feed, which holds a line
// for each.
TEST(Dialogue, PercentageQuestionsNameTheirThreshold) {
  TUI tui;
  ConsoleFeed feed("1\n2\n");
  testing::internal::CaptureStdout();
  tui.readFloat(TUI::kConfidence);
  tui.readFloat(TUI::kSupport);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Zadejte minimalni spolehlivost nalezenych asociaci (v procentech): "
            "Zadejte minimalni podporu nalezenych asociaci (v procentech): ");
}

}  // namespace
