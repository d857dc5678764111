// Unit tests of what vidlo-rules reads and how it judges redundancy: the
// codebook (fields, marks, lookups by number and by name), the report
// reader (blocks, the text before them, the line a fault names), and
// findRedundant against its definition applied rule by rule, the order
// of rules whose sort keys are equal, and the rows of the tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "Codebook.h"
#include "NumberText.h"
#include "ReportReader.h"
#include "RuleColumns.h"
#include "RuleLineSplitter.h"
#include "RuleSelection.h"
#include "SeededRng.h"
#include "TableWriter.h"

namespace {

// ---- Codebook ----

struct CodebookCase {
  const char* what;
  // Held as std::string so that a case can be passed straight to parse; the text is a whole
  // codebook file, with its tabs and line ends spelled out.
  std::string text;
  const char* error;  // the start of the message, or null when accepted
};

const CodebookCase kCodebookCases[] = {
    {"four fields, comments and empty lines", "# c\n\n1\tA\t1\tx\n1\tA\t-2\ty z\n", nullptr},
    {"a level with a leading blank and CRLF line ends", "1\tA\t1\t x\r\n2\tB\t1\t\r\n", nullptr},
    {"the missing mark", "1\tA\t0\t?\tmissing\n", nullptr},
    {"three fields", "1\tA\t1\n", "Chyba v ciselniku na radku 1: ocekavaji se 4 nebo 5 poli"},
    {"six fields", "# c\n1\tA\t1\tx\tmissing\t\n", "Chyba v ciselniku na radku 2: ocekavaji se 4 nebo 5"},
    {"a fifth field that is no mark", "1\tA\t1\tx\tMissing\n",
     "Chyba v ciselniku na radku 1: pate pole muze byt jen missing, ne Missing"},
    {"an empty fifth field", "1\tA\t1\tx\t\n", "Chyba v ciselniku na radku 1: pate pole"},
    {"column 0", "0\tA\t1\tx\n", "Chyba v ciselniku na radku 1: neplatne cislo sloupce 0"},
    {"a column with a sign", "+1\tA\t1\tx\n", "Chyba v ciselniku na radku 1: neplatne cislo sloupce"},
    {"a code beyond 32 bits", "1\tA\t4294967296\tx\n", "Chyba v ciselniku na radku 1: neplatny kod"},
    {"a code twice", "1\tA\t1\tx\n1\tA\t1\ty\n", "Chyba v ciselniku na radku 2: kod 1 sloupce 1"},
};

TEST(Codebook, AcceptsOrNamesTheFaultyLine) {
  // A null error in the table means that parse must return true; otherwise it must return false
  // and fill in the message.
  for (const CodebookCase& c : kCodebookCases) {
    Codebook book;
    std::string error;
    bool ok = book.parse(c.text, error);
    EXPECT_EQ(ok, c.error == nullptr) << c.what << ": " << error;
    if (c.error != nullptr) {
      // The table holds just the start of a message, so the comparison is cut to that length. The
      // end of the message is outside it, which is why the closing line end is checked separately.
      EXPECT_EQ(error.compare(0, std::string(c.error).size(), c.error), 0) << c.what << ": " << error;
      EXPECT_EQ(error.back(), '\n') << c.what;
    }
  }
}

TEST(Codebook, LooksUpLevelsMarksAndColumnsByName) {
  Codebook book;
  std::string error;
  // The rows are out of column order, and columns 3 and 1 share the name Age, so the lookups can't
  // depend on the order of the file. The CRLF after "young" must not become part of the level.
  ASSERT_TRUE(book.parse("3\tAge\t1\tChild\n3\tAge\t0\t?\tmissing\n1\tAge\t1\tyoung\r\n"
                         "2\tSex\t1\tFemale\n3\tAge\t2\tAdult\n",
                         error))
      << error;
  // The two null entries differ: column 2 exists but has no code 0, while column 4 does not occur
  // at all.
  const struct {
    int column;
    int64_t code;
    const char* level;  // null: no entry
    bool missing;
  } kLookups[] = {
      {3, 1, "Child", false}, {3, 0, "?", true},   {1, 1, "young", false}, {2, 1, "Female", false},
      {3, 2, "Adult", false}, {2, 0, nullptr, false}, {4, 1, nullptr, false},
  };
  for (const auto& l : kLookups) {
    SCOPED_TRACE(std::to_string(l.column) + "/" + std::to_string(l.code));
    const Codebook::Entry* e = book.entry(l.column, l.code);
    // This has to be an ASSERT: if an unexpected entry were found, the comparison below would
    // compare a string with a null pointer.
    ASSERT_EQ(e != nullptr, l.level != nullptr);
    if (e == nullptr) continue;
    EXPECT_EQ(e->level, l.level);
    EXPECT_EQ(e->missing, l.missing);
  }
  // Age stands on three lines for column 3 and on one for column 1, yet each column number must
  // come back once, in ascending order.
  EXPECT_EQ(book.columnsNamed("Age"), (std::vector<int>{1, 3}));
  EXPECT_EQ(book.columnsNamed("Sex"), (std::vector<int>{2}));
  // Names are matched with their case.
  EXPECT_TRUE(book.columnsNamed("age").empty());
  // A second parse starts afresh.
  ASSERT_TRUE(book.parse("5\tX\t1\tx\n", error));
  EXPECT_EQ(book.entry(3, 1), nullptr);
  EXPECT_TRUE(book.columnsNamed("Age").empty());
}

// ---- ReportReader ----

const std::string kPreamble =
    "Sloupce: 1 Class, 2 Sex\nZadejte antecedent: Jestlize nic\n";  // no line starts "Jestlize "
const std::string kTwoBlocks =
    "\nJestlize Class[1] a Sex[2] potom Survived[2] \n"
    "Se spolehlivosti 97.24% a podporou 6.41%\n\t141 4\n\t570 1486\n"
    "\nJestlize Age[1] potom Survived[2] a Sex[1] \n"
    "Se spolehlivosti 100.00% a podporou 1.09%\n\t24 0\n\t687 1490\n";

bool readReport(const std::string& text, std::vector<ReportRule>& rules, std::string& error,
                RuleLineSplitter& splitter) {
  // The splitter belongs to the caller because the items of a rule carry an index into
  // splitter.names(), which is needed after the reader is gone.
  ReportReader reader(splitter, false);
  return reader.read(text, rules, error);
}

TEST(ReportReader, ReadsEveryBlockAfterTheListing) {
  std::string crlf;
  // Each "\n" becomes "\r\n", so the same two blocks must give the same cells and the same line
  // numbers with either line end.
  for (char ch : kTwoBlocks) crlf += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
  for (const std::string& text : {kTwoBlocks, kPreamble + kTwoBlocks, crlf}) {
    RuleLineSplitter splitter(nullptr);
    std::vector<ReportRule> rules;
    std::string error;
    ASSERT_TRUE(readReport(text, rules, error, splitter)) << error;
    ASSERT_EQ(rules.size(), 2u);
    // The preamble is two lines long and moves both blocks down by two. Its "Jestlize nic" stands
    // in the middle of a line and must not be taken for a rule.
    const long offset = text.compare(0, kPreamble.size(), kPreamble) == 0 ? 2 : 0;
    // Writes items as text, for example "Class=1;Sex=2;", so that one comparison covers the names,
    // the codes and their order.
    auto names = [&](const std::vector<RuleItem>& items) {
      std::string out;
      for (const RuleItem& it : items)
        out += splitter.names()[it.name] + "=" + std::to_string(it.code) + ";";
      return out;
    };
    EXPECT_EQ(rules[0].rule, 1);
    EXPECT_EQ(rules[0].line, 2 + offset);
    EXPECT_EQ(names(rules[0].ante), "Class=1;Sex=2;");
    EXPECT_EQ(names(rules[0].sukc), "Survived=2;");
    EXPECT_EQ((std::vector<int64_t>{rules[0].a, rules[0].b, rules[0].c, rules[0].d}),
              (std::vector<int64_t>{141, 4, 570, 1486}));
    EXPECT_EQ(rules[1].rule, 2);
    EXPECT_EQ(rules[1].line, 7 + offset);
    EXPECT_EQ(names(rules[1].sukc), "Survived=2;Sex=1;");
    EXPECT_EQ((std::vector<int64_t>{rules[1].a, rules[1].b, rules[1].c, rules[1].d}),
              (std::vector<int64_t>{24, 0, 687, 1490}));
  }
}

TEST(ReportReader, NamesTheLineOfTheFirstFault) {
  const struct {
    const char* what;
    std::string text;
    int line;
  } kCases[] = {
      {"percentages the cells do not give",
       kTwoBlocks.substr(0, kTwoBlocks.find("97.24")) + "97.25" +
           kTwoBlocks.substr(kTwoBlocks.find("97.24") + 5),
       4},  // the first line of cells
      {"a cell that is no number", kTwoBlocks.substr(0, kTwoBlocks.find("\t687")) + "\t687 x\n", 10},
      {"a block cut short", kTwoBlocks.substr(0, kTwoBlocks.find("\t24")), 8},
      {"no empty line between blocks", kTwoBlocks.substr(1) + "Jestlize A[1] potom B[1] \n", 10},
  };
  for (const auto& c : kCases) {
    RuleLineSplitter splitter(nullptr);
    std::vector<ReportRule> rules;
    std::string error;
    EXPECT_FALSE(readReport(c.text, rules, error, splitter)) << c.what;
    // The words before the number and the colon after it pin the whole number, so that 4 can't be
    // found in 40.
    const std::string where = "na radku " + std::to_string(c.line) + ":";
    EXPECT_NE(error.find(where), std::string::npos) << c.what << ": " << error;
  }
}

// ---- findRedundant ----

// A rule for the redundancy test: items as small numbers, and the two cells
// that give its confidence.
struct ToyRule {
  std::vector<uint64_t> ante, sukc;
  // The confidence is a / (a + b); the other two cells play no part in redundancy here.
  int64_t a, b;
};

std::vector<bool> redundantOf(const std::vector<ToyRule>& toys) {
  std::vector<RuleRow> rows(toys.size());
  RuleItemKeys keys;
  for (std::size_t i = 0; i < toys.size(); ++i) {
    rows[i].a = toys[i].a;
    rows[i].b = toys[i].b;
    // Keys are added in the order of rows, because findRedundant pairs the i-th key with rows[i].
    // The range constructors narrow the 64-bit toy items to the 32 bits that add takes.
    keys.add(std::vector<uint32_t>(toys[i].ante.begin(), toys[i].ante.end()),
             std::vector<uint32_t>(toys[i].sukc.begin(), toys[i].sukc.end()));
  }
  return findRedundant(rows, keys);
}

// The definition, rule against rule.
std::vector<bool> redundantByDefinition(const std::vector<ToyRule>& toys) {
  // std::includes needs sorted input, and items may repeat in the random rules: {2, 1, 2} has to
  // count as the set {1, 2}.
  auto sorted = [](std::vector<uint64_t> v) {
    std::sort(v.begin(), v.end());
    v.erase(std::unique(v.begin(), v.end()), v.end());
    return v;
  };
  std::vector<bool> out(toys.size(), false);
  for (std::size_t i = 0; i < toys.size(); ++i) {
    for (std::size_t j = 0; j < toys.size() && !out[i]; ++j) {
      std::vector<uint64_t> ai = sorted(toys[i].ante), aj = sorted(toys[j].ante);
      // Being strictly smaller as well as included makes it a proper subset, which also keeps a
      // rule from being compared with itself.
      bool proper = aj.size() < ai.size() && std::includes(ai.begin(), ai.end(), aj.begin(), aj.end());
      // Compares the confidences by cross-multiplying, which is exact in integers. For 1/3 against
      // 2/6 it asks whether 1 * 6 >= 2 * 3, which holds, so equal confidence makes the larger rule
      // redundant; a rounded division could decide such a tie either way.
      bool atLeast = toys[j].a * (toys[i].a + toys[i].b) >= toys[i].a * (toys[j].a + toys[j].b);
      out[i] = proper && sorted(toys[j].sukc) == sorted(toys[i].sukc) && atLeast;
    }
  }
  return out;
}

TEST(FindRedundant, KeepsOnlyRulesNoSmallerAntecedentMatches) {
  // The rule with the larger antecedent comes second in most pairs and is the one that may be
  // flagged. With 9 of 10 against 8 of 10 it is redundant; with 7 of 10 against 8 of 10 it stays,
  // since the extra item raises the confidence.
  const struct {
    const char* what;
    std::vector<ToyRule> rules;
    std::vector<bool> redundant;
  } kCases[] = {
      {"a subset with higher confidence", {{{1}, {9}, 9, 1}, {{1, 2}, {9}, 8, 2}}, {false, true}},
      {"a subset with equal confidence (exact, 1/3 against 2/6)",
       {{{1}, {9}, 1, 2}, {{1, 2}, {9}, 2, 4}}, {false, true}},
      {"a subset with lower confidence", {{{1}, {9}, 7, 3}, {{1, 2}, {9}, 8, 2}}, {false, false}},
      {"another succedent", {{{1}, {8}, 9, 1}, {{1, 2}, {9}, 8, 2}}, {false, false}},
      {"a succedent that is a subset is not the same", {{{1}, {9}, 9, 1}, {{1, 2}, {9, 7}, 8, 2}},
       {false, false}},
      {"the same antecedent is no proper subset", {{{1, 2}, {9}, 9, 1}, {{2, 1}, {9}, 8, 2}},
       {false, false}},
      {"a subset two items smaller", {{{3}, {9}, 9, 1}, {{1, 2, 3}, {9}, 5, 5}}, {false, true}},
      {"not a subset", {{{4}, {9}, 9, 1}, {{1, 2, 3}, {9}, 5, 5}}, {false, false}},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(redundantOf(c.rules), c.redundant) << c.what;
  }
}

// Random reports of small item sets, with groups small and large enough to
// take each of the two ways of searching for smaller antecedents.
TEST(FindRedundant, AgreesWithTheDefinitionOnRandomRules) {
  // The fixed seed gives the same rules on each run, so a round named in a failure can be
  // repeated.
  SeededRng rng(20261225);
  for (int round = 0; round < 300; ++round) {
    // Every third round may draw up to 80 rules, the others up to 8.
    std::vector<ToyRule> toys(rng.range(1, round % 3 == 0 ? 80 : 8));
    for (ToyRule& t : toys) {
      int k = rng.range(1, 5);
      for (int m = 0; m < k; ++m) t.ante.push_back(rng.range(1, 6));
      // Few distinct succedents keep many rules comparable, and the occasional 12 gives sets such
      // as {10} and {10, 12}, which overlap but must not be treated as equal.
      t.sukc = {static_cast<uint64_t>(rng.range(10, 11))};
      if (rng.chance(20)) t.sukc.push_back(12);
      // Small cells make equal confidences frequent. If both were 0, the cross products would be 0
      // on both sides and the comparison would hold against any rule, so a is raised to 1.
      t.a = rng.range(0, 4);
      t.b = rng.range(0, 4);
      if (t.a + t.b == 0) t.a = 1;
    }
    ASSERT_EQ(redundantOf(toys), redundantByDefinition(toys)) << "round " << round;
  }
}

// ---- the order of the selection ----

// Equal keys go to the higher confidence, then the higher support, then the
// report's order, for every key; the keys here tie in lift and conviction.
TEST(SelectRules, EqualKeysFallBackToConfidenceSupportAndReportOrder) {
  std::vector<RuleRow> rows(5);
  const double conf[] = {0.5, 0.9, 0.9, 0.9, 0.5};
  const double supp[] = {0.1, 0.1, 0.3, 0.3, 0.2};
  for (std::size_t i = 0; i < rows.size(); ++i) {
    rows[i].rule = static_cast<int64_t>(i) + 1;
    rows[i].lift = 2;
    // Infinite convictions must tie like other equal values, although their difference would be
    // NaN.
    rows[i].conviction = std::numeric_limits<double>::infinity();
    rows[i].confidence = conf[i];
    rows[i].support = supp[i];
    rows[i].log10_p_value = -3;
  }
  // Rows 2 and 3 lead with confidence 0.9 and support 0.3, in report order; row 1 has the same
  // confidence but support 0.1; rows 4 and 0 share confidence 0.5 and are split by support 0.2
  // against 0.1.
  const std::vector<std::size_t> kBest = {2, 3, 1, 4, 0};
  for (SortKey key : {SortKey::kLift, SortKey::kConviction, SortKey::kP}) {
    Selection how;
    how.sort = key;
    EXPECT_EQ(selectRules(rows, {}, how), kBest) << static_cast<int>(key);
  }
  Selection bySupport;
  bySupport.sort = SortKey::kSupport;  // 0.3, 0.3 tie in confidence too
  // Support puts row 4 (0.2) ahead of row 1 (0.1), and the tie at 0.1 goes to row 1, whose
  // confidence is 0.9 against 0.5.
  EXPECT_EQ(selectRules(rows, {}, bySupport), (std::vector<std::size_t>{2, 3, 4, 1, 0}));
  Selection asGiven;
  asGiven.sort = SortKey::kOrder;
  asGiven.top = 3;
  EXPECT_EQ(selectRules(rows, {}, asGiven), (std::vector<std::size_t>{0, 1, 2}));
}

// ---- the text table at a terminal's width ----

std::string textTable(const std::vector<RuleRow>& rows, std::size_t width) {
  char* buf = nullptr;
  std::size_t len = 0;
  std::FILE* out = open_memstream(&buf, &len);
  writeTable(out, RowVectorSource(rows), Format::kText, "t", kBaseColumns, width);
  // The buffer and its length are valid only after the stream is flushed or closed, so the close
  // must come before they are read. The buffer then belongs to the caller and is released with
  // free once the text has been copied.
  std::fclose(out);
  std::string text(buf, len);
  std::free(buf);
  return text;
}

// Antecedents wrap between items, never inside one, under their column;
// a terminal wide enough changes nothing.
TEST(TextTable, WrapsAntecedentsBetweenItems) {
  std::vector<RuleRow> rows(2);
  rows[0].rule = 1;
  rows[0].antecedent = "aaaa=1 & bbbb=2 & cccc=3";
  rows[0].succedent = "s=1";
  rows[1].rule = 2;
  rows[1].antecedent = "long-single-item=1";
  rows[1].succedent = "s=1";
  const std::string flat = textTable(rows, 0);
  EXPECT_EQ(textTable(rows, 1000), flat);
  // Three columns short of the flat table: wrapping alone makes it fit.
  const std::string narrow = textTable(rows, flat.find('\n') - 3);
  std::vector<std::string> lines;
  for (std::size_t at = 0, next; at < narrow.size(); at = next + 1) {
    next = narrow.find('\n', at);
    lines.push_back(narrow.substr(at, next - at));
  }
  ASSERT_EQ(lines.size(), 4u) << narrow;
  const std::size_t column = lines[0].find("antecedent");
  // The column is as wide as its widest item, so the long item stays whole.
  EXPECT_EQ(lines[1].substr(column, 19), "aaaa=1 & bbbb=2 &  ");
  EXPECT_EQ(lines[2], std::string(column, ' ') + "cccc=3");
  EXPECT_EQ(lines[3].substr(column, 20), "long-single-item=1  ");
  EXPECT_EQ(lines[1].substr(lines[0].find("succedent"), 3), "s=1");
}


// ---- csv and tsv rows ----

std::string delimitedTable(const std::vector<RuleRow>& rows, Format format) {
  char* buf = nullptr;
  std::size_t len = 0;
  std::FILE* out = open_memstream(&buf, &len);
  writeTable(out, RowVectorSource(rows), format, "t", kBaseColumns, 0);
  std::fclose(out);
  std::string text(buf, len);
  std::free(buf);
  return text;
}

// A row's csv or tsv line made field by field, each number on its own.
std::string plainLine(const RuleRow& row, char sep) {
  const std::vector<const RuleColumn*> cols = fullColumns(kBaseColumns);
  std::string line;
  for (std::size_t k = 0; k < cols.size(); ++k) {
    const RuleColumn* col = cols[k];
    if (k > 0) line += sep;
    switch (col->value) {
      case RuleColumn::kInt: line += std::to_string(row.*col->intField); break;
      case RuleColumn::kReal: line += shortestDouble(row.*col->realField); break;
      case RuleColumn::kFlag: line += row.*col->flagField ? '1' : '0'; break;
      case RuleColumn::kText: {
        std::string s = row.*col->textField;
        if (sep == '\t') {
          std::replace_if(s.begin(), s.end(), [](char c) { return c == '\t' || c == '\r' || c == '\n'; }, ' ');
          line += s;
        } else if (s.find_first_of(",\"\r\n") == std::string::npos) {
          line += s;
        } else {
          line += '"';
          for (char c : s) line += c == '"' ? std::string("\"\"") : std::string(1, c);
          line += '"';
        }
        break;
      }
    }
  }
  return line + '\n';
}

// Neighbouring rows share most numbers in a sorted table, and the writer
// keeps each column's text from the row before: values one ulp apart, the
// two zeros, the infinities and NaN, the extremes, long and quoted texts,
// in runs and alternating, must each come out as their own text.
TEST(DelimitedTable, EveryRowAsItsFieldsAlone) {
  const double inf = std::numeric_limits<double>::infinity();
  const double tenth = 0.1;
  const double values[] = {tenth, std::nextafter(tenth, 1.0), tenth, tenth, -0.0, 0.0, -0.0,
                           inf, inf, -inf, std::nan(""), std::nan(""), 1e-300,
                           std::numeric_limits<double>::denorm_min(),
                           std::numeric_limits<double>::max(), -1.2345678901234567e-308, 1, 1};
  const int64_t counts[] = {0, 0, 1, std::numeric_limits<int64_t>::max(), 7, 7, -3};
  const std::string texts[] = {"a=1", "a=1", "x,y=2", "q\"z=3 & \"w\"=4", "tab\there=1",
                               "cr\r\nlf=1", "", std::string(300, 'n') + "=1"};
  const std::vector<const RuleColumn*> cols = fullColumns(kBaseColumns);
  const std::size_t nv = sizeof values / sizeof values[0];
  std::vector<RuleRow> rows;
  for (std::size_t i = 0; i < 2 * nv; ++i) {
    RuleRow r;
    // Every column takes the same value in the first run; in the second the
    // columns are shifted against each other.
    for (std::size_t k = 0; k < cols.size(); ++k) {
      std::size_t shift = i < nv ? 0 : k;
      if (cols[k]->value == RuleColumn::kReal) r.*cols[k]->realField = values[(i + shift) % nv];
      if (cols[k]->value == RuleColumn::kInt) r.*cols[k]->intField = counts[(i + shift) % 7];
    }
    r.antecedent = texts[i % 8];
    r.succedent = texts[(i / 2) % 7];
    r.missing = i % 3 == 0;
    rows.push_back(r);
  }
  for (Format format : {Format::kCsv, Format::kTsv}) {
    const char sep = format == Format::kCsv ? ',' : '\t';
    std::string want;
    for (std::size_t k = 0; k < cols.size(); ++k)
      want += (k > 0 ? std::string(1, sep) : "") + cols[k]->name;
    want += '\n';
    for (const RuleRow& r : rows) want += plainLine(r, sep);
    EXPECT_EQ(delimitedTable(rows, format), want) << (format == Format::kCsv ? "csv" : "tsv");
  }
}

}  // namespace
