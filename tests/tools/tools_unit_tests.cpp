// The shared layer's units in-process: the visible form of names and
// levels, and the bounds of whole-input reading.
#include <gtest/gtest.h>

#include <string>

#include "InputFile.h"
#include "NumberText.h"
#include "SafeText.h"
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
  }
}

TEST(NumberText, ShortestTextThatReadsBack) {
  EXPECT_EQ(shortestDouble(0.1), "0.1");
  EXPECT_EQ(shortestDouble(1e-300), "1e-300");
  EXPECT_EQ(shortestDouble(5e-324), "5e-324");
  EXPECT_EQ(shortestDouble(-2.5), "-2.5");
  EXPECT_EQ(shortestDouble(1.0 / 0.0), "inf");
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
  EXPECT_FALSE(in.load(dir / "none", error));
  EXPECT_EQ(error, "Nelze otevrit vstupni soubor " + (dir / "none") + "\n");
  EXPECT_FALSE(in.load(dir.path(), error));
  EXPECT_EQ(error, "Nelze otevrit vstupni soubor " + dir.path() + "\n");
  // /dev/zero is only read, and never ends.
  EXPECT_FALSE(in.load("/dev/zero", error));
  EXPECT_EQ(error, "Nelze alokovat dostatek pameti\n");
  EXPECT_TRUE(in.text.empty());
}

}  // namespace
