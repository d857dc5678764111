// The file formats both companions touch, each through its one unit: what
// the writer puts down, the reader takes back as it was meant.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Codebook.h"
#include "DataFile.h"
#include "Descriptions.h"
#include "Sink.h"

namespace {

// The bytes that write puts into a Sink.
template <class Write>
std::string written(Write write) {
  // The temporary file has no name to clean up and disappears when it is closed.
  std::FILE* f = std::tmpfile();
  {
    // The inner block destroys the Sink before the file is rewound and read, while f itself must
    // stay open for the reading below.
    Sink sink(f);
    write(sink);
  }
  std::string text;
  std::rewind(f);
  char buf[4096];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) text.append(buf, n);
  std::fclose(f);
  return text;
}

TEST(CodebookFile, WhatIsWrittenReadsBack) {
  struct Line {
    long long column;
    std::string name;
    long long code;
    // readAs differs from level only where the writer has to change the text to keep it on one
    // line and in one field.
    std::string level, readAs;
    bool missing;
  };
  // The order matters: indexOf is expected to return the position in this list, counted on across
  // columns. The codes include both ends of the 32-bit range.
  const std::vector<Line> lines = {
      {1, "age", -1, "?", "?", true},  // the missing value is listed first
      {1, "age", 0, "[18,30)", "[18,30)", false},
      {1, "age", 2147483647, "30 and over", "30 and over", false},
      {2, "a=b c", -2147483648LL, "", "", false},
      // A level stays one field: TAB and line ends become blanks, ESC an escape.
      {2, "a=b c", 5, "x\ty\r\nz\x1b[0m", "x y  z\\x1b[0m", false},
      {3, "missing", 1, "missing", "missing", false},  // the word as a level is no mark
  };
  std::string text = written([&](Sink& sink) {
    CodebookWriter w(sink);
    w.header("t.dat");
    for (const Line& l : lines) w.entry(l.column, l.name, l.code, l.level, l.missing);
  });
  EXPECT_EQ(text.substr(0, text.find('\n') + 1),
            "# t.dat codebook (TAB-separated): column number, column name, code, level, missing "
            "mark\n");
  // The mark is a fifth field of its own, which is how a level spelled "missing" in column 3 can
  // stay an ordinary level.
  EXPECT_NE(text.find("1\tage\t-1\t?\tmissing\n"), std::string::npos) << text;
  Codebook book;
  std::string error;
  ASSERT_TRUE(book.parse(text, error)) << error;
  ASSERT_EQ(book.size(), lines.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const Line& l = lines[i];
    SCOPED_TRACE(l.level);
    EXPECT_EQ(book.indexOf(static_cast<int>(l.column), l.code), static_cast<int64_t>(i));
    const Codebook::Entry* e = book.entry(static_cast<int>(l.column), l.code);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->level, l.readAs);
    EXPECT_EQ(e->missing, l.missing);
  }
  EXPECT_EQ(book.columnNames().at(2), "a=b c");
  // The lookup goes by column name, so the level "missing" must not add a match.
  EXPECT_EQ(book.columnsNamed("missing"), std::vector<int>{3});
  int64_t lo, hi;
  // The range takes in the code of the missing value, hence -1 and not 0 as the lower end.
  ASSERT_TRUE(book.codeRange(1, lo, hi));
  EXPECT_EQ(lo, -1);
  EXPECT_EQ(hi, 2147483647);
}

TEST(DescriptionFile, WhatIsWrittenReadsBack) {
  // The last literal is split because a hex escape takes every hex digit that follows, and the "e"
  // of "ena" would be read as part of \xbe.
  const std::vector<std::string> names = {"Class", "a b", "x.1", "?", "\xc5\xbe" "ena"};
  std::string text = written([&](Sink& sink) {
    for (const std::string& n : names) writeDescription(sink, n);
  });
  EXPECT_EQ(text, "Class\na b\nx.1\n?\n\xc5\xbe" "ena\n");
  Descriptions read;
  std::string error;
  ASSERT_TRUE(read.parse(text, error)) << error;
  ASSERT_EQ(read.columns().size(), names.size());
  for (std::size_t k = 0; k < names.size(); ++k) {
    EXPECT_EQ(read.columns()[k].name, names[k]);
    // Column numbers start at 1 and follow from the line's position, since the file holds names
    // only.
    EXPECT_EQ(read.columns()[k].number, static_cast<int>(k + 1));
  }
}

// A byte source over a string, as the data file's readers take one.
struct Bytes {
  std::string text;
  std::size_t at = 0;
  // The cast keeps byte 0xff at 255; as a plain signed char it would become -1 and look like the
  // end of the text.
  int next() { return at < text.size() ? static_cast<unsigned char>(text[at++]) : -1; }
  int peek() { return at < text.size() ? static_cast<unsigned char>(text[at]) : -1; }
};

TEST(DataFile, TheHeaderReadsBackAndBadOnesAreRefused) {
  Bytes in{written([](Sink& sink) {
    writeDataHeader(sink, "survey\n2024\tall", 2, 3);
    sink.put("1 -2 3\n4 5 2147483647\n");
  })};
  // The search starts at 18 to pass the title's own line end at 15 and find the one at 19, so both
  // header lines are compared. The line end and TAB inside the title have become blanks, or the
  // counts would not be on line two.
  EXPECT_EQ(in.text.substr(0, in.text.find('\n', 18) + 1), "survey 2024 all\n2 3\n");
  int64_t rows = 0, columns = 0, v = 0;
  ASSERT_TRUE(readDataHeader(in, rows, columns));
  EXPECT_EQ(rows, 2);
  EXPECT_EQ(columns, 3);
  // Reading stops at the first value refused as well as at the end, so it is the comparison that
  // proves all six were read.
  std::vector<int64_t> values;
  while (readDataValue(in, v)) values.push_back(v);
  EXPECT_EQ(values, (std::vector<int64_t>{1, -2, 3, 4, 5, 2147483647}));

  // Cut off at each stage, then counts that are zero, negative, not a number, or one above
  // 2147483647.
  for (const char* bad : {"", "title", "title\n", "title\n3", "title\n0 2\n", "title\n2 -1\n",
                          "title\nx 2\n", "title\n2147483648 1\n"}) {
    Bytes b{bad};
    EXPECT_FALSE(readDataHeader(b, rows, columns)) << bad;
  }
  // One past either end of the 32-bit range, a sign without digits, a letter, and a number too
  // long even for the int64_t that receives it.
  for (const char* bad : {"2147483648", "-2147483649", "+", "x1", "99999999999999999999"}) {
    Bytes b{bad};
    EXPECT_FALSE(readDataValue(b, v)) << bad;
  }
  // Blanks, TABs and line ends before a value are skipped, and the lowest value itself is still
  // accepted.
  Bytes low{" \t\n-2147483648"};
  ASSERT_TRUE(readDataValue(low, v));
  EXPECT_EQ(v, -2147483648LL);
}

}  // namespace
