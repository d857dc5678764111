// Runs of the real vidlo-csv binary: round trips of the shipped tables,
// exact outputs of small tables, every refused input (with nothing written),
// and a CSV -> vidlo-csv -> vidlo run whose rules are checked against counts
// taken from the CSV itself.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "TestSupport.h"

namespace {

// Runs the command-line programs inside scratch directories and compares exit status, standard
// output, standard error and written files with expected values. A test usually writes its input
// into a ScratchDir, calls runCsv, checks the Outcome and then reads the results back through
// readData and readCodebook. Data cells are codes that mean nothing without the codebook, so
// tables coded differently are compared by looking up levels. The end-to-end test goes further:
// makeTable and toCsv produce the input, parseReport decodes the mined rules, and countRule
// recomputes them from the uncoded table. Tests share only constants, so they can run in any
// order.
Outcome runCsv(const std::vector<std::string>& args, const ScratchDir& dir) {
  return runIn(dir, VIDLO_CSV_BIN, args);
}

// A codebook as (column, code) -> level, '#' comment lines skipped. A
// codebook vidlo-csv wrote (marked) must mark the missing value's code, and
// only that one; shipped older ones have four fields a line.
std::map<std::pair<int, int>, std::string> readCodebook(const std::string& path, bool marked = true) {
  // The key is the column number, counted from 1 as in the file, and the code. The column name in
  // the second field is not kept. If a key is listed twice, the later line replaces the earlier
  // one.
  std::map<std::pair<int, int>, std::string> book;
  std::istringstream in(readFile(path));
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> parts;
    std::size_t start = 0, tab;
    // Splits at TABs by hand so that blanks inside a level survive. The text after the last TAB is
    // added after the loop, so "1\tn\t-3\t?\tmissing" gives five parts and a line that ends in a
    // TAB gives an empty last part.
    while ((tab = line.find('\t', start)) != std::string::npos) {
      parts.push_back(line.substr(start, tab - start));
      start = tab + 1;
    }
    parts.push_back(line.substr(start));
    // A fifth field marks the code of the missing value, and only that one.
    bool mark = parts.size() == 5 && parts[4] == "missing";
    // The EXPECT macros are used here because the ASSERT macros can only return from a void
    // function. A line with too few fields must therefore be skipped explicitly below, before
    // parts[3] is read.
    EXPECT_TRUE(parts.size() == 4 || mark) << path << ": " << line;
    if (parts.size() < 4) continue;
    if (marked) {
      // Works in both directions: a "?" level without the mark fails, and so does a mark on an
      // ordinary level.
      EXPECT_EQ(mark, parts[3] == "?") << path << ": " << line;
    }
    // std::stoi throws when the column number or the code is not a number, which ends the calling
    // test with an exception.
    book[{std::stoi(parts[0]), std::stoi(parts[2])}] = parts[3];
  }
  return book;
}

// The first summary line of a comma-separated file read without -s.
const std::string kCommaFound = "Oddelovac poli \",\" (rozpoznan z prvnich radku), desetinna tecka\n";
// Expected when no separator is recognised, as in a file with a single column.
const std::string kOneColumn = "Oddelovac poli nerozpoznan: jediny sloupec, desetinna tecka\n";

struct DataFile {
  // The value -1 remains when the content is empty, because the extraction then never starts. Such
  // a file cannot pass for a table of zero rows.
  int rows = -1, cols = -1;
  std::vector<std::vector<int>> cells;
};

// The part of a data file after its title line.
DataFile readData(const std::string& path) {
  std::istringstream in(readFile(path));
  std::string title;
  // The title may hold blanks and digits, so it is taken as a whole line before the numeric
  // extraction begins.
  std::getline(in, title);
  DataFile d;
  in >> d.rows >> d.cols;
  // In a truncated file the loop stops after the row in which reading fails. That row is still
  // stored, with zeros for the codes not read, and later rows are absent, so callers compare
  // cells.size() before indexing.
  for (int r = 0; r < d.rows && in; ++r) {
    std::vector<int> row(d.cols);
    for (int& v : row) in >> v;
    d.cells.push_back(row);
  }
  return d;
}

// Base names in CSV_DATA_DIR. A table added here needs four files there: .csv, .dat, .desc and
// .codes.
const char* const kTables[] = {"titanic", "haireyecolor", "ucbadmissions", "weather-nominal",
                               "contact-lenses", "vote", "zoo"};

// The shipped codes may be numbered differently from the converter's, so the cells are compared by
// the levels they stand for, not as numbers.
TEST(VidloCsvRoundTrip, ShippedTablesMeanTheSameLevels) {
  for (const char* name : kTables) {
    SCOPED_TRACE(name);
    ScratchDir dir;
    std::string shipped = std::string(CSV_DATA_DIR) + "/" + name;
    // The input is named by its full path while the output base is relative, so the results land
    // in the scratch directory and the shipped files stay as they are.
    Outcome r = runCsv({shipped + ".csv", "out"}, dir);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(readFile(dir / "out.desc"), readFile(shipped + ".desc"));

    DataFile want = readData(shipped + ".dat"), got = readData(dir / "out.dat");
    // These three checks are fatal because the loops below index both cell tables with the shipped
    // dimensions.
    ASSERT_EQ(got.rows, want.rows);
    ASSERT_EQ(got.cols, want.cols);
    ASSERT_EQ(got.cells.size(), want.cells.size());
    // Passing false turns off the check of the missing mark, since a four-field line may hold "?"
    // without one.
    auto wantBook = readCodebook(shipped + ".codes", false);
    auto gotBook = readCodebook(dir / "out.codes");
    int mismatches = 0;
    // Inside this loop r is the row number and hides the Outcome of the same name, which is used
    // again further down for r.err.
    for (int r = 0; r < want.rows; ++r)
      for (int c = 0; c < want.cols; ++c) {
        // Columns are counted from 0 in the cells and from 1 in the codebook, hence c + 1.
        auto w = wantBook.find({c + 1, want.cells[r][c]});
        auto g = gotBook.find({c + 1, got.cells[r][c]});
        ASSERT_NE(w, wantBook.end()) << "shipped code missing, row " << r + 1 << " col " << c + 1;
        ASSERT_NE(g, gotBook.end()) << "code not in codebook, row " << r + 1 << " col " << c + 1;
        // Only the first five differences are reported, which keeps the log readable when a whole
        // column is coded wrongly. One is enough to fail the test.
        if (w->second != g->second && ++mismatches <= 5)
          ADD_FAILURE() << "row " << r + 1 << " col " << c + 1 << ": shipped " << w->second
                        << ", converted " << g->second;
      }
    // The codebook lists exactly the levels that occur.
    std::set<std::pair<int, int>> used;
    // Collects the (column, code) pairs that occur in the data, with duplicates merged by the set.
    for (const auto& row : got.cells)
      for (int c = 0; c < got.cols; ++c) used.insert({c + 1, row[c]});
    std::set<std::pair<int, int>> listed;
    for (const auto& e : gotBook) listed.insert(e.first);
    // The lookups above already prove that used codes are listed. Comparing the sets also catches
    // a listed code that no row uses.
    EXPECT_EQ(listed, used);
    // One summary line per column, counting its levels and missing cells.
    std::istringstream descLines(readFile(shipped + ".desc"));
    std::string summary, name;
    // Column names come from the shipped description, in column order, so c + 1 is the codebook's
    // column number.
    for (int c = 0; std::getline(descLines, name); ++c) {
      int levels = 0, missing = 0;
      // Assumed true until a level differs from its code as text. A column coded 7 -> "7" counts
      // as integers, while 1 -> "yes" makes it a column of levels. The missing value is left out
      // of this decision and of the level count.
      bool integers = true;
      for (const auto& e : gotBook)
        if (e.first.first == c + 1 && e.second != "?") {
          ++levels;
          integers = integers && e.second == std::to_string(e.first.second);
        }
      // The [] lookup would insert an empty level for an unknown code, but the fatal checks above
      // have already shown that the codes in the data are in the book.
      for (const auto& row : got.cells) missing += gotBook[{c + 1, row[c]}] == "?";
      // The line about the separator comes once, ahead of the first column's line.
      if (c == 0) summary = kCommaFound;
      summary += name + (integers ? ": cela cisla" : ": urovne") + ", kategorii " +
                 std::to_string(levels) + ", chybejicich " + std::to_string(missing) + "\n";
    }
    // The full text is compared, so an extra warning or a wrong count in one column fails the
    // test.
    EXPECT_EQ(r.err, summary);
    std::string codes = readFile(dir / "out.codes");
    // The substring runs up to and including the first line end. Without a line end, npos + 1
    // gives 0 and the comparison fails against an empty string.
    EXPECT_EQ(codes.substr(0, codes.find('\n') + 1),
              "# out.dat codebook (TAB-separated): column number, column name, code, level, missing mark\n");
  }
}

// One conversion expected to succeed: input bytes, options before the file names, and the full
// text of the three outputs and the summary.
struct GoodCase {
  std::string csv;
  std::vector<std::string> options;
  std::string dat, desc, codes;  // codes without the comment line
  std::string summary;           // standard error
};

TEST(VidloCsv, WritesExactFiles) {
  // In the second case n holds 3, -2 and 1: three values spanning -2 to 3, within twice their
  // count, so they keep their numbers and the missing value gets -3. Its levels item2 and item10
  // become 1 and 2 because digits sort as numbers. The case with a NUL passes its length, 24,
  // explicitly, since the literal would otherwise end at the NUL. For the header a,a,b,a.1,a the
  // second a takes a.1, so the real a.1 becomes a.1.1 and the last a becomes a.2.
  const GoodCase cases[] = {
      {// BOM, CRLF, quoted separators, doubled quotes, line breaks inside fields
       "\xEF\xBB\xBFname,\"note, long\"\r\n\"b\"\"x\",\"line1\r\nline2\"\r\na,plain\r\n",
       {},
       "in.csv\n2 2\n2 1\n1 2\n",
       "name\nnote, long\n",
       "1\tname\t1\ta\n1\tname\t2\tb\"x\n2\tnote, long\t1\tline1  line2\n2\tnote, long\t2\tplain\n",
       kCommaFound + "name: urovne, kategorii 2, chybejicich 0\nnote, long: urovne, kategorii 2, chybejicich 0\n"},
      {// few dense integers keep their values, missing one below; natural order; -s; -n
       "n;item;v\n3;item10;x\n;item2;?\n-2;item10;\n1;?;y\n",
       {"-s", ";", "-n", "My table"},
       "My table\n4 3\n3 2 1\n-3 1 0\n-2 2 0\n1 0 2\n",
       "n\nitem\nv\n",
       "1\tn\t-3\t?\tmissing\n1\tn\t-2\t-2\n1\tn\t1\t1\n1\tn\t3\t3\n"
       "2\titem\t0\t?\tmissing\n2\titem\t1\titem2\n2\titem\t2\titem10\n"
       "3\tv\t0\t?\tmissing\n3\tv\t1\tx\n3\tv\t2\ty\n",
       "Oddelovac poli \";\" (-s), desetinna carka\n"
       "n: cela cisla, kategorii 3, chybejicich 1\nitem: urovne, kategorii 2, chybejicich 1\n"
       "v: urovne, kategorii 2, chybejicich 2\n"},
      {// a number with a leading zero makes the column levels
       "z\n007\n7\n10\n",
       {},
       "in.csv\n3 1\n1\n2\n3\n",
       "z\n",
       "1\tz\t1\t007\n1\tz\t2\t7\n1\tz\t3\t10\n",
       kOneColumn + "z: urovne, kategorii 3, chybejicich 0\n"},
      {// TAB separator, literal quote in an unquoted field, blanks kept, no final line end,
       // title and names kept on one line
       "a\tb\r\n5'11\"\t x \n6\t\"y\"",
       {"-s", "\\t", "-n", "two\nlines"},
       "two lines\n2 2\n1 1\n2 2\n",
       "a\nb\n",
       "1\ta\t1\t5'11\"\n1\ta\t2\t6\n2\tb\t1\t x \n2\tb\t2\ty\n",
       "Oddelovac poli TAB (-s), desetinna tecka\n"
       "a: urovne, kategorii 2, chybejicich 0\nb: urovne, kategorii 2, chybejicich 0\n"},
      {// integers that vidlo could not hold as codes become levels; few sparse
       // integers are coded by value, few dense ones keep their numbers
       "v,w,x,y\n-2147483648,-2147483648,-5,7\n2147483647,?,2147483640,8\n",
       {},
       "in.csv\n2 4\n1 1 1 7\n2 0 2 8\n",
       "v\nw\nx\ny\n",
       "1\tv\t1\t-2147483648\n1\tv\t2\t2147483647\n2\tw\t0\t?\tmissing\n2\tw\t1\t-2147483648\n"
       "3\tx\t1\t-5\n3\tx\t2\t2147483640\n4\ty\t7\t7\n4\ty\t8\t8\n",
       kCommaFound +
       "v: cela cisla jako kody 1..k podle velikosti (nejvyse 10 ridkych hodnot), kategorii 2, chybejicich 0\n"
       "w: urovne (cisla mimo 32 bitu), kategorii 1, chybejicich 1; jedina kategorie, do pravidel nic neprida\n"
       "x: cela cisla jako kody 1..k podle velikosti (nejvyse 10 ridkych hodnot), kategorii 2, chybejicich 0\n"
       "y: cela cisla, kategorii 2, chybejicich 0\n"},
      {// one column: an empty line is a missing value; names may hold blanks only
       " \n1\n\n3\n",
       {},
       "in.csv\n3 1\n1\n0\n3\n",
       " \n",
       "1\t \t0\t?\tmissing\n1\t \t1\t1\n1\t \t3\t3\n",
       kOneColumn + " : cela cisla, kategorii 2, chybejicich 1\n"},
      {// control characters and NUL in names, levels and the title become visible
       // escapes in every file and in the summary; other characters stay as they are
       std::string("n\x1b]0;x\x07,b\0c\n\x1b[31mx,\xc2\x9b\xc5\x99\n", 24),
       {"-n", "t\x1b[2J"},
       "t\\x1b[2J\n1 2\n1 1\n",
       "n\\x1b]0;x\\x07\nb\\x00c\n",
       "1\tn\\x1b]0;x\\x07\t1\t\\x1b[31mx\n2\tb\\x00c\t1\t\\x9b\xc5\x99\n",
       kCommaFound +
       "n\\x1b]0;x\\x07: urovne, kategorii 1, chybejicich 0; jedina kategorie, do pravidel nic neprida\n"
       "b\\x00c: urovne, kategorii 1, chybejicich 0; jedina kategorie, do pravidel nic neprida\n"},
      {// names the header repeats are made unique as R and pandas make them
       "a,a,b,a.1,a\nx,q,1,z,w\ny,r,2,z,w\n",
       {},
       "in.csv\n2 5\n1 1 1 1 1\n2 2 2 1 1\n",
       "a\na.1\nb\na.1.1\na.2\n",
       "1\ta\t1\tx\n1\ta\t2\ty\n2\ta.1\t1\tq\n2\ta.1\t2\tr\n3\tb\t1\t1\n3\tb\t2\t2\n"
       "4\ta.1.1\t1\tz\n5\ta.2\t1\tw\n",
       kCommaFound +
       "a: urovne, kategorii 2, chybejicich 0\n"
       "a.1: urovne, kategorii 2, chybejicich 0 (v hlavicce a, jmeno uz ma jiny sloupec)\n"
       "b: cela cisla, kategorii 2, chybejicich 0\n"
       "a.1.1: urovne, kategorii 1, chybejicich 0 (v hlavicce a.1, jmeno uz ma jiny sloupec); jedina "
       "kategorie, do pravidel nic neprida\n"
       "a.2: urovne, kategorii 1, chybejicich 0 (v hlavicce a, jmeno uz ma jiny sloupec); jedina kategorie, "
       "do pravidel nic neprida\n"},
      {// a header name with a line break and a tab stays on its line
       "\"a\nb\",\"c\td\"\r\n1,2\r\n",
       {},
       "in.csv\n1 2\n1 2\n",
       "a b\nc d\n",
       "1\ta b\t1\t1\n2\tc d\t2\t2\n",
       kCommaFound +
       "a b: cela cisla, kategorii 1, chybejicich 0; jedina kategorie, do pravidel nic neprida\n"
       "c d: cela cisla, kategorii 1, chybejicich 0; jedina kategorie, do pravidel nic neprida\n"},
  };
  for (const GoodCase& c : cases) {
    SCOPED_TRACE("input: " + c.csv);
    ScratchDir dir;
    // The fixed name in.csv matters: it is the default title, so it appears as the first line of
    // the expected data file unless -n is given.
    writeFile(dir / "in.csv", c.csv);
    std::vector<std::string> args = c.options;
    args.push_back("in.csv");
    args.push_back("out");
    Outcome r = runCsv(args, dir);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    // The three statuses and streams are checked without stopping the test, so one failing case
    // still shows which of its files differ.
    EXPECT_EQ(r.err, c.summary);
    EXPECT_EQ(readFile(dir / "out.dat"), c.dat);
    EXPECT_EQ(readFile(dir / "out.desc"), c.desc);
    EXPECT_EQ(readFile(dir / "out.codes"),
              "# out.dat codebook (TAB-separated): column number, column name, code, level, missing mark\n" + c.codes);
    // Comparing the whole directory listing also catches temporary files left behind.
    EXPECT_EQ(filesIn(dir.path()), (std::set<std::string>{"in.csv", "out.dat", "out.desc", "out.codes"}));
  }
}

// A column binned by a class column that comes before it (and so is coded
// first) is cut where it is cut when the class column comes after it.
TEST(VidloCsv, BinsByAClassColumnCodedBeforeIt) {
  // The same 40 rows are written twice with the columns swapped. x runs from 0.5 to 39.5 and the
  // class changes once, between 19.5 and 20.5, so a cut there separates the classes completely.
  std::string before = "cls,x\n", after = "x,cls\n";
  for (int i = 0; i < 40; ++i) {
    std::string x = std::to_string(i) + ".5", cls = i < 20 ? "a" : "b";
    before += cls + "," + x + "\n";
    after += x + "," + cls + "\n";
  }
  ScratchDir dir;
  writeFile(dir / "before.csv", before);
  writeFile(dir / "after.csv", after);
  // With a class name alone, -m applies to numeric columns that would otherwise be split into four
  // intervals; here that is x with its 40 decimal values.
  Outcome first = runCsv({"-m", "cls", "before.csv", "b"}, dir);
  Outcome second = runCsv({"-m", "cls", "after.csv", "a"}, dir);
  ASSERT_EQ(first.status, 0) << first.err;
  ASSERT_EQ(second.status, 0) << second.err;
  // x is column 2 in the first file and column 1 in the second, which is why the keys below
  // differ.
  auto byColumn = readCodebook(dir / "b.codes"), other = readCodebook(dir / "a.codes");
  // A code absent from both books reads as an empty level and compares equal, so this loop alone
  // would accept two columns that were not binned.
  for (int code = 1; code <= 3; ++code)
    EXPECT_EQ(byColumn[std::make_pair(2, code)], other[std::make_pair(1, code)]) << code;
  // Requires a second interval, which proves that a cut was made.
  EXPECT_NE(byColumn[std::make_pair(2, 2)], "");
}

// A table of cols columns named c0, c1, ... and rows rows of values 0-6.
// decimals: distinct values 0.00000-0.99999 instead (binned in four by
// default); the values of a column rise with row % 4 first, so that its
// last row of 4, 8, ... rows falls in the top bin.
std::string wideTable(int cols, int rows, bool decimals = false) {
  std::string csv;
  char value[16];
  for (int row = 0; row <= rows; ++row) {
    for (int k = 0; k < cols; ++k) {
      if (k > 0) csv += ',';
      if (row == 0) {
        csv += "c" + std::to_string(k);
      } else if (decimals) {
        std::snprintf(value, sizeof value, "0.%03d%02d", k % 250 + 250 * ((row - 1) % 4), (row - 1) / 4 % 100);
        csv += value;
      } else {
        csv += std::to_string((k * 7 + row * 3 + k / 5) % 7);
      }
    }
    csv += '\n';
  }
  return csv;
}

// A wide table that needs more memory than the process may have (here a
// cap of 16 MB against several times that for 600,000 columns) ends with
// the memory message and writes nothing. (The address sanitizer cannot run
// under a data cap.)
TEST(VidloCsv, EndsAWideTableBeyondTheMemoryCapWithTheMessage) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "no data cap under the address sanitizer";
#endif
  ScratchDir dir;
  writeFile(dir / "wide.csv", wideTable(600000, 3));
  Outcome r = runIn(dir, "/bin/sh",
                    {"-c", "ulimit -d 16384 && exec \"$0\" \"$@\"", VIDLO_CSV_BIN, "wide.csv", "out"});
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "Nelze alokovat dostatek pameti\n");
  EXPECT_EQ(filesIn(dir.path()), std::set<std::string>{"wide.csv"});
}

// A very wide table is converted within three times its bytes plus 64 MB
// of data memory: a header of a million short names alone (refused for
// want of rows, not for want of memory), with one row, and 10^5 columns of
// 100 rows. Each column costs a few dozen bytes beyond its own.
TEST(VidloCsv, ConvertsAVeryWideTableWithinThreeTimesItsBytes) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "no data cap under the address sanitizer";
#endif
  struct Case {
    int cols, rows;
    bool decimals;
  } cases[] = {{1000000, 0, false}, {1000000, 1, false}, {100000, 100, false}, {300000, 4, true}, {20000, 100, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.cols) + " columns, " + std::to_string(c.rows) + " rows" +
                 (c.decimals ? " of decimals" : ""));
    ScratchDir dir;
    std::string csv = wideTable(c.cols, c.rows, c.decimals);
    writeFile(dir / "wide.csv", csv);
    std::size_t limitKiB = (3 * csv.size() + 64000000) / 1024;
    Outcome r = runIn(dir, "/bin/sh",
                      {"-c", "ulimit -d " + std::to_string(limitKiB) + " && exec \"$0\" \"$@\"", VIDLO_CSV_BIN,
                       "wide.csv", "out"});
    if (c.rows == 0) {
      EXPECT_EQ(r.status, 255);
      EXPECT_EQ(r.err, "Chyba v souboru CSV na radku 2: chybi radky s daty\n");
      continue;
    }
    ASSERT_EQ(r.status, 0) << r.err.substr(0, 200);
    DataFile d = readData(dir / "out.dat");
    EXPECT_EQ(d.rows, c.rows);
    EXPECT_EQ(d.cols, c.cols);
    // Spot checks of the codes: the values are integer codes already.
    ASSERT_EQ(d.cells.size(), static_cast<std::size_t>(c.rows));
    for (int k : {0, 1, 4, c.cols - 1})
      EXPECT_EQ(d.cells.back()[k], c.decimals ? 4 : (k * 7 + c.rows * 3 + k / 5) % 7) << k;
  }
}

// Covers a stale output that must be replaced and a base name that contains a directory.
TEST(VidloCsv, ReplacesOldOutputsAndWritesIntoOtherDirectories) {
  ScratchDir dir;
  writeFile(dir / "in.csv", "a\nx\n");
  writeFile(dir / "out.dat", "old\n");
  ASSERT_EQ(mkdir((dir / "sub").c_str(), 0755), 0);
  Outcome r = runCsv({"in.csv", "out"}, dir);
  EXPECT_EQ(r.status, 0) << r.err;
  // The old text is gone: the default title, one row by one column, and code 1 for the single
  // level x.
  EXPECT_EQ(readFile(dir / "out.dat"), "in.csv\n1 1\n1\n");
  r = runCsv({"in.csv", "sub/t"}, dir);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(readFile(dir / "sub/t.desc"), "a\n");
  // The first nine characters are enough to show that the comment names t.dat without the
  // directory sub/.
  EXPECT_EQ(readFile(dir / "sub/t.codes").substr(0, 9), "# t.dat c");
  // rmdir removes only an empty directory, so the three outputs have to be deleted first.
  for (const char* n : {"sub/t.dat", "sub/t.desc", "sub/t.codes"}) unlink((dir / n).c_str());
  rmdir((dir / "sub").c_str());
}

// One refused run: input bytes, options and the complete text expected on standard error.
struct BadCase {
  std::string csv;
  std::vector<std::string> options;
  std::string err;
};

// Builds the message around the value exactly as typed, so "0.5x" and "nan" must be echoed
// unchanged.
std::string kBadFraction(const std::string& value) {
  return "Neplatna hodnota " + value + " parametru --holdout (cislo vetsi nez 0 a mensi nez 1)\n";
}

TEST(VidloCsv, RefusesBrokenInputAndWritesNothing) {
  const std::string E = "Chyba v souboru CSV na radku ";
  const BadCase cases[] = {
      {"", {}, E + "1: soubor je prazdny\n"},
      {"\xEF\xBB\xBF", {}, E + "1: soubor je prazdny\n"},
      {"a,b\n1,2\n3\n", {}, E + "3: pocet poli je 1, ocekava se 2\n"},
      {"a,b\r\n1,2,3\r\n", {}, E + "2: pocet poli je 3, ocekava se 2\n"},
      {"a,b\n\"x\ny\",1\n1\n", {}, E + "4: pocet poli je 1, ocekava se 2\n"},
      {"a,b\n1,\"p\nq\",3\n", {}, E + "2: pocet poli je 3, ocekava se 2\n"},
      {"a,b\n1,2\n\n3,4\n", {}, E + "3: pocet poli je 1, ocekava se 2\n"},
      {"a,b\n1,2\n\n", {}, E + "3: pocet poli je 1, ocekava se 2\n"},
      {"a,b\n1;2\n", {"-s", ";"}, E + "2: pocet poli je 2, ocekava se 1\n"},
      {"a,b\n1,2\n\"open,3\n4,5\n", {}, E + "3: neukoncene uvozovky\n"},
      {"\"a,b\n", {}, E + "1: neukoncene uvozovky\n"},
      {"a,b\n\"x\"y,1\n", {}, E + "2: za uvozovkami smi byt jen oddelovac nebo konec radku\n"},
      {"a,,c\n1,2,3\n", {}, E + "1: prazdne jmeno sloupce 2\n"},
      {"\xEF\xBB\xBF\"\",b\n1,2\n", {}, E + "1: prazdne jmeno sloupce 1\n"},
      {"\n1\n", {}, E + "1: prazdne jmeno sloupce 1\n"},
      {"a,b\n", {}, E + "2: chybi radky s daty\n"},
      {"a,\"b\nc\"\r\n", {}, E + "3: chybi radky s daty\n"},
      // Line ends of CR alone: the whole file is the header's line.
      {"a,b\r1,2\r3,4\r", {},
       E + "1: chybi radky s daty; konce radku jsou jen CR (znak 13), prevedte je na LF\n"},
      {"a\n1\n", {"--encoding", ""}, "Chybi nazev kodovani (parametr --encoding)\n"},
      {"a,b\n1,2\n", {"-s", ";;"}, "Neplatny oddelovac poli ;;\n"},
      {"a,b\n1,2\n", {"-s", "\""}, "Neplatny oddelovac poli \"\n"},
      {"a,b\n1,2\n", {"-s", ""}, "Neplatny oddelovac poli \n"},
      // Values as typed, but with no byte that acts on the terminal.
      {"a,b\n1,2\n", {"-s", "\x1b[2J"}, "Neplatny oddelovac poli \\x1b[2J\n"},
      {"a,b\n1,2\n", {"--decimal", "\x9b" "2J\xe9"}, "Neplatny parametr --decimal \\x9b2J\\xe9 (jen , nebo .)\n"},
      {"a\n1\n2\n", {"--holdout", "0.5\n"}, kBadFraction("0.5\\x0a")},
      {"a\n1\n2\n", {"--holdout", "0.5", "--seed", "1\x07"},
       "Neplatna hodnota 1\\x07 parametru --seed (cele cislo 0 az 18446744073709551615)\n"},
      {"a,b\n1,2\n", {"-x", "a\x1b"}, "Sloupec a\\x1b neexistuje (mozna jste mysleli a)\n"},
      {"a,b\n1,2\n", {"-m", "a=b\x1b"}, "Sloupec b\\x1b neexistuje (mozna jste mysleli b)\n"},
      {"a,b\n1,2\n", {"-x", "a\x1b", "-l", "a\x1b"}, "Sloupec a\\x1b je uveden vicekrat\n"},
      {"a,b\n1,2\n", {"-q", "a\x1b"}, "Neplatny parametr -q a\\x1b\n"},
      {"a,b\n1,2\n", {"-c", "a\x1b=2,1"}, "Sloupec a\\x1b: hranice nejsou vzestupne\n"},
      {"a,b\n1,2\n", {"-w", "a\x1b=1"}, "Sloupec a\\x1b: pocet intervalu musi byt 2 az 10000\n"},
      {"a\n1\n2\n", {"--holdout", "0"}, kBadFraction("0")},
      {"a\n1\n2\n", {"--holdout", "1"}, kBadFraction("1")},
      {"a\n1\n2\n", {"--holdout", "-0.5"}, kBadFraction("-0.5")},
      {"a\n1\n2\n", {"--holdout", "nan"}, kBadFraction("nan")},
      {"a\n1\n2\n", {"--holdout", "0.5x"}, kBadFraction("0.5x")},
      {"a\n1\n2\n3\n", {"--holdout", "0.1"},
       "Parametr --holdout 0.1: z 3 radku by do out.holdout.dat pripadlo 0; obe casti musi mit "
       "alespon jeden radek\n"},
      {"a\n1\n2\n3\n", {"--holdout", "0.9"},
       "Parametr --holdout 0.9: z 3 radku by do out.holdout.dat pripadlo 3; obe casti musi mit "
       "alespon jeden radek\n"},
      {"a\n1\n2\n", {"--holdout", "0.5", "--seed", "-1"},
       "Neplatna hodnota -1 parametru --seed (cele cislo 0 az 18446744073709551615)\n"},
      {"a\n1\n2\n", {"--holdout", "0.5", "--seed", "18446744073709551616"},
       "Neplatna hodnota 18446744073709551616 parametru --seed (cele cislo 0 az "
       "18446744073709551615)\n"},
      {"a\n1\n2\n", {"--seed", "3"}, "Parametr --seed lze pouzit jen s parametrem --holdout\n"},
  };
  for (const BadCase& c : cases) {
    SCOPED_TRACE("input: " + c.csv);
    ScratchDir dir;
    writeFile(dir / "in.csv", c.csv);
    writeFile(dir / "out.dat", "old\n");
    std::vector<std::string> args = c.options;
    args.push_back("in.csv");
    args.push_back("out");
    Outcome r = runCsv(args, dir);
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(readFile(dir / "out.dat"), "old\n");
    EXPECT_EQ(filesIn(dir.path()), (std::set<std::string>{"in.csv", "out.dat"}));
  }
}

// --holdout: the rows go to one part or the other, each part in the
// table's order, round(F x rows) of them to the holdout part; codes,
// descriptions and codebook are those of the whole table (the quartile
// bins of a decimal column included); the same seed chooses the same rows.
TEST(VidloCsvHoldout, SplitsTheRowsAndKeepsTheCodes) {
  // Fifty rows: id is unique, x takes 13 decimal values from 0.5 to 12.5, and level is high when
  // the id is divisible by 3. Row 2 gives 14 % 13 = 1, so x is 1.5 and level is low.
  std::string csv = "id,x,level\n";
  for (int r = 1; r <= 50; ++r)
    csv += std::to_string(r) + "," + std::to_string(r * 7 % 13) + ".5," +
           (r % 3 ? "low" : "high") + "\n";
  // Converted once without a split, as the reference for the codes, the descriptions and the
  // codebook.
  ScratchDir whole;
  writeFile(whole / "in.csv", csv);
  // The id column coded 1..50 by value identifies the rows in both parts.
  ASSERT_EQ(runCsv({"-l", "id", "in.csv", "t"}, whole).status, 0);
  std::vector<std::vector<int>> all = readData(whole / "t.dat").cells;
  struct Case {
    const char* fraction;
    const char* seed;  // null: the default
    std::size_t holdout;
  };
  // Each last number is the fraction times 50, rounded. 0.01 gives 0.5, which rounds to 1, and
  // 0.98 gives 49, so these two cases leave a single row in one part or the other.
  const Case cases[] = {{"0.3", nullptr, 15}, {"0.3", "2", 15}, {"0.01", "5", 1},
                        {"0.98", "5", 49},     {"0.25", "7", 13}};  // 12.5 rounds up
  // Holdout rows gathered under the seed used, with the default recorded as "1".
  std::map<std::string, std::vector<std::vector<int>>> chosenBySeed;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("--holdout ") + c.fraction + " --seed " + (c.seed ? c.seed : "-"));
    ScratchDir dir;
    writeFile(dir / "in.csv", csv);
    std::vector<std::string> args = {"-l", "id", "--holdout", c.fraction};
    // Without a seed the option is left out entirely, so the first case tests the default and not
    // an explicit 1.
    if (c.seed) args.insert(args.end(), {"--seed", c.seed});
    args.insert(args.end(), {"in.csv", "t"});
    Outcome r = runCsv(args, dir);
    ASSERT_EQ(r.status, 0) << r.err;
    // Takes the last line of standard error. The backward search starts before the final line end,
    // so it finds the end of the line above, and the text after that is the split summary.
    EXPECT_EQ(r.err.substr(r.err.rfind('\n', r.err.size() - 2) + 1),
              "Radku 50: " + std::to_string(50 - c.holdout) + " v t.dat, " +
                  std::to_string(c.holdout) + " v t.holdout.dat (--holdout " + c.fraction +
                  ", --seed " + (c.seed ? c.seed : "1") + ")\n");
    // Equality with the unsplit run proves that bins and codes were fixed from all 50 rows and not
    // from the mining part alone.
    EXPECT_EQ(readFile(dir / "t.desc"), readFile(whole / "t.desc"));
    EXPECT_EQ(readFile(dir / "t.codes"), readFile(whole / "t.codes"));
    DataFile mining = readData(dir / "t.dat"), holdout = readData(dir / "t.holdout.dat");
    EXPECT_EQ(holdout.rows, static_cast<int>(c.holdout));
    EXPECT_EQ(mining.rows, static_cast<int>(50 - c.holdout));
    EXPECT_EQ(holdout.cols, 3);
    // Merging the parts by id gives back the whole table.
    std::vector<std::vector<int>> merged;
    // std::merge needs sorted inputs. Rows compare by their first code, the id, which rises
    // through the table, so a part that keeps the table's order is sorted. A lost, repeated or
    // altered row makes the result differ from the reference.
    std::merge(mining.cells.begin(), mining.cells.end(), holdout.cells.begin(),
               holdout.cells.end(), std::back_inserter(merged));
    EXPECT_EQ(merged, all);
    // Appends, because seed 5 occurs in two cases. Seeds 1 and 2 occur once each, so the
    // comparison at the end is between two draws of 15 rows.
    chosenBySeed[c.seed ? c.seed : "1"].insert(chosenBySeed[c.seed ? c.seed : "1"].end(),
                                               holdout.cells.begin(), holdout.cells.end());
    // The same seed again: the same bytes.
    ScratchDir again;
    writeFile(again / "in.csv", csv);
    // Runs with the same arguments in a fresh directory, so the choice cannot depend on files left
    // by the first run.
    ASSERT_EQ(runCsv(args, again).status, 0);
    EXPECT_EQ(readFile(again / "t.holdout.dat"), readFile(dir / "t.holdout.dat"));
  }
  // Seeds 1 and 2 at the same fraction choose different rows.
  EXPECT_NE(chosenBySeed["1"], chosenBySeed["2"]);
}

// The base name of the outputs, as the lines of --holdout show it: as
// given, but with no byte that acts on the terminal.
TEST(VidloCsvHoldout, ShowsTheBaseNameEscaped) {
  ScratchDir dir;
  writeFile(dir / "in.csv", "a\n1\n2\n3\n");
  Outcome r = runCsv({"--holdout", "0.5", "in.csv", "t\x1b[2J"}, dir);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err.substr(r.err.rfind('\n', r.err.size() - 2) + 1),
            "Radku 3: 1 v t\\x1b[2J.dat, 2 v t\\x1b[2J.holdout.dat (--holdout 0.5, --seed 1)\n");
  r = runCsv({"--holdout", "0.1", "in.csv", "u\x07"}, dir);
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.err,
            "Parametr --holdout 0.1: z 3 radku by do u\\x07.holdout.dat pripadlo 0; obe casti musi mit "
            "alespon jeden radek\n");
}

// The input may coincide with an output by the same name, by another spelling of the path, or as a
// second name of one file.
TEST(VidloCsv, NeverOverwritesTheInput) {
  struct Case {
    const char* input;
    const char* base;
    const char* link;  // a hard link to the input, or null
    const char* err;
  };
  // In the last case in.csv and out.desc are different names for one file, so comparing path
  // strings could not detect the clash. The first two cases clash with different outputs, .dat and
  // .codes.
  const Case cases[] = {
      {"t.dat", "t", nullptr, "Vystupni soubor t.dat je totozny se vstupnim souborem\n"},
      {"t.codes", "./t", nullptr, "Vystupni soubor ./t.codes je totozny se vstupnim souborem\n"},
      {"in.csv", "out", "out.desc", "Vystupni soubor out.desc je totozny se vstupnim souborem\n"},
  };
  const std::string csv = "a\n1\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    ScratchDir dir;
    writeFile(dir / c.input, csv);
    // The expected listing equals the initial one, which shows that the two outputs that do not
    // clash are not written either.
    std::set<std::string> before = {c.input};
    if (c.link != nullptr) {
      ASSERT_EQ(link((dir / c.input).c_str(), (dir / c.link).c_str()), 0);
      before.insert(c.link);
    }
    Outcome r = runCsv({c.input, c.base}, dir);
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, c.err);
    // The input must keep its content as well as its name, since opening it for writing would
    // already have emptied it.
    EXPECT_EQ(readFile(dir / c.input), csv);
    EXPECT_EQ(filesIn(dir.path()), before);
  }
}

// Goes through an absent input, a directory given as input, an absent output directory and an
// output name taken by a directory.
TEST(VidloCsv, ReportsUnreadableInputAndUnwritableOutput) {
  ScratchDir dir;
  Outcome r = runCsv({"missing.csv", "out"}, dir);
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.err, "Nelze otevrit vstupni soubor missing.csv\n");
  ASSERT_EQ(mkdir((dir / "d").c_str(), 0755), 0);
  // A directory exists and may even be opened for reading on some systems, yet it must be reported
  // in the same way as an absent file.
  r = runCsv({"d", "out"}, dir);
  EXPECT_EQ(r.err, "Nelze otevrit vstupni soubor d\n");
  rmdir((dir / "d").c_str());
  writeFile(dir / "in.csv", "a\n1\n");
  r = runCsv({"in.csv", "nodir/out"}, dir);
  EXPECT_EQ(r.status, 255);
  // The message names out.dat, the first output that could not be written, with the directory as
  // the user gave it.
  EXPECT_EQ(r.err, "Nelze zapsat vystupni soubor nodir/out.dat\n");
  EXPECT_EQ(filesIn(dir.path()), (std::set<std::string>{"in.csv"}));
  // A directory where an output belongs: the other outputs stay unwritten too.
  ASSERT_EQ(mkdir((dir / "out.desc").c_str(), 0755), 0);
  r = runCsv({"in.csv", "out"}, dir);
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.err, "Nelze zapsat vystupni soubor out.desc\n");
  // out.dat comes before out.desc, yet it must not exist. The outputs therefore have to appear
  // together or not at all.
  EXPECT_EQ(filesIn(dir.path()), (std::set<std::string>{"in.csv", "out.desc"}));
  rmdir((dir / "out.desc").c_str());
}

// Help that cannot be written is not a success: with standard output
// closed, -h fails with the message vidlo-rules gives for it.
TEST(VidloCsv, HelpThatCannotBeWrittenFails) {
  Outcome r = runHelpWithStdoutClosed(VIDLO_CSV_BIN);
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.err, "Chyba pri zapisu na standardni vystup\n");
}

TEST(VidloCsv, PrintsUsageOnHelpAndBadCommandLines) {
  const std::string usage =
      "\n"
      "Program prevadi tabulku CSV na vstupni soubory programu vidlo.\n"
      "\n"
      "Spusteni: vidlo-csv [parametry] <soubor.csv> <zaklad>\n"
      "Cte tez soubory SPSS (.sav, .zsav, .por), Stata (.dta) a SAS (.sas7bdat, .xpt).\n"
      "Vytvori <zaklad>.dat (data), <zaklad>.desc (popisy sloupcu) a <zaklad>.codes (ciselnik).\n"
      "Parametry:  -s <znak>             - oddelovac poli (\\t je tabulator); bez parametru se\n"
      "                                    rozpozna z prvnich radku jeden z , ; tabulator |\n"
      "            --decimal <znak>      - desetinna carka (,) nebo tecka (.); bez parametru\n"
      "                                    podle cisel v souboru\n"
      "            --no-header           - soubor nema hlavicku, sloupce se jmenuji V1, V2, ...\n"
      "            --encoding <nazev>    - kodovani vstupu (napr. cp1250, latin2), prevede se\n"
      "                                    do UTF-8; bez parametru musi byt vstup v UTF-8\n"
      "            -n <text>             - nazev tabulky, prvni radek datoveho souboru\n"
      "            -q <sloupec>=<k>      - k intervalu se stejnym poctem hodnot\n"
      "            -w <sloupec>=<k>      - k intervalu stejne sirky\n"
      "            -c <sloupec>=<a>,<b>  - intervaly s hranicemi a, b, ... (vzestupne)\n"
      "            -m <sloupec>=<trida>  - intervaly, ktere nejlepe oddeluji urovne sloupce\n"
      "                                    trida (kriterium MDL, Fayyad a Irani)\n"
      "            -q <k>, -w <k>, -m <trida> - totez pro kazdy ciselny sloupec, ktery by se\n"
      "                                    jinak delil na 4 intervaly a neni uveden jinde\n"
      "            -l <sloupec>          - hodnoty dostanou kody 1..k podle velikosti\n"
      "            -x <sloupec>          - sloupec se vynecha\n"
      "            --holdout <F>         - nahodny podil F radku (0 < F < 1) do <zaklad>.holdout.dat\n"
      "            --seed <N>            - seminko nahodneho vyberu pro --holdout (vychozi 1)\n"
      "            --labels              - do <zaklad>.desc popisky promennych misto jmen\n"
      "                                    (soubory SPSS, Stata a SAS)\n"
      "            --keep-declared-missing - deklarovane chybejici hodnoty zustanou kategoriemi\n"
      "                                    (soubory SPSS, Stata a SAS)\n"
      "            -h, --help            - vypise tuto napovedu a konci\n"
      "\n"
      "Sloupec celych cisel si sva cisla ponecha, ma-li nejvyse 10 ruznych hodnot a\n"
      "jeho rozsah nejvyse dvojnasobek jejich poctu; ridke hodnoty dostanou kody 1..k\n"
      "podle velikosti. Sloupec desetinnych cisel nebo celych cisel s vice nez 10\n"
      "hodnotami se rozdeli na 4 intervaly se stejnym poctem hodnot; ostatni sloupce\n"
      "dostanou kody 1..k podle serazenych hodnot. Interval [a,b) obsahuje a, ale ne b;\n"
      "prvni interval <b obsahuje vse pod b, posledni >=a vse od a.\n"
      "Prazdne pole nebo ? je chybejici hodnota; ciselnik ji oznaci slovem missing.\n"
      "Na konci vypise radek o vstupu a o kazdem sloupci jeden radek.\n"
      "\n";
  // The usage is on standard output when it was asked for: -h, or no
  // arguments at all; after a faulty command line it follows the message
  // on standard error, and standard output stays empty.
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string err;  // printed before the usage
    bool asked;       // the usage on standard output, not standard error
  };
  const Case cases[] = {
      {{"-h"}, 0, "", true},
      {{"--help"}, 0, "", true},
      {{"in.csv", "out", "-h"}, 0, "", true},
      {{}, 255, "", true},
      {{"in.csv"}, 255, "", false},
      {{"in.csv", "out", "extra"}, 255, "", false},
      {{"--no-header"}, 255, "", false},
      {{"-y", "in.csv", "out"}, 255, "Neznamy parametr -y\n", false},
      {{"--sort", "in.csv", "out"}, 255, "Neznamy parametr --sort\n", false},
      {{"--no-header=1", "in.csv", "out"}, 255, "Parametr --no-header nema hodnotu\n", false},
      {{"in.csv", "out", "-s"}, 255, "Chybi hodnota parametru -s\n", false},
      {{"in.csv", "out", "-n"}, 255, "Chybi hodnota parametru -n\n", false},
      {{"in.csv", "out", "-q"}, 255, "Chybi hodnota parametru -q\n", false},
      {{"in.csv", "out", "--encoding"}, 255, "Chybi hodnota parametru --encoding\n", false},
      {{"in.csv", "out", "--holdout"}, 255, "Chybi hodnota parametru --holdout\n", false},
      {{"-x", "in.csv", "out"}, 255, "", false},  // -x takes in.csv: one file name left
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const std::string& a : c.args) shown += a + " ";
    SCOPED_TRACE("arguments: " + shown);
    ScratchDir dir;
    writeFile(dir / "in.csv", "a\n1\n");
    Outcome r = runCsv(c.args, dir);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, c.asked ? usage : "");
    EXPECT_EQ(r.err, c.asked ? c.err : c.err + usage);
    EXPECT_EQ(filesIn(dir.path()), (std::set<std::string>{"in.csv"}));
  }
  // Options may follow the file names, and -- lets a file name begin with a dash.
  ScratchDir dir;
  writeFile(dir / "-in.csv", "a;b\n1;2\n");
  Outcome r = runCsv({"--", "-in.csv", "out", "-s", ";"}, dir);
  EXPECT_EQ(r.status, 255);  // after --, "-s" and ";" are file names
  r = runCsv({"-s", ";", "--", "-in.csv", "out"}, dir);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(readFile(dir / "out.desc"), "a\nb\n");
  r = runCsv({"./-in.csv", "out2", "-s", ";"}, dir);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(readFile(dir / "out2.dat"), "-in.csv\n1 2\n1 2\n");
}

// One rule of a vidlo report, decoded to CSV levels.
struct Rule {
  // Items keep the order of the report, and the comparison depends on it: the same items in
  // another order make a different rule.
  std::vector<std::pair<std::string, std::string>> ante, sukc;  // (column name, level)
  // Kept as printed text with two decimals, so rules are compared by what the report shows and not
  // by floating-point values.
  std::string conf, supp;
  // Row counts: a has both sides true, b only the antecedent, c only the succedent and d neither.
  // Together they add up to the number of rows.
  int a, b, c, d;
  // A complete ordering over the fields, needed to sort two rule lists into the same order before
  // they are compared.
  bool operator<(const Rule& o) const {
    return std::tie(ante, sukc, conf, supp, a, b, c, d) <
           std::tie(o.ante, o.sukc, o.conf, o.supp, o.a, o.b, o.c, o.d);
  }
  // Derived from the ordering, so a field added to operator< is covered here too.
  bool operator==(const Rule& o) const { return !(*this < o) && !(o < *this); }
};

// Lets the test library print a readable rule when a comparison fails.
std::ostream& operator<<(std::ostream& os, const Rule& r) {
  for (const auto& i : r.ante) os << i.first << "=" << i.second << " ";
  os << "=> ";
  for (const auto& i : r.sukc) os << i.first << "=" << i.second << " ";
  return os << r.conf << "% " << r.supp << "% " << r.a << " " << r.b << " " << r.c << " " << r.d;
}

// The test table: rows of levels, written as CSV with quoting where needed.
struct Table {
  // Names and cells share one column order, so an index into names also selects the cell in a row.
  std::vector<std::string> names;
  std::vector<std::vector<std::string>> rows;
};

Table makeTable() {
  Table t;
  t.names = {"region", "age", "answer"};
  // Chosen to stress the conversion: a comma and double quotes need CSV quoting, and item10 and
  // item2 sort differently as text and in natural order.
  const char* regions[] = {"North, upper", "South", "\"East\"", "item10", "item2"};
  // The empty string and "?" both stand for a missing age, so six entries give five distinct
  // levels.
  const char* ages[] = {"18", "30", "45", "", "?", "-1"};
  const char* answers[] = {"yes", "no", "?"};
  // A fixed start value and a private generator make the table identical on each run, independent
  // of the library's random functions.
  unsigned state = 12345;
  auto next = [&](unsigned n) {
    // Unsigned overflow wraps by definition, so the sequence is well defined. The result is taken
    // from the upper bits because the low bits of such a generator repeat after short periods.
    state = state * 1103515245u + 12345u;
    return (state >> 16) % n;
  };
  for (int i = 0; i < 240; ++i) {
    unsigned r = next(5);
    // The index is the region's plus 0, 1 or 2, wrapped at 6. Region 0 gets ages 18, 30 or 45,
    // while region 4 with an offset of 2 gives 6 % 6 = 0, which is 18. This dependence gives the
    // miner rules to find.
    unsigned a = (r + next(3)) % 6;              // age depends on region
    // About a quarter of the answers are missing. Otherwise ages 18 and 30 always answer yes, and
    // the other ages draw yes or no. The number of draws varies by row, so reordering them would
    // change the rest of the table.
    unsigned s = next(4) == 0 ? 2 : (a < 2 ? 0 : next(2));  // answer on age
    t.rows.push_back({regions[r], ages[a], answers[s]});
  }
  return t;
}

std::string toCsv(const Table& t) {
  // Quotes a field only when it holds a comma, a quote or a line break, and doubles the quotes
  // inside. South stays bare, while "East" with its own quotes is written as """East""".
  auto field = [](const std::string& s) {
    if (s.find_first_of(",\"\n") == std::string::npos) return s;
    std::string q = "\"";
    for (char ch : s) q += ch == '"' ? std::string("\"\"") : std::string(1, ch);
    return q + "\"";
  };
  std::string out;
  for (std::size_t k = 0; k < t.names.size(); ++k) out += (k ? "," : "") + field(t.names[k]);
  // Lines end in CRLF, so the end-to-end run also depends on the converter dropping the carriage
  // return from the last field.
  out += "\r\n";
  for (const auto& row : t.rows) {
    for (std::size_t k = 0; k < row.size(); ++k) out += (k ? "," : "") + field(row[k]);
    out += "\r\n";
  }
  return out;
}

// Maps an empty cell to "?", the level under which the codebook lists the missing value, so both
// spellings count as one.
std::string canon(const std::string& level) { return level.empty() ? "?" : level; }

std::string percent(double x) {
  char buf[32];
  // Two decimals are always printed; the width of 3 is only a minimum. 40.0 becomes "40.00".
  std::snprintf(buf, sizeof buf, "%3.2f", x);
  return buf;
}

// Counts the four-fold table of a rule directly from the table and fills
// its two measures the way vidlo prints them.
Rule countRule(const Table& t, const std::vector<std::pair<int, std::string>>& ante,
               const std::vector<std::pair<int, std::string>>& sukc) {
  // The counters start at zero and are filled below, one row at a time.
  Rule rule{{}, {}, "", "", 0, 0, 0, 0};
  // Column indexes become names here, because parsed rules identify their columns by name.
  for (const auto& i : ante) rule.ante.push_back({t.names[i.first], i.second});
  for (const auto& i : sukc) rule.sukc.push_back({t.names[i.first], i.second});
  for (const auto& row : t.rows) {
    bool x = true, y = true;
    // Only the cell goes through canon, so the caller has to pass "?" for a missing level and not
    // an empty string.
    for (const auto& i : ante) x = x && canon(row[i.first]) == i.second;
    for (const auto& i : sukc) y = y && canon(row[i.first]) == i.second;
    (x ? (y ? rule.a : rule.b) : (y ? rule.c : rule.d))++;
  }
  // The quotient is computed in double, narrowed to float and scaled in double again when printed.
  // This order affects the last printed digit, so it has to match the miner's. With no row
  // matching the antecedent the value is -1 instead of a division by zero.
  float conf = rule.a + rule.b == 0 ? -1.0f : static_cast<float>(static_cast<double>(rule.a) / (rule.a + rule.b));
  // Support is relative to the whole table, not to the rows that match the antecedent. With a = 12
  // and 240 rows it is 0.05, printed as "5.00".
  float supp = static_cast<float>(static_cast<double>(rule.a) / t.rows.size());
  rule.conf = percent(conf * 100.0);
  rule.supp = percent(supp * 100.0);
  return rule;
}

// Parses a report written with -p and -t into rules, turning the codes in
// brackets into levels through the codebook.
std::vector<Rule> parseReport(const std::string& report, const std::vector<std::string>& names,
                              const std::map<std::pair<int, int>, std::string>& book) {
  std::vector<Rule> rules;
  // The leading line end belongs to the marker, so an empty line is required before each rule.
  const std::string start = "\nJestlize ";
  std::size_t pos = 0;
  while (pos < report.size()) {
    EXPECT_EQ(report.compare(pos, start.size(), start), 0) << "at " << report.substr(pos, 60);
    // The expectation above only records the failure. Leaving the loop here stops the scan from
    // working on text it cannot place.
    if (report.compare(pos, start.size(), start) != 0) break;
    pos += start.size();
    std::size_t eol = report.find('\n', pos);
    std::string items = report.substr(pos, eol - pos);
    Rule rule{{}, {}, "", "", 0, 0, 0, 0};
    // Tells which side of the rule the next item belongs to. It changes once "potom " has been
    // read.
    bool succedent = false;
    std::size_t p = 0;
    bool first = true;
    while (p < items.size()) {
      // In "region[3] a age[2] potom answer[1] " this branch is taken after the second item.
      // Resetting first means that the succedent's first item is not expected to have the joining
      // "a ".
      if (items.compare(p, 6, "potom ") == 0) {
        succedent = true;
        first = true;
        p += 6;
        continue;
      }
      if (!first) {
        EXPECT_EQ(items.compare(p, 2, "a "), 0) << items;
        p += 2;
      }
      first = false;
      // An item is the name, the code in square brackets and a blank. The name runs up to the
      // first "[", so the column names in these tests must not contain one.
      std::size_t open = items.find('[', p), close = items.find("] ", p);
      std::string name = items.substr(p, open - p);
      int code = std::stoi(items.substr(open + 1, close - open - 1));
      p = close + 2;
      // The codebook has no names as keys, so the name is turned into its position, and adding 1
      // gives the column number.
      int col = -1;
      for (std::size_t k = 0; k < names.size(); ++k)
        if (names[k] == name) col = static_cast<int>(k);
      EXPECT_NE(col, -1) << name;
      // An unknown code fails the expectation but still adds an item with an empty level, so
      // parsing goes on and later errors are shown too.
      auto level = book.find({col + 1, code});
      EXPECT_NE(level, book.end()) << name << "[" << code << "]";
      (succedent ? rule.sukc : rule.ante).push_back({name, level == book.end() ? "" : level->second});
    }
    pos = eol + 1;
    // The scan takes at most 31 characters into each array, which leaves room for the terminating
    // NUL.
    char conf[32], supp[32];
    // Six conversions must succeed: two percentages and four counts. With fewer, some variables
    // would be unset, so the loop is left.
    if (std::sscanf(report.c_str() + pos, "Se spolehlivosti %31[0-9.]%% a podporou %31[0-9.]%%\n\t%d %d\n\t%d %d",
                    conf, supp, &rule.a, &rule.b, &rule.c, &rule.d) != 6) {
      ADD_FAILURE() << "bad measures at " << report.substr(pos, 60);
      break;
    }
    // Compare the lines whole: the scan above is lenient about white space.
    std::string lines = "Se spolehlivosti " + std::string(conf) + "% a podporou " + supp + "%\n\t" +
                        std::to_string(rule.a) + " " + std::to_string(rule.b) + "\n\t" +
                        std::to_string(rule.c) + " " + std::to_string(rule.d) + "\n";
    EXPECT_EQ(report.substr(pos, lines.size()), lines);
    rule.conf = conf;
    rule.supp = supp;
    // Moves past exactly the text that was verified, so anything between two rules makes the next
    // start marker fail.
    pos += lines.size();
    rules.push_back(rule);
  }
  return rules;
}

// Returns the distinct levels of a column in sorted order. "?" is included once if the column has
// a missing cell, so rules about missing values are expected as well.
std::vector<std::string> levelsOf(const Table& t, int col) {
  std::set<std::string> s;
  for (const auto& row : t.rows) s.insert(canon(row[col]));
  return {s.begin(), s.end()};
}

// The miner's report is checked against counts made from the uncoded table, so a mistake in the
// converter's codes, in its codebook or in the mining shows up as a differing rule.
TEST(VidloCsvEndToEnd, VidloFindsTheRulesThatTheCsvHolds) {
  Table t = makeTable();
  ScratchDir dir;
  writeFile(dir / "survey.csv", toCsv(t));
  Outcome conv = runCsv({"-n", "Survey", "survey.csv", "survey"}, dir);
  ASSERT_EQ(conv.status, 0) << conv.err;
  // The codebook written by this conversion is the only link between report codes and levels, so
  // it has to be read before a report can be parsed.
  auto book = readCodebook(dir / "survey.codes");
  ASSERT_EQ(readFile(dir / "survey.desc"), "region\nage\nanswer\n");

  // One antecedent and one succedent column: a single pair, so no pruning,
  // and the report must hold exactly the rules that pass both thresholds.
  Outcome r = runIn(dir, VIDLO_BIN,
                    {"-d", "survey.dat", "-p", "survey.desc", "-o", "report.txt", "-t"},
                    "2\n3\n40\n5\n");
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<Rule> got = parseReport(readFile(dir / "report.txt"), t.names, book);
  std::vector<Rule> want;
  // Indexes 1 and 2 are age and answer, which the miner's input above calls columns 2 and 3.
  for (const std::string& x : levelsOf(t, 1))
    for (const std::string& y : levelsOf(t, 2)) {
      Rule rule = countRule(t, {{1, x}}, {{2, y}});
      // The divisor cannot be zero, because x was taken from levels that occur in the table.
      float conf = static_cast<float>(static_cast<double>(rule.a) / (rule.a + rule.b));
      float supp = static_cast<float>(static_cast<double>(rule.a) / t.rows.size());
      // The thresholds are formed in float like the measures, so a rule exactly on the limit is
      // kept. Support of 5 percent means at least 12 of the 240 rows.
      if (conf >= 40.0f / 100 && supp >= 5.0f / 100) want.push_back(rule);
    }
  // Both lists are sorted because the miner's order of rules is not part of this check.
  std::sort(got.begin(), got.end());
  std::sort(want.begin(), want.end());
  // Two empty lists would compare equal, so the table has to yield at least one rule for the next
  // check to mean anything.
  EXPECT_FALSE(want.empty());
  EXPECT_EQ(got, want);

  // Two antecedent columns: every reported rule matches the counts, and the
  // answers and levels with missing values appear in the report.
  r = runIn(dir, VIDLO_BIN, {"-d", "survey.dat", "-p", "survey.desc", "-o", "report2.txt", "-t"},
            "1 2\n3\n30\n2\n");
  ASSERT_EQ(r.status, 0) << r.err;
  got = parseReport(readFile(dir / "report2.txt"), t.names, book);
  // Guards the loop below, which would pass without checking anything if the report were empty.
  EXPECT_GT(got.size(), 5u);
  std::set<std::string> seenLevels;
  for (const Rule& rule : got) {
    std::vector<std::pair<int, std::string>> ante, sukc;
    for (const auto& i : rule.ante) {
      // Turns the column name back into the index that countRule expects.
      ante.push_back({static_cast<int>(std::find(t.names.begin(), t.names.end(), i.first) - t.names.begin()), i.second});
      seenLevels.insert(i.second);
    }
    for (const auto& i : rule.sukc)
      sukc.push_back({static_cast<int>(std::find(t.names.begin(), t.names.end(), i.first) - t.names.begin()), i.second});
    // Each reported rule is counted again, but rules absent from the report are not looked for,
    // since pruning may remove some when there are two antecedent columns.
    EXPECT_EQ(rule, countRule(t, ante, sukc));
  }
  // These levels contain a comma and double quotes, so finding them in antecedents shows that they
  // passed unchanged through CSV quoting, the codebook and the report.
  EXPECT_TRUE(seenLevels.count("North, upper"));
  EXPECT_TRUE(seenLevels.count("\"East\""));
}

}  // namespace
