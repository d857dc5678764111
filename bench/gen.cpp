// Benchmark table generator: writes one of the fixed benchmark shapes as a
// vidlo data file and the console answers that go with it. Deterministic: the
// same shape gives the same bytes on every machine.
//
//   vidlo_gen <shape> <data file> <answers file>
//   shapes: survey, many, tall, allrules, output, unique, distinct, wide
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "SeededRng.h"

namespace {


struct Shape {
  const char* name;
  int rows;
  std::vector<int> cats;   // categories per column
  int types;               // latent respondent types (0: independent columns)
  int faithful;            // percent of answers that follow the type
  const char* ante;        // console answers
  const char* sukc;
  const char* confidence;
  const char* support;
  int follows = 0;  // with types 0: column 1 a copy of column 0
  bool zipf = false;  // answers off the type drawn Zipf-skewed (weight 1 / (v + 1))
};

// Draws 0 .. n-1 with weight 1 / (v + 1): a few values are common, most rare.
int zipfDraw(SeededRng& rng, int n) {
  double total = 0;
  for (int v = 0; v < n; ++v) total += 1.0 / (v + 1);
  double x = static_cast<double>(rng.next() >> 11) / 9007199254740992.0 * total;
  for (int v = 0; v < n; ++v) {
    x -= 1.0 / (v + 1);
    if (x < 0) return v;
  }
  return n - 1;
}

Shape shapeByName(const char* name) {
  if (std::strcmp(name, "survey") == 0)
    return {"survey", 20000, {2, 3, 4, 5, 6, 7, 3, 4, 2, 5, 3, 4, 6, 2}, 6, 70,
            "1 2 3 4 5 6 7 8", "9 10 11", "60", "2"};
  if (std::strcmp(name, "many") == 0)
    return {"many", 100000, {20, 30, 40, 50, 25, 35}, 40, 45, "1 2 3", "4 5", "30", "0.5"};
  if (std::strcmp(name, "tall") == 0)
    return {"tall", 2000000, {2, 3, 4, 5, 3, 4, 2, 5}, 4, 60, "1 2 3 4 5", "6 7", "70", "5"};
  if (std::strcmp(name, "allrules") == 0)
    return {"allrules", 5000, {3, 4, 3, 4, 3, 4}, 0, 0, "1 2 3 4", "5 6", "0", "0"};
  if (std::strcmp(name, "output") == 0)
    return {"output", 100000, {6, 6, 6, 6, 6, 6, 6}, 0, 0, "1 2 3 4 5", "6 7", "0", "0"};
  if (std::strcmp(name, "unique") == 0)
    return {"unique", 1000000, {50, 50, 50, 50, 50}, 0, 0, "1 2 3", "4 5", "30", "0.5"};
  if (std::strcmp(name, "distinct") == 0) {
    // Four latent classes over a skewed background: about a quarter of the
    // rows are distinct, too many for the dense count, too few to keep the
    // rows as they are, so every row is hashed.
    Shape distinct{"distinct", 1000000, {50, 50, 50, 50, 50}, 4, 63, "1 2 3", "4 5", "70", "5"};
    distinct.zipf = true;
    return distinct;
  }
  if (std::strcmp(name, "wide") == 0) {
    Shape wide{"wide", 2000, std::vector<int>(41, 2), 0, 0, "1",
               "2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24 25 26 27 28 29 "
               "30 31 32 33 34 35 36 37 38 39 40 41",
               "90", "1"};
    wide.follows = 1;
    return wide;
  }
  return {nullptr, 0, {}, 0, 0, nullptr, nullptr, nullptr, nullptr};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: vidlo_gen survey|many|tall|allrules|output|unique|distinct|wide <data> <answers>\n");
    return 2;
  }
  Shape shape = shapeByName(argv[1]);
  if (shape.name == nullptr) {
    std::fprintf(stderr, "unknown shape %s\n", argv[1]);
    return 2;
  }
  FILE* out = std::fopen(argv[2], "w");
  if (out == nullptr) return 1;
  static char buffer[1 << 20];
  std::setvbuf(out, buffer, _IOFBF, sizeof buffer);

  SeededRng rng(0x5eed0000ULL + static_cast<std::uint64_t>(shape.rows));
  int cols = static_cast<int>(shape.cats.size());
  // What each type answers in each column; the values of the file start at
  // 1 so that normalisation has work to do.
  std::vector<int> typical(static_cast<std::size_t>(cols) * (shape.types > 0 ? shape.types : 1));
  for (int t = 0; t < shape.types; ++t)
    for (int j = 0; j < cols; ++j)
      typical[t * cols + j] = shape.zipf ? zipfDraw(rng, shape.cats[j]) : rng.below(shape.cats[j]);

  std::fprintf(out, "vidlo benchmark: %s\n%d %d\n", shape.name, shape.rows, cols);
  std::vector<int> row(cols);
  for (int i = 0; i < shape.rows; ++i) {
    int type = shape.types > 0 ? rng.below(shape.types) : 0;
    for (int j = 0; j < cols; ++j) {
      int v;
      if (shape.types > 0 && rng.chance(shape.faithful))
        v = typical[type * cols + j];
      else if (shape.zipf)
        v = zipfDraw(rng, shape.cats[j]);
      else if (j > 0 && shape.types > 0 && rng.chance(30))
        v = row[j - 1] % shape.cats[j];  // a noisy answer derived from the previous one
      else if (j == 1 && shape.follows)
        v = row[0] % shape.cats[j];  // the succedent that follows the antecedent
      else
        v = rng.below(shape.cats[j]);
      row[j] = v;
      std::fprintf(out, j == 0 ? "%d" : " %d", v + 1);
    }
    std::fputc('\n', out);
  }
  if (std::fclose(out) != 0) return 1;

  FILE* answers = std::fopen(argv[3], "w");
  if (answers == nullptr) return 1;
  std::fprintf(answers, "%s\n%s\n%s\n%s\n", shape.ante, shape.sukc, shape.confidence, shape.support);
  return std::fclose(answers) != 0;
}
