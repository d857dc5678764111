// Google Benchmark of the counting of one column pair: the literal count
// (every row visits every four-fold table: rows x anteCells x sukcCells cell
// increments) against vidlo's search of the same single pair (tuples grouped
// by antecedent cell, joint counts only, the passing rules written to
// /dev/null). Not a test: it only shows the ratio.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Common.h"
#include "Parser.h"
#include "Vidlo.h"

namespace {

const int kRows = 20000;
const int kAnteCats = 30;
const int kSukcCats = 20;

struct Fixture {
  std::string path;
  Parser* parser = nullptr;
  Fixture() {
    char name[] = "/tmp/vidlo_kernel_XXXXXX";
    int fd = mkstemp(name);
    path = name;
    FILE* f = fdopen(fd, "w");
    std::fprintf(f, "kernel\n%d 2\n", kRows);
    std::uint64_t s = 12345;
    for (int i = 0; i < kRows; ++i) {
      s = s * 6364136223846793005ULL + 1442695040888963407ULL;
      int a = static_cast<int>((s >> 33) % kAnteCats);
      s = s * 6364136223846793005ULL + 1442695040888963407ULL;
      // The succedent follows the antecedent half of the time.
      int b = (s >> 40) % 2 ? a % kSukcCats : static_cast<int>((s >> 33) % kSukcCats);
      std::fprintf(f, "%d %d\n", a, b);
    }
    std::fclose(f);
    parser = new Parser(&path[0]);
    parser->getCols();
  }
  ~Fixture() { std::remove(path.c_str()); }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

void BM_LiteralPair(benchmark::State& state) {
  Parser* p = fixture().parser;
  int** data = p->getData();
  int anteCells = p->getMaxKat()[0], sukcCells = p->getMaxKat()[1];
  for (auto _ : state) {
    std::vector<FourCellsTable> tables(static_cast<std::size_t>(anteCells) * sukcCells,
                                       FourCellsTable{0, 0, 0, 0});
    for (int r = 0; r < p->getRows(); ++r) {
      int pi = data[r][0], qi = data[r][1];
      for (int i = 0; i < anteCells; ++i)
        for (int j = 0; j < sukcCells; ++j) {
          FourCellsTable& t = tables[static_cast<std::size_t>(i) * sukcCells + j];
          if (i == pi && j == qi)
            ++t.a;
          else if (i == pi)
            ++t.b;
          else if (j == qi)
            ++t.c;
          else
            ++t.d;
        }
    }
    benchmark::DoNotOptimize(tables.data());
  }
}
BENCHMARK(BM_LiteralPair)->Unit(benchmark::kMillisecond);

void BM_VidloPair(benchmark::State& state) {
  Parser* p = fixture().parser;
  FILE* sink = std::fopen("/dev/null", "w");
  int ante[1] = {0}, sukc[1] = {1};
  for (auto _ : state) {
    Vidlo v(p, Array{ante, 1}, Array{sukc, 1}, sink, 0, nullptr);
    v.setMinConfidence(30 / 100.0f);
    v.setMinSupport(1 / 100.0f);
    v.setMinConfidenceExact(Ratio{3, 10});
    v.setMinSupportExact(Ratio{1, 100});
    v.run();
  }
  std::fclose(sink);
}
BENCHMARK(BM_VidloPair)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
