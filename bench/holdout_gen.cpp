// Benchmark tables for counting rules on data files: two vidlo data files
// of the same shape (a mining part and a holdout part), each column drawn
// from a few latent types so that many rules hold. Deterministic.
//
//   vidlo_holdout_gen <rows> <columns> <categories> <mining.dat> <holdout.dat>
#include <cstdio>
#include <cstdlib>

#include "SeededRng.h"

namespace {

void writeTable(const char* path, long rows, int cols, int cats, SeededRng& rng) {
  std::FILE* out = std::fopen(path, "w");
  if (out == nullptr) {
    std::perror(path);
    std::exit(1);
  }
  std::fprintf(out, "holdout benchmark\n%ld %d\n", rows, cols);
  for (long r = 0; r < rows; ++r) {
    int type = rng.below(cats);
    for (int c = 0; c < cols; ++c) {
      int v = rng.chance(60) ? (type + c) % cats : rng.below(cats);
      std::fprintf(out, c + 1 < cols ? "%d " : "%d\n", v + 1);
    }
  }
  if (std::fclose(out) != 0) {
    std::perror(path);
    std::exit(1);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6) {
    std::fprintf(stderr, "usage: vidlo_holdout_gen ROWS COLUMNS CATEGORIES MINING.dat HOLDOUT.dat\n");
    return 1;
  }
  long rows = std::atol(argv[1]);
  int cols = std::atoi(argv[2]), cats = std::atoi(argv[3]);
  SeededRng rng(20261225);
  writeTable(argv[4], rows, cols, cats, rng);
  writeTable(argv[5], rows, cols, cats, rng);
  return 0;
}
