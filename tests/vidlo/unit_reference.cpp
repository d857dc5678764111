// The search against a literal one: random small tables, random column lists
// and thresholds, and the report of vidlo's real code path (runSearch on a file,
// the dialogue fed with the answers) compared byte for byte with
// the report of a plain implementation of the search written here: every
// subset pair in the generators' order with their discards, every four-fold
// table counted row by row over all cells, both measures in single
// precision, a threshold met when the float measure reaches it or the exact
// measure equals the typed percentage / 100, and "%3.2f" by snprintf.
//
// The shapes are chosen to reach each way the search takes: few categories
// and many rows (rows collapsed densely), many categories (rows collapsed by
// hashing, antecedent cells sorted by radix), both thresholds 0 (every table
// of an occurring cell is written), and thresholds that equal a measure
// exactly.
//
// Subsets of more than 2^31 - 1 cells are beyond counting every table, so
// the wide shapes are compared with a plain model instead: each row's cell
// indices as 128-bit numbers, the tables with a > 0 counted from the pairs
// that occur, the others known from the thresholds (a = 0 passes a test
// only at a threshold of 0). The model is checked against the literal
// search on small tables first.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "Common.h"
#include "Exit.h"
#include "Files.h"
#include "Run.h"
#include "SeededRng.h"
#include "TUI.h"
#include "TestSupport.h"

namespace {

// ---------------------------------------------------------------------------
// The literal search.

struct Task {
  std::vector<std::vector<int>> raw;  // rows of file values
  std::vector<int> ante, sukc;        // 0-based, in the order typed
  std::string confToken, suppToken;   // the percentages as typed
  int showTables = 0;
  std::vector<std::string> desc;      // empty: no description file
};

struct Frac {
  long long num, den;  // den 0: equals nothing
};

long long gcdLL(long long a, long long b) {
  while (b != 0) {
    long long t = a % b;
    a = b;
    b = t;
  }
  return a;
}

// The typed decimal divided by 100, in lowest terms.
Frac typedFraction(const std::string& token) {
  long long num = 0, den = 100;
  bool dot = false;
  for (char c : token) {
    if (c == '.') {
      dot = true;
      continue;
    }
    num = num * 10 + (c - '0');
    if (dot) den *= 10;
  }
  long long g = gcdLL(num, den);
  if (g == 0) g = 1;
  return Frac{num / g, den / g};
}

bool equalsExactly(long long x, long long total, Frac f) {
  return f.den > 0 && total > 0 && x * f.den == f.num * total;
}

// The subsets in the generator's order, found another way: every non-empty
// subset as a bit mask, sorted by size and then by its ascending list of
// positions, skipping those that contain a discarded one. comb holds the
// current subset in combination form (positions in decreasing order, then
// -1), as the search maps it onto the column lists.
struct ReferenceComb {
  int n;
  std::vector<unsigned> order;  // every subset, in the order handed out
  std::size_t pos = 0;
  unsigned current = 0;
  std::vector<unsigned> discarded;
  std::vector<int> comb;

  static std::vector<int> positions(unsigned mask) {
    std::vector<int> list;
    for (int p = 0; p < 32; ++p)
      if (mask >> p & 1u) list.push_back(p);
    return list;
  }

  explicit ReferenceComb(int n) : n(n), comb(n, -1) {
    for (unsigned m = 1; m < (1u << n); ++m) order.push_back(m);
    std::sort(order.begin(), order.end(), [](unsigned x, unsigned y) {
      std::vector<int> a = positions(x), b = positions(y);
      if (a.size() != b.size()) return a.size() < b.size();
      return a < b;
    });
  }
  bool next() {
    while (pos < order.size()) {
      unsigned m = order[pos++];
      bool skipped = false;
      for (unsigned d : discarded) skipped |= (d & m) == d;
      if (skipped) continue;
      current = m;
      std::vector<int> list = positions(m);
      std::fill(comb.begin(), comb.end(), -1);
      for (std::size_t i = 0; i < list.size(); ++i) comb[i] = list[list.size() - 1 - i];
      return true;
    }
    return false;
  }
  void discard() { discarded.push_back(current); }
  void reset() {
    pos = 0;
    current = 0;
    discarded.clear();
    std::fill(comb.begin(), comb.end(), -1);
  }
};

using Wide = unsigned __int128;

// What both models take from a task, and their report: each column's lowest
// category and its number of categories, the thresholds in single precision
// and exact, and the rules written as the report writes them.
struct ReferenceModel {
  explicit ReferenceModel(const Task& task)
      : task(task),
        cols(static_cast<int>(task.raw[0].size())),
        minKat(cols, INT32_MAX),
        maxKat(cols, INT32_MIN),
        minConfidence(std::strtof(task.confToken.c_str(), nullptr) / 100.0f),
        minSupport(std::strtof(task.suppToken.c_str(), nullptr) / 100.0f),
        confExact(typedFraction(task.confToken)),
        suppExact(typedFraction(task.suppToken)) {
    for (const auto& r : task.raw)
      for (int j = 0; j < cols; ++j) {
        minKat[j] = std::min(minKat[j], r[j]);
        maxKat[j] = std::max(maxKat[j], r[j]);
      }
    for (int j = 0; j < cols; ++j) maxKat[j] = maxKat[j] - minKat[j] + 1;
  }

  // The rule of antecedent cell i of curAnte and succedent cell j of curSukc.
  void rule(Wide i, const std::vector<int>& curAnte, Wide j, const std::vector<int>& curSukc,
            FourCellsTable t, float conf, float supp) {
    out += "\nJestlize ";
    items(i, curAnte);
    out += "potom ";
    items(j, curSukc);
    std::snprintf(buf, sizeof buf, "\nSe spolehlivosti %3.2f%% a podporou %3.2f%%\n",
                  static_cast<double>(conf) * 100, static_cast<double>(supp) * 100);
    out += buf;
    if (task.showTables == 1) {
      std::snprintf(buf, sizeof buf, "\t%d %d\n\t%d %d\n", t.a, t.b, t.c, t.d);
      out += buf;
    }
  }

  const Task& task;
  int cols;
  std::vector<int> minKat, maxKat;
  float minConfidence, minSupport;
  Frac confExact, suppExact;
  std::string out;

 private:
  // The items of cell index of the columns in list, last column first.
  void items(Wide index, const std::vector<int>& list) {
    int n = static_cast<int>(list.size());
    std::vector<int> value(n);
    for (int k = n - 1; k >= 1; --k) {
      value[k] = static_cast<int>(index % static_cast<Wide>(maxKat[list[k]])) + minKat[list[k]];
      index /= static_cast<Wide>(maxKat[list[k]]);
    }
    value[0] = static_cast<int>(index) + minKat[list[0]];
    for (int k = n - 1; k >= 0; --k) {
      if (k != n - 1) out += "a ";
      if (!task.desc.empty())
        std::snprintf(buf, sizeof buf, "%s[%d] ", task.desc[list[k]].c_str(), value[k]);
      else
        std::snprintf(buf, sizeof buf, "%d[%d] ", list[k] + 1, value[k]);
      out += buf;
    }
  }
  char buf[128];
};

std::string literalReport(const Task& task) {
  ReferenceModel model(task);
  const std::vector<int>& minKat = model.minKat;
  const std::vector<int>& maxKat = model.maxKat;
  const int cols = model.cols;
  std::vector<std::vector<int>> data = task.raw;
  for (auto& r : data)
    for (int j = 0; j < cols; ++j) r[j] -= minKat[j];
  const float minConfidence = model.minConfidence, minSupport = model.minSupport;
  const Frac confExact = model.confExact, suppExact = model.suppExact;

  int na = static_cast<int>(task.ante.size()), ns = static_cast<int>(task.sukc.size());
  ReferenceComb anteComb(na), sukcComb(ns);
  long pairs = 0;
  while (anteComb.next()) {
    std::vector<int> curAnte;
    for (int i = 0; i < na && anteComb.comb[i] != -1; ++i) curAnte.push_back(task.ante[anteComb.comb[i]]);
    for (;;) {
      if (!sukcComb.next()) {
        sukcComb.reset();
        break;
      }
      std::vector<int> curSukc;
      for (int i = 0; i < ns && sukcComb.comb[i] != -1; ++i) curSukc.push_back(task.sukc[sukcComb.comb[i]]);

      int anteCells = 1, sukcCells = 1;
      for (int c : curAnte) anteCells *= maxKat[c];
      for (int c : curSukc) sukcCells *= maxKat[c];
      std::vector<FourCellsTable> tables(static_cast<std::size_t>(anteCells) * sukcCells,
                                         FourCellsTable{0, 0, 0, 0});
      for (const auto& r : data) {
        int p = r[curAnte[0]];
        for (std::size_t k = 1; k < curAnte.size(); ++k) p = p * maxKat[curAnte[k]] + r[curAnte[k]];
        int q = r[curSukc[0]];
        for (std::size_t k = 1; k < curSukc.size(); ++k) q = q * maxKat[curSukc[k]] + r[curSukc[k]];
        for (int i = 0; i < anteCells; ++i)
          for (int j = 0; j < sukcCells; ++j) {
            FourCellsTable& t = tables[static_cast<std::size_t>(i) * sukcCells + j];
            if (i == p && j == q)
              ++t.a;
            else if (i == p)
              ++t.b;
            else if (j == q)
              ++t.c;
            else
              ++t.d;
          }
      }

      int supportCount = 0, confidenceCount = 0;
      for (int i = 0; i < anteCells; ++i)
        for (int j = 0; j < sukcCells; ++j) {
          FourCellsTable t = tables[static_cast<std::size_t>(i) * sukcCells + j];
          float conf = (t.a == 0 && t.b == 0)
                           ? -1.0f
                           : static_cast<float>(static_cast<double>(t.a) / (t.a + t.b));
          int total = t.a + t.b + t.c + t.d;
          float supp = static_cast<float>(static_cast<double>(t.a) / total);
          bool failed = false;
          if (conf >= minConfidence || equalsExactly(t.a, t.a + t.b, confExact))
            ++confidenceCount;
          else
            failed = true;
          if (supp >= minSupport || equalsExactly(t.a, total, suppExact))
            ++supportCount;
          else
            failed = true;
          if (failed) continue;
          model.rule(static_cast<Wide>(i), curAnte, static_cast<Wide>(j), curSukc, t, conf, supp);
        }
      if (supportCount == 0) anteComb.discard();
      if (confidenceCount == 0) sukcComb.discard();
      ++pairs;
    }
  }
  // The discards show in the pairs run more often than in the report.
  return model.out + "<pairs " + std::to_string(pairs) + ">";
}

// ---------------------------------------------------------------------------
// The plain model, for subsets of any width.

std::string plainReport(const Task& task) {
  ReferenceModel model(task);
  const std::vector<int>& minKat = model.minKat;
  const std::vector<int>& maxKat = model.maxKat;
  int rows = static_cast<int>(task.raw.size());
  const float minConfidence = model.minConfidence, minSupport = model.minSupport;
  const Frac confExact = model.confExact, suppExact = model.suppExact;
  // A table with a = 0 passes a test only where its threshold is 0.
  bool zeroConf = minConfidence <= 0 || equalsExactly(0, 1, confExact);
  bool zeroSupp = minSupport <= 0 || equalsExactly(0, 1, suppExact);

  auto cellIndex = [&](const std::vector<int>& row, const std::vector<int>& list) {
    Wide x = static_cast<Wide>(row[list[0]] - minKat[list[0]]);
    for (std::size_t k = 1; k < list.size(); ++k)
      x = x * static_cast<Wide>(maxKat[list[k]]) + static_cast<Wide>(row[list[k]] - minKat[list[k]]);
    return x;
  };
  auto cellsOf = [&](const std::vector<int>& list) {
    Wide cells = 1;
    for (int c : list) cells *= static_cast<Wide>(maxKat[c]);
    return cells;
  };
  const Wide kLimit = static_cast<Wide>(INT64_MAX);
  int na = static_cast<int>(task.ante.size()), ns = static_cast<int>(task.sukc.size());
  ReferenceComb anteComb(na), sukcComb(ns);
  long pairs = 0;
  while (anteComb.next()) {
    std::vector<int> curAnte;
    for (int i = 0; i < na && anteComb.comb[i] != -1; ++i) curAnte.push_back(task.ante[anteComb.comb[i]]);
    if (cellsOf(curAnte) > kLimit) return "<fatal -1>";
    for (;;) {
      if (!sukcComb.next()) {
        sukcComb.reset();
        break;
      }
      std::vector<int> curSukc;
      for (int i = 0; i < ns && sukcComb.comb[i] != -1; ++i) curSukc.push_back(task.sukc[sukcComb.comb[i]]);
      Wide sukcCells = cellsOf(curSukc);
      if (sukcCells > kLimit) return "<fatal -1>";
      std::map<Wide, int> anteWeight, sukcWeight;
      std::map<std::pair<Wide, Wide>, int> joint;
      for (const auto& r : task.raw) {
        Wide p = cellIndex(r, curAnte), q = cellIndex(r, curSukc);
        ++anteWeight[p];
        ++sukcWeight[q];
        ++joint[{p, q}];
      }
      auto table = [&](Wide i, Wide j, int a) {
        int n = anteWeight[i], m = sukcWeight.count(j) != 0 ? sukcWeight[j] : 0;
        return FourCellsTable{a, n - a, m - a, rows - n - m + a};
      };
      bool supportReached = zeroSupp, confidenceReached = zeroConf;
      if (zeroConf && zeroSupp) {
        // Every table of an occurring antecedent cell is a rule.
        for (const auto& ai : anteWeight)
          for (Wide j = 0; j < sukcCells; ++j) {
            auto it = joint.find({ai.first, j});
            FourCellsTable t = table(ai.first, j, it == joint.end() ? 0 : it->second);
            model.rule(ai.first, curAnte, j, curSukc, t,
                 static_cast<float>(static_cast<double>(t.a) / (t.a + t.b)),
                 static_cast<float>(static_cast<double>(t.a) / rows));
          }
      } else {
        for (const auto& pq : joint) {
          FourCellsTable t = table(pq.first.first, pq.first.second, pq.second);
          float conf = static_cast<float>(static_cast<double>(t.a) / (t.a + t.b));
          float supp = static_cast<float>(static_cast<double>(t.a) / rows);
          bool c = conf >= minConfidence || equalsExactly(t.a, t.a + t.b, confExact);
          bool s = supp >= minSupport || equalsExactly(t.a, rows, suppExact);
          confidenceReached |= c;
          supportReached |= s;
          if (c && s) model.rule(pq.first.first, curAnte, pq.first.second, curSukc, t, conf, supp);
        }
      }
      if (!supportReached) anteComb.discard();
      if (!confidenceReached) sukcComb.discard();
      ++pairs;
    }
  }
  return model.out + "<pairs " + std::to_string(pairs) + ">";
}

// ---------------------------------------------------------------------------
// The program's path.

struct FatalEnd : std::runtime_error {
  explicit FatalEnd(int status) : std::runtime_error("fatal " + std::to_string(status)) {}
};
void throwOnFatal(int status) { throw FatalEnd(status); }

std::string joinCols(const std::vector<int>& list) {
  std::string s;
  for (int c : list) s += std::to_string(c + 1) + " ";
  return s;
}

// Runs the search the way main does: the dialogue answers the questions from
// a file, the thresholds are the typed percentages / 100 in single precision
// plus their exact values.
std::string programReport(const Task& task) {
  std::string file = "reference test\n" + std::to_string(task.raw.size()) + " " +
                     std::to_string(task.raw[0].size()) + "\n";
  for (const auto& r : task.raw) {
    for (int v : r) file += std::to_string(v) + " ";
    file += "\n";
  }
  ScratchDir dir;
  std::string dataPath = dir / "d.dat";
  dir.write("d.dat", file);
  std::string answers = joinCols(task.ante) + "\n" + joinCols(task.sukc) + "\n" + task.confToken +
                        "\n" + task.suppToken + "\n";
  std::string answersPath = dir / "answers";
  dir.write("answers", answers);
  std::string descPath;
  if (!task.desc.empty()) {
    std::string d;
    for (const auto& line : task.desc) d += line + "\n";
    descPath = dir / "d.desc";
    dir.write("d.desc", d);
  }

  char* report = nullptr;
  std::size_t reportSize = 0;
  FILE* out = open_memstream(&report, &reportSize);
  int answersFd = open(answersPath.c_str(), O_RDONLY);
  // The questions of the dialogue go to standard output; keep them out of
  // the test log.
  std::fflush(stdout);
  int savedStdout = dup(1);
  int devNull = open("/dev/null", O_WRONLY);
  dup2(devNull, 1);
  close(devNull);
  setConsoleInput(answersFd);
  setFatalHook(throwOnFatal);
  std::string failure;
  long pairs = 0;
  try {
    TUI tui;
    RunSetup setup;
    setup.dataPath = &dataPath[0];
    setup.descPath = descPath.empty() ? nullptr : &descPath[0];
    setup.out = out;
    setup.showTables = task.showTables;
    setup.dialogue = &tui;
    pairs = runSearch(setup);
  } catch (const FatalEnd& e) {
    failure = e.what();
  }
  setFatalHook(nullptr);
  setConsoleInput(0);
  std::fflush(stdout);
  dup2(savedStdout, 1);
  close(savedStdout);
  close(answersFd);
  std::fclose(out);
  std::string result(report, reportSize);
  std::free(report);
  if (!failure.empty()) return "<" + failure + ">";
  return result + "<pairs " + std::to_string(pairs) + ">";
}

// ---------------------------------------------------------------------------
// Random tasks.

using Rng = SeededRng;

// A percentage as a user types it. Some equal a measure of the table
// exactly: k / rows for the support, or a fraction with a small denominator
// (halves, quarters, fifths, ...) for the confidence.
std::string randomPercent(Rng& rng, int rows, bool support) {
  char buf[32];
  switch (rng.below(8)) {
    case 0:
      return "0";
    case 1:
      return std::to_string(rng.range(1, 100));
    case 2:
      std::snprintf(buf, sizeof buf, "%d.%d", rng.below(100), rng.below(10));
      return buf;
    case 3:
      std::snprintf(buf, sizeof buf, "%d.%03d", rng.below(60), rng.below(1000));
      return buf;
    default: {
      // An exact fraction x / y as a finite decimal percentage.
      static const int kDens[] = {1, 2, 4, 5, 8, 10, 16, 20, 25, 32, 40, 50, 64, 80, 100, 125};
      int y;
      if (support) {
        y = rows;
        // Only a y of factors 2 and 5 gives a finite decimal.
        int z = y;
        while (z % 2 == 0) z /= 2;
        while (z % 5 == 0) z /= 5;
        if (z != 1) y = kDens[rng.below(16)];
      } else {
        y = kDens[rng.below(16)];
      }
      int x = rng.range(0, support ? std::max(1, y / 3) : y);
      // 100 x / y with as many decimals as it needs (at most 7 here).
      long long scaled = 100LL * x * 10000000LL / y;
      long long whole = scaled / 10000000LL, frac = scaled % 10000000LL;
      std::string s = std::to_string(whole);
      if (frac != 0) {
        std::snprintf(buf, sizeof buf, "%07lld", frac);
        std::string f = buf;
        while (!f.empty() && f.back() == '0') f.pop_back();
        s += "." + f;
      }
      return s;
    }
  }
}

// 100 x / y as a finite decimal, when it is one.
bool exactDecimal(long long x, long long y, std::string* token) {
  long long g = gcdLL(x, y);
  if (g != 0) {
    x /= g;
    y /= g;
  }
  long long z = y;
  while (z % 2 == 0) z /= 2;
  while (z % 5 == 0) z /= 5;
  if (z != 1) return false;
  long long scaled = 100 * x * 10000000LL / y;
  if (scaled * y != 100 * x * 10000000LL) return false;
  char buf[32];
  std::snprintf(buf, sizeof buf, "%lld.%07lld", scaled / 10000000LL, scaled % 10000000LL);
  std::string s = buf;
  while (s.back() == '0') s.pop_back();
  if (s.back() == '.') s.pop_back();
  *token = s;
  return true;
}

enum class Shape { Collapsed, Spread, ManyCategories, AllRules, Boundary, Wide, WideAllRules };

float typedThreshold(const std::string& token) {
  return std::strtof(token.c_str(), nullptr) / 100.0f;
}

// Picks a threshold equal to the confidence a / n (or, with support, the
// support a / rows) of some table of the data, preferring one that single
// precision rounds below its threshold: only the exact comparison lets such
// a table pass.
void exactThreshold(Rng& rng, Task& task, bool support) {
  int rows = static_cast<int>(task.raw.size());
  int c = task.ante[rng.below(static_cast<int>(task.ante.size()))];
  int d = task.sukc[rng.below(static_cast<int>(task.sukc.size()))];
  std::vector<std::string> tokens, mended;
  for (int tries = 0; tries < 12; ++tries) {
    const auto& r = task.raw[rng.below(rows)];
    int n = 0, a = 0;
    for (const auto& other : task.raw)
      if (other[c] == r[c]) {
        ++n;
        if (other[d] == r[d]) ++a;
      }
    if (support) n = rows;
    std::string token;
    if (!exactDecimal(a, n, &token)) continue;
    tokens.push_back(token);
    float measure = static_cast<float>(static_cast<double>(a) / n);
    if (measure < typedThreshold(token)) mended.push_back(token);
  }
  const auto& pool = mended.empty() ? tokens : mended;
  if (pool.empty()) return;
  (support ? task.suppToken : task.confToken) = pool[rng.below(static_cast<int>(pool.size()))];
}

// Adds rows random rows to task, column j's values base[j] .. base[j] +
// cats[j] - 1: most of each row copied from one of three prototype rows,
// so rows repeat and rules exist.
void addRows(Rng& rng, int rows, const std::vector<int>& cats, const std::vector<int>& base, Task& task) {
  int cols = static_cast<int>(cats.size());
  std::vector<std::vector<int>> proto(3, std::vector<int>(cols));
  for (auto& p : proto)
    for (int j = 0; j < cols; ++j) p[j] = rng.below(cats[j]);
  for (int i = 0; i < rows; ++i) {
    std::vector<int> r(cols);
    const auto& p = proto[rng.below(3)];
    for (int j = 0; j < cols; ++j) r[j] = base[j] + (rng.below(3) == 0 ? rng.below(cats[j]) : p[j]);
    task.raw.push_back(r);
  }
}

// Columns of 2 to 5 categories and columns spanning 40,000 to 3,000,000
// values, whose whole range occurs: a subset of two wide columns has more
// than 2^31 - 1 cells, one of three often more than 2^63 - 1. Both
// thresholds 0 (WideAllRules) list every succedent cell, so the succedent
// columns are narrow there.
Task randomWideTask(Rng& rng, Shape shape) {
  Task task;
  int cols = rng.range(3, 6);
  int rows = rng.range(2, 50);
  std::vector<int> cats(cols), base(cols);
  std::vector<int> perm(cols);
  for (int j = 0; j < cols; ++j) perm[j] = j;
  for (int j = cols - 1; j > 0; --j) std::swap(perm[j], perm[rng.below(j + 1)]);
  int na = rng.range(1, std::min(4, cols - 1));
  int ns = rng.range(1, std::min(2, cols - na));
  for (int j = 0; j < cols; ++j) {
    bool sukcSide = std::find(perm.begin() + na, perm.begin() + na + ns, j) != perm.begin() + na + ns;
    bool wide = rng.below(3) != 0 && !(shape == Shape::WideAllRules && sukcSide);
    cats[j] = wide ? rng.range(40000, 3000000) : rng.range(2, 5);
    base[j] = rng.range(-3, 3) * (wide ? 1000 : 1);
  }
  addRows(rng, rows, cats, base, task);
  for (int j = 0; j < cols; ++j) {
    task.raw[0][j] = base[j];
    task.raw[rows - 1][j] = base[j] + cats[j] - 1;
  }
  task.ante.assign(perm.begin(), perm.begin() + na);
  task.sukc.assign(perm.begin() + na, perm.begin() + na + ns);
  if (shape == Shape::WideAllRules) {
    task.confToken = "0";
    task.suppToken = "0";
  } else {
    task.confToken = randomPercent(rng, rows, false);
    task.suppToken = randomPercent(rng, rows, true);
    if (rng.below(3) == 0) exactThreshold(rng, task, rng.below(2) == 0);
    // Not both 0: that would list every cell of a wide succedent subset.
    if (typedThreshold(task.confToken) <= 0 && typedThreshold(task.suppToken) <= 0)
      task.suppToken = "1";
  }
  task.showTables = rng.below(2);
  if (rng.below(5) == 0)
    for (int j = 0; j < cols; ++j) task.desc.push_back("sl " + std::to_string(j * 7));
  return task;
}

Task randomTask(Rng& rng, Shape shape) {
  if (shape == Shape::Wide || shape == Shape::WideAllRules) return randomWideTask(rng, shape);
  Task task;
  int cols = rng.range(2, 6);
  int rows;
  int minCats = 1, maxCats;
  switch (shape) {
    case Shape::Collapsed:  // few categories, many rows
      rows = rng.range(40, 300);
      maxCats = 3;
      break;
    case Shape::ManyCategories:  // value ranges far above the row count
      rows = rng.range(5, 40);
      minCats = 36;
      maxCats = 60;
      cols = rng.range(3, 4);
      break;
    case Shape::Boundary: {
      // Measures with a denominator of 125 are the ones whose percentage
      // single precision cannot hold.
      static const int kRows[] = {125, 250, 375, 500};
      rows = kRows[rng.below(4)];
      maxCats = 3;
      cols = rng.range(2, 4);
      break;
    }
    default:
      rows = rng.range(1, 60);
      maxCats = 5;
      break;
  }
  // Exact support boundaries need rows of factors 2 and 5 now and then.
  static const int kRound[] = {10, 16, 20, 25, 40, 50};
  if ((shape == Shape::Spread || shape == Shape::Collapsed) && rng.below(4) == 0)
    rows = kRound[rng.below(6)];
  std::vector<int> cats(cols), base(cols);
  for (int j = 0; j < cols; ++j) {
    cats[j] = rng.range(minCats, maxCats);
    base[j] = rng.range(-3, 3);
  }
  addRows(rng, rows, cats, base, task);
  if (shape == Shape::ManyCategories) {
    // The whole range of every column occurs, so the antecedent cells
    // outnumber the rows many times over.
    for (int j = 0; j < cols; ++j) {
      task.raw[0][j] = base[j];
      task.raw[rows - 1][j] = base[j] + cats[j] - 1;
    }
  }
  std::vector<int> perm(cols);
  for (int j = 0; j < cols; ++j) perm[j] = j;
  for (int j = cols - 1; j > 0; --j) std::swap(perm[j], perm[rng.below(j + 1)]);
  int na = rng.range(1, std::min(4, cols - 1));
  int ns = rng.range(1, std::min(3, cols - na));
  if (shape == Shape::ManyCategories) na = 2, ns = 1;
  task.ante.assign(perm.begin(), perm.begin() + na);
  task.sukc.assign(perm.begin() + na, perm.begin() + na + ns);
  if (shape == Shape::AllRules) {
    task.confToken = "0";
    task.suppToken = "0";
  } else {
    task.confToken = randomPercent(rng, rows, false);
    task.suppToken = randomPercent(rng, rows, true);
    if (shape == Shape::Boundary) {
      exactThreshold(rng, task, false);
      exactThreshold(rng, task, true);
    } else if (rng.below(3) == 0) {
      exactThreshold(rng, task, rng.below(2) == 0);
    }
  }
  task.showTables = rng.below(2);
  if (rng.below(5) == 0)
    for (int j = 0; j < cols; ++j) task.desc.push_back("sl " + std::to_string(j * 7));
  return task;
}

std::string describe(const Task& task) {
  std::string s = "rows " + std::to_string(task.raw.size()) + ", ante " + joinCols(task.ante) +
                  ", sukc " + joinCols(task.sukc) + ", confidence " + task.confToken +
                  ", support " + task.suppToken + ", -t " + std::to_string(task.showTables) +
                  "\n";
  for (const auto& r : task.raw) {
    for (int v : r) s += std::to_string(v) + " ";
    s += "\n";
  }
  return s;
}

// Compares the program (or, with modelOnly, the plain model) with the
// literal search, or with the plain model for the wide shapes.
void compareMany(Shape shape, std::uint64_t seed, int cases, bool modelOnly = false) {
  Rng rng(seed);
  bool wide = shape == Shape::Wide || shape == Shape::WideAllRules;
  for (int c = 0; c < cases; ++c) {
    Task task = randomTask(rng, shape);
    std::string expected = wide ? plainReport(task) : literalReport(task);
    std::string got = modelOnly ? plainReport(task) : programReport(task);
    if (got != expected) {
      std::size_t at = 0;
      while (at < got.size() && at < expected.size() && got[at] == expected[at]) ++at;
      FAIL() << "case " << c << ": reports differ at byte " << at << "\nexpected: ..."
             << expected.substr(at > 80 ? at - 80 : 0, 240) << "\ngot: ..."
             << got.substr(at > 80 ? at - 80 : 0, 240) << "\ntask: " << describe(task);
    }
  }
}

TEST(ReferenceSearch, FewCategoriesManyRows) { compareMany(Shape::Collapsed, 1, 700); }
TEST(ReferenceSearch, SmallTables) { compareMany(Shape::Spread, 2, 1500); }
TEST(ReferenceSearch, ManyCategories) { compareMany(Shape::ManyCategories, 3, 300); }
TEST(ReferenceSearch, BothThresholdsZero) { compareMany(Shape::AllRules, 4, 400); }
TEST(ReferenceSearch, ThresholdsEqualToAMeasure) { compareMany(Shape::Boundary, 6, 400); }

// The plain model is what the wide searches are held to: first it must give
// the literal search's reports where both can run.
TEST(ReferenceSearch, PlainModelAgreesWithLiteral) {
  for (Shape shape : {Shape::Spread, Shape::AllRules, Shape::Boundary, Shape::ManyCategories})
    compareMany(shape, 7, 150, true);
}
// Subsets of more than 2^31 - 1 cells, and some beyond 2^63 - 1, which end
// the search with "Nedostatek pameti".
TEST(ReferenceSearch, WideSubsets) { compareMany(Shape::Wide, 8, 600); }
TEST(ReferenceSearch, WideSubsetsEveryRule) { compareMany(Shape::WideAllRules, 9, 300); }

// A table as binning makes them: 303 rows, 25 columns of 5 to 7 bins that
// follow four latent types, 14 antecedent columns at 0.5 % support, where
// subsets of 11 columns or more have more than 2^31 - 1 cells.
TEST(ReferenceSearch, BinnedTableOfManyAntecedentColumns) {
  Rng rng(303);
  Task task;
  std::vector<int> bins(25);
  for (int& b : bins) b = rng.range(5, 7);
  for (int i = 0; i < 303; ++i) {
    int type = rng.below(4);
    std::vector<int> row(25);
    for (int j = 0; j < 25; ++j)
      row[j] = 1 + (rng.below(2) == 0 ? (type + j) % bins[j] : rng.below(bins[j]));
    task.raw.push_back(row);
  }
  for (int j = 0; j < 25; ++j) task.raw[j][j] = bins[j];  // every bin's top occurs
  for (int j = 0; j < 14; ++j) task.ante.push_back(j);
  task.sukc = {24};
  task.confToken = "90";
  task.suppToken = "0.5";
  std::string expected = plainReport(task);
  ASSERT_EQ(programReport(task), expected);
}

// The percentages of the report through many different fractions: one
// antecedent column whose cell k holds k + 1 rows (skewed toward one
// succedent value or another), every table written, so confidences a / n
// for every n up to the number of cells and supports a / rows for thousands
// of rows; some 4,800 values formatted against snprintf's "%3.2f".
TEST(ReferenceSearch, PercentagesOfManyFractions) {
  Rng rng(5);
  static const int kCells[] = {40, 97, 180, 260};
  for (int round = 0; round < 4; ++round) {
    Task task;
    int cells = kCells[round];
    int values = 2 + round;
    for (int k = 0; k < cells; ++k) {
      int favourite = rng.below(values);
      for (int i = 0; i <= k; ++i)
        task.raw.push_back({k, rng.below(3) == 0 ? rng.below(values) : favourite});
    }
    task.ante = {0};
    task.sukc = {1};
    task.confToken = "0";
    task.suppToken = "0";
    task.showTables = 1;
    ASSERT_EQ(programReport(task), literalReport(task)) << "round " << round;
  }
}

}  // namespace
