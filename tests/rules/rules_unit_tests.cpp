// Unit tests of vidlo-rules' classes: the Fisher test against values computed
// independently at high precision, the measures and the p-value adjustments
// against their textbook definitions evaluated in exact fractions, the
// splitting of rule lines with awkward names, and the rounded forms.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "Descriptions.h"
#include "FisherExact.h"
#include "Measures.h"
#include "NumberFormat.h"
#include "PValueAdjust.h"
#include "RuleColumns.h"
#include "RuleLineSplitter.h"

namespace {

const double kInf = std::numeric_limits<double>::infinity();
const double kNan = std::numeric_limits<double>::quiet_NaN();

// Four cells and the natural log of P[X >= a], from
// tests/rules/fisher_reference.py (mpmath at 60 digits, plain summation).
struct FisherCase {
  int64_t a, b, c, d;
  double logP;
};
const FisherCase kFisherCases[] = {
    {1, 0, 0, 0, 0.0},
    {0, 1, 1, 0, 0.0},
    {1, 1, 1, 1, -0.1823215567939546262117},
    {3, 1, 1, 3, -1.415281897993142908874},
    {4, 1, 6, 9, -1.885832025112029930048},
    {0, 5, 5, 0, 0.0},
    {5, 0, 0, 5, -5.529429087511423306730},
    {2, 3, 4, 1, -0.02409755157906050205107},
    {10, 0, 0, 10, -12.12679131460245443921},
    {7, 2, 3, 1, -0.3477241134186478292312},
    {141, 4, 570, 1486, -154.2441307315793228768},
    {24, 0, 687, 1490, -27.38655991726388614510},
    {154, 14, 1336, 697, -31.50720636070603820332},
    {1198, 1493, 557, 1278, -49.60816334658203799939},
    {557, 1278, 1198, 1493, -1.540362828999924391584e-22},
    {68, 40, 152, 332, -20.31867860845097909629},
    {94, 33, 121, 344, -50.73734971046714422756},
    {668, 46, 2103, 1709, -232.3110140136860184016},
    {0, 500, 500, 0, 0.0},
    {10, 990, 990, 10, -1.105259794072286094552e-46},
    {250, 250, 250, 250, -0.6439525099541207008026},
    {251, 249, 249, 251, -0.7448877514587872926125},
    {1, 99999, 99999, 1, -7.429830777233150489637e-45},
    {49990, 50010, 50010, 49990, -0.6209910201176209529128},
    {500, 0, 0, 500, -689.4672615678511800755},
    {1000, 0, 0, 1000, -1382.267993537480058553},
    {3000, 0, 0, 3000, -4154.307492966255559279},
    {100000, 0, 0, 100000, -138623.1072830636520692},
    {600, 400, 400, 600, -42.98365998875085904566},
    {5000, 100, 100, 5000, -6087.293466865743671338},
    {20000, 3000, 2000, 30000, -20632.29043083975178397},
    {50000000, 0, 0, 49999999, -69314707.92671562326087},
    {25010000, 24990000, 24990000, 25010000, -10.35925659540265145866},
    {25000000, 25000000, 25000000, 24999999, -0.6929078438368182957484},
    {24995000, 25005000, 25005000, 24995000, -0.02300186175091583990212},
    {1000, 999000, 9000, 98991000, -1449.427344192272203375},
    {200, 99999700, 50, 50, 0.0},
    {3, 99999990, 4, 3, -5.292000352800008694000e-36},
    {60000, 40000, 9940000, 90000000, -75235.71098409198131962},
    {10, 1000, 1000, 99998000, -61.05558862674319605663},
    {12000, 8000, 38000000, 61980000, -1977.863182581924354481},
};

TEST(FisherExact, AgreesWithHighPrecisionReference) {
  FisherExact fisher;
  double worst = 0;
  for (const FisherCase& c : kFisherCases) {
    double got = fisher.logUpperTail(c.a, c.b, c.c, c.d);
    // An absolute error of 1e-9 in log p is a relative error of 1e-9 in p,
    // also where p itself is far below the smallest double.
    EXPECT_NEAR(got, c.logP, 1e-9) << c.a << " " << c.b << " " << c.c << " " << c.d;
    worst = std::max(worst, std::fabs(got - c.logP));
    // Near 1 the log is -(1 - p): its relative accuracy shows that 1 - p was
    // not formed by cancellation. (Below 1e-40 the reference itself, at 60
    // digits summed upwards, no longer resolves 1 - p.)
    if (c.logP < -1e-40 && c.logP > -1e-3) {
      EXPECT_NEAR(got / c.logP, 1.0, 1e-9) << c.a << " " << c.b << " " << c.c << " " << c.d;
    }
  }
  std::printf("largest error of log p: %.3g\n", worst);
}

TEST(FisherExact, ProbabilitiesOfAllTablesWithGivenMarginsSumToOne) {
  struct Margins {
    int64_t r, k, n;
  } margins[] = {{3, 4, 10}, {145, 711, 2201}, {5000, 7000, 100000}, {40000000, 30000000, 99999999}};
  for (const Margins& m : margins) {
    // Beyond 20000 tables from the mode (9 standard deviations in the
    // largest case) the terms no longer count.
    int64_t mode = (m.r + 1) * (m.k + 1) / (m.n + 2);
    int64_t lo = std::max<int64_t>({0, m.r + m.k - m.n, mode - 20000});
    int64_t hi = std::min({m.r, m.k, mode + 20000});
    long double sum = 0;
    for (int64_t x = lo; x <= hi; ++x) {
      double l = FisherExact::logProbability(x, m.r, m.k, m.n);
      if (l > -800) sum += std::exp(static_cast<long double>(l));
    }
    EXPECT_NEAR(static_cast<double>(sum), 1.0, 1e-11) << m.r << " " << m.k << " " << m.n;
  }
}

TEST(FisherExact, TailsAreMonotoneAndOneAtTheBottom) {
  FisherExact fisher;
  // r = 1000, k = 1000, n = 3000: a from its least value to its greatest.
  double last = 0;
  for (int64_t a = 0; a <= 1000; ++a) {
    double l = fisher.logUpperTail(a, 1000 - a, 1000 - a, 1000 + a);
    if (a == 0) {
      EXPECT_EQ(l, 0.0);
    }
    EXPECT_LE(l, last) << a;
    last = l;
  }
  // Degenerate margins: every row in the antecedent, or no succedent row.
  EXPECT_EQ(fisher.logUpperTail(10, 0, 0, 0), 0.0);
  EXPECT_EQ(fisher.logUpperTail(0, 10, 0, 5), 0.0);
}

// Measures from the four cells, and the values of their definitions in
// probabilities evaluated in exact fractions (Python's fractions module):
// lift, leverage, conviction, odds ratio, Zhang, Jaccard, certainty factor,
// Kulczynski.
struct MeasureCase {
  int64_t a, b, c, d;
  double want[8];
};
const MeasureCase kMeasureCases[] = {
    {141, 4, 570, 1486, {3.010242979775935, 0.04278052126568383, 24.539981826442528, 91.89736842105263, 0.7148977564367911, 0.1972027972027972, 0.9592501735709327, 0.585363014695184}},
    {24, 0, 687, 1490, {3.0956399437412094, 0.007381717574577331, kInf, kInf, 0.6844281120808452, 0.03375527426160337, 1.0, 0.5168776371308017}},
    {2, 2, 34, 22, {0.8333333333333334, -0.006666666666666667, 0.8, 0.6470588235294118, -0.17647058823529413, 0.05263157894736842, -0.16666666666666666, 0.2777777777777778}},
    {0, 5, 3, 12, {0.0, -0.0375, 0.85, 0.0, -1.0, 0.0, -1.0, 0.0}},
    {7, 3, 0, 0, {1.0, 0.0, 1.0, kNan, 0.0, 0.7, 0.0, 0.85}},
    {5, 5, 5, 5, {1.0, 0.0, 1.0, 1.0, 0.0, 0.3333333333333333, 0.0, 0.5}},
    {26, 21, 10, 3, {0.9219858156028369, -0.03666666666666667, 0.8952380952380953, 0.37142857142857144, -0.28085106382978725, 0.45614035087719296, -0.07801418439716312, 0.6377068557919622}},
};

TEST(Measures, AgreeWithTheirDefinitions) {
  const char* names[] = {"lift", "leverage", "conviction", "odds_ratio",
                         "zhang", "jaccard", "certainty", "kulczynski"};
  for (const MeasureCase& c : kMeasureCases) {
    RuleRow row;
    row.a = c.a;
    row.b = c.b;
    row.c = c.c;
    row.d = c.d;
    computeMeasures(row);
    double got[8] = {row.lift, row.leverage, row.conviction, row.odds_ratio,
                     row.zhang, row.jaccard, row.certainty, row.kulczynski};
    for (int k = 0; k < 8; ++k) {
      std::string where = std::string(names[k]) + " of " + std::to_string(c.a) + " " +
                          std::to_string(c.b) + " " + std::to_string(c.c) + " " +
                          std::to_string(c.d);
      if (std::isnan(c.want[k]))
        EXPECT_TRUE(std::isnan(got[k])) << where;
      else if (std::isinf(c.want[k]))
        EXPECT_EQ(got[k], c.want[k]) << where;
      else
        EXPECT_NEAR(got[k], c.want[k], 1e-15 * std::max(1.0, std::fabs(c.want[k]))) << where;
    }
    int64_t n = c.a + c.b + c.c + c.d;
    EXPECT_EQ(row.n, n);
    EXPECT_DOUBLE_EQ(row.support, static_cast<double>(c.a) / n);
    EXPECT_DOUBLE_EQ(row.confidence, static_cast<double>(c.a) / (c.a + c.b));
    EXPECT_DOUBLE_EQ(row.antecedent_support, static_cast<double>(c.a + c.b) / n);
    EXPECT_DOUBLE_EQ(row.succedent_support, static_cast<double>(c.a + c.c) / n);
  }
}

TEST(Measures, LargestTablesDoNotOverflow) {
  RuleRow row;
  row.a = 1000000000;
  row.b = 1;
  row.c = 1;
  row.d = 1147483645;  // n = 2^31 - 1
  computeMeasures(row);
  EXPECT_GT(row.leverage, 0.2);
  EXPECT_GT(row.odds_ratio, 1e18);
  EXPECT_NEAR(row.zhang, 1.0, 1e-8);
}

// p values (0.01, 0.04, 0.03, 0.005, 0.5, 0.04) and their adjustments by the
// definitions (step-down Holm, step-up Benjamini-Hochberg), computed apart.
TEST(PValueAdjust, MatchesTheDefinitions) {
  std::vector<double> p = {0.01, 0.04, 0.03, 0.005, 0.5, 0.04};
  std::vector<double> logP;
  for (double v : p) logP.push_back(std::log(v));
  struct {
    Adjustment method;
    std::vector<double> want;
  } cases[] = {
      {Adjustment::kNone, p},
      {Adjustment::kBonferroni, {0.06, 0.24, 0.18, 0.03, 1, 0.24}},
      {Adjustment::kHolm, {0.05, 0.12, 0.12, 0.03, 0.5, 0.12}},
      {Adjustment::kBh, {0.03, 0.048, 0.048, 0.03, 0.5, 0.048}},
  };
  for (const auto& c : cases) {
    std::vector<double> got = adjustLogP(logP, c.method);
    ASSERT_EQ(got.size(), c.want.size());
    for (std::size_t i = 0; i < got.size(); ++i)
      EXPECT_NEAR(std::exp(got[i]), c.want[i], 1e-14) << static_cast<int>(c.method) << " " << i;
  }
  EXPECT_TRUE(adjustLogP({}, Adjustment::kHolm).empty());
}

TEST(PValueAdjust, KeepsTailsBelowTheSmallestDouble) {
  // ln p of -2000 and -1000 (p about 1e-869 and 1e-435) and 0.5.
  std::vector<double> logP = {-1000, -2000, std::log(0.5)};
  std::vector<double> holm = adjustLogP(logP, Adjustment::kHolm);
  EXPECT_NEAR(holm[1], -2000 + std::log(3.0), 1e-9);
  EXPECT_NEAR(holm[0], -1000 + std::log(2.0), 1e-9);
  EXPECT_NEAR(holm[2], std::log(0.5), 1e-15);
  std::vector<double> bh = adjustLogP(logP, Adjustment::kBh);
  EXPECT_NEAR(bh[1], -2000 + std::log(3.0), 1e-9);
  EXPECT_NEAR(bh[0], -1000 + std::log(1.5), 1e-9);
  EXPECT_NEAR(bh[2], std::log(0.5), 1e-15);
}

// Splitting rule lines: names from a description file may hold " a ",
// " potom " and brackets; without one, names end at the first "[CODE] ".
struct SplitCase {
  std::vector<std::string> descriptions;  // empty: none given
  std::string body;
  RuleLineSplitter::Result result;
  std::string want;  // "NAME=CODE,...|NAME=CODE,..." on success
};
const SplitCase kSplitCases[] = {
    {{}, "1[2] a 3[0] potom 4[1] ", RuleLineSplitter::kOk, "1=2,3=0|4=1"},
    {{}, "Class[-5] potom Survived[2] a Sex[1] ", RuleLineSplitter::kOk, "Class=-5|Survived=2,Sex=1"},
    {{}, "outlook a sky[1] a potom humidity[1] potom play[2] ", RuleLineSplitter::kOk,
     "outlook a sky=1,potom humidity=1|play=2"},
    {{}, "temperature [C][3] potom play[1] ", RuleLineSplitter::kAmbiguous, ""},
    {{}, "x [1] potom y[1] ", RuleLineSplitter::kAmbiguous, ""},
    {{}, "x[1] y[2] potom z[1] ", RuleLineSplitter::kNoMatch, ""},
    {{}, "x[1] potom ", RuleLineSplitter::kNoMatch, ""},
    {{}, "x[1] a y[2] ", RuleLineSplitter::kNoMatch, ""},
    {{}, "x[99999999999] potom y[1] ", RuleLineSplitter::kAmbiguous, ""},  // not a code
    {{}, "x[1] potom y[1]", RuleLineSplitter::kNoMatch, ""},
    {{"temperature [C]", "play"}, "temperature [C][3] potom play[1] ", RuleLineSplitter::kOk,
     "temperature [C]=3|play=1"},
    {{"a", "potom", "a potom a"}, "a potom a[1] potom potom[2] ", RuleLineSplitter::kOk,
     "a potom a=1|potom=2"},
    {{"x", "x[1] a x", "y"}, "x[1] a x[2] potom y[3] ", RuleLineSplitter::kAmbiguous, ""},
    {{"x", "y"}, "x[1] a z[2] potom y[3] ", RuleLineSplitter::kNoMatch, ""},
    {{"Class", "Sex"}, "Class[1] potom Sex[2] a Class[3] ", RuleLineSplitter::kOk,
     "Class=1|Sex=2,Class=3"},
    {{"x", "y", "x"}, "x[1] potom y[2] ", RuleLineSplitter::kSharedName, ""},
    {{"x", "y", "x"}, "y[1] potom y[2] ", RuleLineSplitter::kOk, "y=1|y=2"},
};

TEST(RuleLineSplitter, SplitsOrRefusesEachLine) {
  for (const SplitCase& c : kSplitCases) {
    Descriptions descriptions;
    std::string text, error;
    for (const std::string& d : c.descriptions) text += d + "\n";
    if (!c.descriptions.empty()) {
      ASSERT_TRUE(descriptions.parse(text, error));
    }
    RuleLineSplitter splitter(c.descriptions.empty() ? nullptr : &descriptions);
    std::vector<RuleItem> ante, sukc;
    RuleLineSplitter::Result result = splitter.split(c.body, ante, sukc);
    EXPECT_EQ(result, c.result) << c.body;
    if (result != RuleLineSplitter::kOk) continue;
    auto join = [&](const std::vector<RuleItem>& items) {
      std::string out;
      for (const RuleItem& item : items)
        out += (out.empty() ? "" : ",") + splitter.names()[item.name] + "=" +
               std::to_string(item.code);
      return out;
    };
    EXPECT_EQ(join(ante) + "|" + join(sukc), c.want) << c.body;
  }
}

// A line of tens of thousands of items is read without recursion per item
// and in time linear in its length, with many names of one first byte.
TEST(RuleLineSplitter, LongLinesAndManyNames) {
  std::string text;
  for (int k = 0; k < 20000; ++k) text += "x" + std::to_string(k) + "\n";
  Descriptions descriptions;
  std::string error;
  ASSERT_TRUE(descriptions.parse(text, error));
  RuleLineSplitter splitter(&descriptions);
  std::string body;
  const int kItems = 60000;
  for (int k = 0; k < kItems - 1; ++k) body += "x" + std::to_string(k % 20000) + "[1] a ";
  body.replace(body.size() - 2, 2, "potom x7[2] ");
  std::vector<RuleItem> ante, sukc;
  ASSERT_EQ(splitter.split(body, ante, sukc), RuleLineSplitter::kOk);
  ASSERT_EQ(ante.size(), static_cast<std::size_t>(kItems - 1));
  ASSERT_EQ(sukc.size(), 1u);
  EXPECT_EQ(splitter.names()[ante[12345].name], "x12345");
  EXPECT_EQ(ante[12345].column, 12346);
  EXPECT_EQ(sukc[0].code, 2);
  body.pop_back();  // no blank after the last code: no reading
  EXPECT_EQ(splitter.split(body, ante, sukc), RuleLineSplitter::kNoMatch);
}

TEST(RuleLineSplitter, ColumnNumbersComeFromDescriptionLinesOrNumericNames) {
  Descriptions descriptions;
  std::string error;
  ASSERT_TRUE(descriptions.parse("A\r\n\nB\n", error));  // an empty line names nothing
  RuleLineSplitter withDesc(&descriptions);
  std::vector<RuleItem> ante, sukc;
  ASSERT_EQ(withDesc.split("B[1] potom A[2] ", ante, sukc), RuleLineSplitter::kOk);
  EXPECT_EQ(ante[0].column, 3);
  EXPECT_EQ(sukc[0].column, 1);
  RuleLineSplitter free(nullptr);
  ASSERT_EQ(free.split("12[1] potom 07[2] ", ante, sukc), RuleLineSplitter::kOk);
  EXPECT_EQ(ante[0].column, 12);
  EXPECT_EQ(sukc[0].column, 0);  // "07" is a name, not a column number
}

TEST(NumberFormat, RoundedForms) {
  EXPECT_EQ(roundedNumber(-0.00001, 4), "0.0000");
  EXPECT_EQ(roundedNumber(kInf, 3), "inf");
  struct {
    double log10p;
    const char* want;
  } p[] = {{0, "1"}, {std::log10(0.5), "0.5000"}, {-3, "0.0010"},
           {std::log10(3.1234e-45), "3.12e-45"}, {-400, "1.00e-400"},
           {std::log10(9.9996e-5), "1.00e-04"}, {-12345.5, "3.16e-12346"}};
  for (const auto& c : p) EXPECT_EQ(roundedP(c.log10p), c.want) << c.log10p;
}

// What the formats assume of the table of columns: unique names, every
// column for reading also in the full formats and in the page's data (the
// page's script finds a column's values by its name there), a p value
// rounded from its log, and each column's field set for its kind of value.
TEST(RuleColumns, FitWhatTheFormatsAssume) {
  const unsigned kAllGroups = ~0u;
  std::vector<std::string> names;
  for (const RuleColumn* col : fullColumns(kAllGroups)) {
    SCOPED_TRACE(col->name);
    EXPECT_EQ(std::count(names.begin(), names.end(), col->name), 0);
    names.push_back(col->name);
    EXPECT_EQ(col->value == RuleColumn::kInt, col->intField != nullptr);
    EXPECT_EQ(col->value == RuleColumn::kText, col->textField != nullptr);
    EXPECT_EQ(col->value == RuleColumn::kReal, col->realField != nullptr);
    EXPECT_EQ(col->reading == RuleColumn::kP, col->logField != nullptr);
    if (col->value != RuleColumn::kReal) {
      EXPECT_TRUE(col->reading == RuleColumn::kAsIs || col->reading == RuleColumn::kHidden);
    }
  }
  std::vector<const RuleColumn*> data = pageDataColumns(kAllGroups);
  for (const RuleColumn* col : readingColumns(kAllGroups)) {
    SCOPED_TRACE(col->name);
    EXPECT_NE(std::find(data.begin(), data.end(), col), data.end());
  }
  // The tooltip and the plot of the page read these by name.
  for (const char* name : {"rule", "antecedent", "succedent", "a", "b", "c", "d", "support",
                           "confidence", "lift", "conviction", "p_value", "p_adjusted"}) {
    EXPECT_EQ(std::count_if(data.begin(), data.end(),
                            [&](const RuleColumn* c) { return std::string(c->name) == name; }),
              1)
        << name;
  }
}

// The rounded forms of one row, column by column.
TEST(RuleColumns, ReadingTextRoundsByTheColumnsForm) {
  RuleRow r;
  r.rule = 7;
  r.antecedent = "x=1";
  r.a = 12;
  r.support = 0.123456;
  r.lift = 2.71828;
  r.conviction = kInf;
  r.log10_p_value = -45.5;
  const struct {
    const char* column;
    const char* text;
    const char* pageKind;
  } kCases[] = {
      {"rule", "7", "int"},        {"antecedent", "x=1", "text"}, {"a", "12", "int"},
      {"support", "0.1235", "pct"}, {"lift", "2.718", "fix3"},    {"conviction", "inf", "fix3"},
      {"p_value", "3.16e-46", "p"},
  };
  std::vector<const RuleColumn*> cols = readingColumns(kBaseColumns);
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.column);
    auto it = std::find_if(cols.begin(), cols.end(),
                           [&](const RuleColumn* col) { return std::string(col->name) == c.column; });
    ASSERT_NE(it, cols.end());
    EXPECT_EQ((*it)->readingText(r), c.text);
    EXPECT_STREQ((*it)->pageKind(), c.pageKind);
  }
}

}  // namespace
